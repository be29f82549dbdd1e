// Lightweight threads.
//
// A lightweight thread is a std::thread with a control block that holds its
// identity, its queue of pending asynchronous exceptions and its wake-up.
//
//   forkIO(f)        starts f on a new thread, which inherits the creator's
//                    masking state; an exception that escapes f ends that
//                    thread only (ThreadKilled silently, anything else is
//                    reported on stderr).
//   myThreadId()     the calling thread's identity, also for threads the
//                    runtime did not start (main, foreign threads).
//   throwTo(t, e)    raises e in t as an asynchronous exception; returns once
//                    it has been raised there, or at once when t has ended.
//                    Thrown to the calling thread itself, e is raised at once.
//                    throwTo is a safe point and its wait is interruptible.
//   killThread(t)    throwTo(t, ThreadKilled()).
//   yield()          lets other threads run; a safe point when unmasked.
//   threadDelay(us)  sleeps; an interruptible wait.
//
// Interruptible waits for code outside the runtime: guard the state with a
// std::mutex, keep a WaitQueue beside it, wait with waitUntil and call
// notifyAll (with the mutex held) after every change. A thread waiting there
// receives throwTo and killThread like one blocked in takeMVar:
//
//   std::mutex m; WaitQueue q; bool ready = false;
//   // waiter:   std::unique_lock lk(m); waitUntil(lk, q, [&] { return ready; });
//   // notifier: std::lock_guard g(m); ready = true; q.notifyAll();
//
// Blocking system calls that the runtime cannot wait for itself (a
// semaphore wait, a sleep) go through interruptibleCall: it runs the call,
// and a throwTo to the thread breaks it with SIGURG, whose handler the
// runtime installs (without SA_RESTART) on first use. SIGURG is reserved
// for the runtime: a program must not install its own handler for it.
// interruptibleCall unblocks it in the thread for the duration of the call
// (the thread's signal mask comes back afterwards), so the call can be
// broken whatever the thread's mask. A thread whose mask lets SIGURG through
// at a call is taken to keep it so: its later calls change no mask (a thread
// that blocks SIGURG after such a call cannot be interrupted in one).
//
//   const long r = interruptibleCall([&] { return ::sem_wait(sem); });
//
// The callable makes one attempt and gives -1 with errno EINTR when a
// signal broke it; it is then called again, unless a pending exception may
// be raised (masked interruptibly or unmasked). Any other result is given
// back with errno as the call left it. Masked uninterruptibly, the call is
// not interrupted.
#pragma once

#include "kiln_export.h"

#include <Kiln/Exception.hpp>
#include <Kiln/Show.hpp>

#include <chrono>
#include <compare>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace Kiln {

namespace detail {
struct ThreadControl;
struct ThreadIdAccess;
struct WaitQueueAccess;
} // namespace detail

class ThreadId {
public:
  // The thread's number, unique for the life of the process.
  std::uint64_t number() const noexcept { return id_; }

  friend bool operator==(const ThreadId &a, const ThreadId &b) noexcept { return a.id_ == b.id_; }
  friend std::strong_ordering operator<=>(const ThreadId &a, const ThreadId &b) noexcept {
    return a.id_ <=> b.id_;
  }

private:
  friend struct detail::ThreadIdAccess;
  ThreadId(std::shared_ptr<detail::ThreadControl> control, std::uint64_t id)
      : control_(std::move(control)), id_(id) {}
  std::shared_ptr<detail::ThreadControl> control_;
  std::uint64_t id_;
};

// "ThreadId 5"
template <> struct Show<ThreadId> {
  static std::string showsPrec(int d, const ThreadId &t) {
    return showCon(d, "ThreadId", t.number());
  }
};

KILN_EXPORT ThreadId forkIO(std::function<void()> action);
KILN_EXPORT ThreadId myThreadId();
KILN_EXPORT void throwTo(const ThreadId &target, SomeException e);
template <class E>
requires(!std::same_as<std::decay_t<E>, SomeException>) void throwTo(const ThreadId &target, E e) {
  throwTo(target, toException(std::move(e)));
}
KILN_EXPORT void killThread(const ThreadId &target);
KILN_EXPORT void yield();
KILN_EXPORT void threadDelay(std::int64_t microseconds);

// The threads waiting for a change of some state guarded by a caller's mutex.
class KILN_EXPORT WaitQueue {
public:
  WaitQueue() = default;
  WaitQueue(const WaitQueue &) = delete;
  WaitQueue &operator=(const WaitQueue &) = delete;
  // Wakes every waiting thread so it tests its condition again. Call it with
  // the waiters' mutex held. Never raises anything (a destructor may call it).
  // With nobody waiting it costs a test.
  void notifyAll() noexcept {
    if (!waiters_.empty())
      wakeAll();
  }

private:
  void wakeAll() noexcept;
  friend struct detail::WaitQueueAccess;
  std::vector<detail::ThreadControl *> waiters_;
};

namespace detail {
// timeoutMicroseconds < 0: no timeout. Returns false on timeout.
KILN_EXPORT bool waitOnQueue(std::unique_lock<std::mutex> &lk, WaitQueue &q, bool (*ready)(void *),
                             void *context, std::int64_t timeoutMicroseconds);
} // namespace detail

namespace detail {
KILN_EXPORT long interruptibleCall(long (*call)(void *), void *context);
} // namespace detail

template <class F> long interruptibleCall(F call) {
  return detail::interruptibleCall(
      [](void *p) -> long { return static_cast<long>((*static_cast<F *>(p))()); }, &call);
}

// Blocks until ready() holds, as an interruptible wait. lk must hold the
// mutex that guards what ready() tests; ready() runs with it held. It is held
// again on return and when an exception leaves.
template <class Pred> void waitUntil(std::unique_lock<std::mutex> &lk, WaitQueue &q, Pred ready) {
  detail::waitOnQueue(
      lk, q, [](void *p) -> bool { return (*static_cast<Pred *>(p))(); }, &ready, -1);
}

// As waitUntil, but gives up after the timeout; returns whether ready() held.
template <class Pred>
bool waitUntilFor(std::unique_lock<std::mutex> &lk, WaitQueue &q, std::chrono::microseconds timeout,
                  Pred ready) {
  const auto us = timeout.count() < 0 ? std::int64_t{0} : std::int64_t{timeout.count()};
  return detail::waitOnQueue(
      lk, q, [](void *p) -> bool { return (*static_cast<Pred *>(p))(); }, &ready, us);
}

} // namespace Kiln

template <> struct std::hash<Kiln::ThreadId> {
  std::size_t operator()(const Kiln::ThreadId &t) const noexcept {
    return std::hash<std::uint64_t>{}(t.number());
  }
};
