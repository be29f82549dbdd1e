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
#include <Kiln/Mask.hpp>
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

namespace detail {
// The rare paths of the inline operations below, out of line in the library.
// waitBlocking: the rest of a wait whose try-wait found no token (or failed,
// errno telling why), under the given operation name.
QUORWELL_EXPORT void waitBlocking(const char *location, const Semaphore &s);
// postFailed: after a post that failed: returns when a signal interrupted it
// (errno EINTR, the post is repeated), raises the system error otherwise.
QUORWELL_EXPORT void postFailed(const Semaphore &s);

// A wait as waitOnSemaphore describes it, failures named after `location`.
inline void takeToken(const char *location, const Semaphore &s) {
  Kiln::deliverPendingIfUnmasked();
  if (::sem_trywait(s.semaphore.native()) != 0) [[unlikely]]
    waitBlocking(location, s);
}
} // namespace detail

// Takes one token, blocking only the calling thread until one is available.
// Unmasked, the wait is a safe point: a pending asynchronous exception leaves
// before any token is taken. A free token is taken by one try-wait, inline in
// the caller; only a wait that must block enters the runtime's interruptible
// call, where a kill ends it with no token taken.
inline void waitOnSemaphore(const Semaphore &s) {
  detail::takeToken("waitOnSemaphore", s);
}

// Takes one token if one is available at once; true when it did.
QUORWELL_EXPORT bool tryWaitOnSemaphore(const Semaphore &s);

// Posts n tokens, one post each, as a masked step: no safe point lies between
// the posts, so a kill cannot stop a release halfway, and an unmasked
// caller's pending exception arrives once every post is made, as on the
// return from a mask. The masking state itself is left alone, which spares a
// store right before each post's atomic operation. A post that a signal
// interrupts is repeated; another failing post raises the system error, and
// the posts before it stand. Nothing at all for n <= 0.
inline void releaseSemaphore(const Semaphore &s, std::int64_t n) {
  if (n <= 0)
    return;
  sem_t *handle = s.semaphore.native();
  for (std::int64_t i = 0; i < n; ++i)
    while (::sem_post(handle) != 0)
      [[unlikely]] detail::postFailed(s);
  Kiln::deliverPendingIfUnmasked();
}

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
