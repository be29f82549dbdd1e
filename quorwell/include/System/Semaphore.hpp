// Named system semaphores shared by cooperating processes.
//
// One process creates a semaphore under a name of its choice
// (createSemaphore) or under a fresh name (freshSemaphore: the prefix, "_"
// and a base-62 number), the others open it by that name (openSemaphore),
// and each takes tokens before it works and gives them back afterwards.
//
//   createSemaphore(name, tokens)   create exclusively; the name must not exist
//   freshSemaphore(prefix, tokens)  create under "prefix_<base-62>", trying at
//                                   most 33 names
//   openSemaphore(name)             open one that exists
//   waitOnSemaphore(s)              take a token, blocking the calling thread
//   tryWaitOnSemaphore(s)           take a token if one is there now
//   releaseSemaphore(s, n)          give back n tokens (nothing for n <= 0)
//   getSemaphoreValue(s)            the tokens available now
//   destroySemaphore(s)             remove the name from the system
//   forkWaitOnSemaphoreInterruptible(s, callback)
//                                   wait in a new thread; the callback gets
//                                   the outcome there
//   interruptWaitOnSemaphore(w)     end such a wait with the thread-kill
//   withAbstractSem(sem, action)    acquire, run, release (also on an
//                                   exception or a kill)
//
// Names go to the system exactly as given (no "/" is added, nothing is
// tested): the text is encoded in the file-system encoding, and what the
// system accepts as a name is its own rule. A name holding a NUL character,
// which the system could not receive whole, is refused with EINVAL. The
// overloads taking std::string_view take the name as the system receives it
// (a platform string).
//
// Failures are Kiln::IOErrors carrying the system's errno and the name: EEXIST
// when createSemaphore meets a name that exists, ENOENT when openSemaphore
// meets one that does not, EINVAL for a name or a token count the system
// refuses (a count below 0 or above SEM_VALUE_MAX is refused before the call,
// so it is never cut down to another value), EOVERFLOW for a release past
// SEM_VALUE_MAX, where the tokens posted before it stand.
//
// Waits go through the runtime: a kill thrown to a waiting thread ends its
// wait, and that thread has then taken no token. A semaphore's name stays in
// the system until destroySemaphore; nothing removes it for the caller, also
// not when the process ends. A token taken by a process that dies is not
// given back.
#pragma once

#include "quorwell_export.h"

#include <Control/Monad/Catch/Either.hpp>
#include <Control/Monad/Catch/IO.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/Text.hpp>
#include <Kiln/Thread.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore.h>
#include <string_view>
#include <type_traits>
#include <utility>

namespace System::Semaphore {

// A semaphore's name; two names are equal when their texts are.
struct SemaphoreName {
  Kiln::Text getSemaphoreName;

  friend bool operator==(const SemaphoreName &, const SemaphoreName &) = default;
};

// An open system semaphore. Copies share it; the last copy closes it.
class QUORWELL_EXPORT OpenSemaphore {
public:
  // Takes over a semaphore that sem_open gave.
  static OpenSemaphore adopt(sem_t *handle);

  // The system's handle, valid while a copy of this value lives.
  sem_t *native() const noexcept { return handle_.get(); }

private:
  explicit OpenSemaphore(std::shared_ptr<sem_t> handle) : handle_(std::move(handle)) {}
  std::shared_ptr<sem_t> handle_;
};

struct Semaphore {
  SemaphoreName semaphoreName;
  OpenSemaphore semaphore;
};

// The thread of an interruptible wait.
struct WaitId {
  Kiln::ThreadId waitingThreadId;
};

// Any pair of take and give-back actions, not only a semaphore's.
struct AbstractSem {
  std::function<void()> acquireSem;
  std::function<void()> releaseSem;
};

QUORWELL_EXPORT Semaphore createSemaphore(Kiln::TextView name, std::int64_t tokens);
QUORWELL_EXPORT Semaphore createSemaphore(std::string_view name, std::int64_t tokens);
QUORWELL_EXPORT Semaphore freshSemaphore(Kiln::TextView prefix, std::int64_t tokens);
QUORWELL_EXPORT Semaphore freshSemaphore(std::string_view prefix, std::int64_t tokens);
QUORWELL_EXPORT Semaphore openSemaphore(Kiln::TextView name);
QUORWELL_EXPORT Semaphore openSemaphore(std::string_view name);

// Takes one token, blocking only the calling thread until one is available.
QUORWELL_EXPORT void waitOnSemaphore(const Semaphore &s);
// Takes one token if one is available at once; true when it did.
QUORWELL_EXPORT bool tryWaitOnSemaphore(const Semaphore &s);
// Posts n tokens, one post each, with asynchronous exceptions masked (the
// caller's state when it is masked already), so a kill cannot stop a release
// halfway. Nothing at all for n <= 0.
QUORWELL_EXPORT void releaseSemaphore(const Semaphore &s, std::int64_t n);
// Removes the name; processes that have the semaphore open keep using it.
QUORWELL_EXPORT void destroySemaphore(const Semaphore &s);
QUORWELL_EXPORT std::int64_t getSemaphoreValue(const Semaphore &s);

// Starts a thread that waits for a token and then calls the callback there
// with the outcome: Right(true) once it has taken a token, Left with the
// exception that ended the wait (the thread-kill of interruptWaitOnSemaphore,
// or the system's error). The thread runs masked (in the caller's masking
// state when that is masked already), so the callback is reached whatever
// ended the wait, and a kill arrives in the callback only where it blocks.
// An exception that escapes the callback ends that thread only.
QUORWELL_EXPORT WaitId forkWaitOnSemaphoreInterruptible(
    const Semaphore &s,
    std::function<void(Control::Monad::Catch::Either<Kiln::SomeException, bool>)> callback);
// Throws the thread-kill to the waiting thread; returns once it has been
// raised there, at once when the thread has ended.
QUORWELL_EXPORT void interruptWaitOnSemaphore(const WaitId &w);

// acquireSem (masked), then action (in the caller's masking state), then
// releaseSem (masked) whether the action returned or raised; gives the
// action's result, or raises its exception again after releaseSem.
template <class F> auto withAbstractSem(const AbstractSem &sem, F action) {
  namespace C = Control::Monad::Catch;
  auto acquire = [&] { sem.acquireSem(); };
  auto release = [&] { sem.releaseSem(); };
  if constexpr (std::is_void_v<std::invoke_result_t<F &>>)
    C::IO::bracket_(acquire, release, std::move(action));
  else
    return C::IO::bracket_(acquire, release, std::move(action));
}

} // namespace System::Semaphore
