// Control blocks of lightweight threads and the one interruptible wait that
// every blocking operation of the runtime is built on. Private to libkiln.so.
//
// Every thread has a wake-up token (park/unpark): a waiter parks until its
// token is set, and whoever changes what it waits for (an MVar put, an STM
// commit, a throwTo) sets the token. The token is sticky, so a wake-up that
// comes between the waiter's test and its park is never lost.
//
// Lock order: a waited-on object's mutex (MVar, STM, wait queue) before a
// thread's own mutex; a thread's own mutex is a leaf and is never held while
// another lock is taken.
#pragma once

#include <Kiln/Exception.hpp>
#include <Kiln/Mask.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <signal.h>

namespace Kiln::detail {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

struct ThreadControl;

// The wait of a throwTo caller: done once the exception was raised in the
// target, or the target ended without raising it.
struct ThrowTicket {
  std::atomic<bool> done{false};
  std::shared_ptr<ThreadControl> thrower;
};

struct PendingThrow {
  SomeException exception;
  std::shared_ptr<ThrowTicket> ticket;
};

struct ThreadControl {
  explicit ThreadControl(std::uint64_t id) : id(id) {}
  ~ThreadControl();
  ThreadControl(const ThreadControl &) = delete;
  ThreadControl &operator=(const ThreadControl &) = delete;

  const std::uint64_t id;
  // What a wait, an interruptible call and a wake-up touch comes first,
  // next to the lock, so that they touch as few cache lines as may be.
  std::mutex m; // guards the members below but hasPending, callState and
                // interruptSignalOpen
  bool token = false;
  bool finished = false;
  bool inFdWait = false; // unpark must also write wakeFd
  // The thread's signal mask let interruptSignal through at its last
  // interruptibleCall, so later calls leave the mask alone. Touched only by
  // the thread itself.
  bool interruptSignalOpen = false;
  // !pending.empty(), readable without the lock; the thread's own safe
  // points read it through threadLocal.pending.
  std::atomic<bool> hasPending{false};
  int wakeFd = -1; // eventfd, created by the first descriptor wait,
                   // closed when the thread ends
  // Where the thread is with respect to interruptibleCall (CallState): a
  // throwTo sends interruptSignal to `thread` to break a call in progress.
  // The thread enters and leaves a call without the lock; a signaller holds
  // the lock and marks the call Signalled while it sends the signal, so a
  // thread that leaves meanwhile takes the lock, and waits for it.
  std::atomic<int> callState{0};
  std::condition_variable cv;
  std::deque<PendingThrow> pending;
  pthread_t thread{};

  // The asynchronous exceptions most recently raised in the thread, by
  // sequence number, so that code can tell how an exception it handles
  // arrived. Touched only by the thread itself.
  struct Raised {
    std::exception_ptr exception;
    std::uint64_t sequence = 0;
  };
  std::array<Raised, 4> raised{};
  std::uint64_t raisedCount = 0;
};

// The control block of the calling thread, created on first use (also for
// threads the runtime did not start).
ThreadControl &self();
std::shared_ptr<ThreadControl> selfShared();
// The calling thread's control block if it has one.
ThreadControl *selfIfExists() noexcept;

// Marks t finished, closes its wake-up descriptor and releases every
// throwTo still waiting on it.
void markFinished(ThreadControl &t);

void unpark(ThreadControl &t);
// Parks the calling thread t until its token is set (consumed on return) or
// the deadline passes.
void park(ThreadControl &t, const Deadline &deadline);

// True when nothing may be raised in the calling thread at any safe point:
// a stack is unwinding or a NoAsyncDelivery scope is open.
inline bool deliveryHeld() noexcept {
  return threadLocal.noDelivery != 0 || std::uncaught_exceptions() != 0;
}

// True when a pending exception may be raised by a wait that must block:
// something is pending, the state is not MaskedUninterruptible and delivery
// is not held.
bool mayDeliverWhenBlocking(const ThreadControl &t);

// Raises the first pending exception of t (the calling thread) if there is
// one, and tells its thrower.
void raisePending(ThreadControl &t);

// Raises e in the calling thread t as an asynchronous exception (recorded as
// such, see asyncRaiseCount).
[[noreturn]] void raiseAsync(ThreadControl &t, const SomeException &e);

// waitReadableOrWoken(fd): in <Kiln/STM.hpp>.

// The signal that breaks an interruptible system call.
inline constexpr int interruptSignal = SIGURG;
// ThreadControl::callState.
enum CallState : int { OutOfCall = 0, InCall = 1, Signalled = 2 };
bool inInterruptibleCall(ThreadControl &t);
// Sends interruptSignal to t if it is in an interruptible call; gives
// whether it was.
bool signalIfInCall(ThreadControl &t);

// A callable reference without allocation.
template <class Sig> class FunctionRef;
template <class R, class... A> class FunctionRef<R(A...)> {
public:
  template <class F>
  FunctionRef(F &f) // NOLINT: implicit by design
      : obj_(&f), call_([](void *o, A... a) -> R { return (*static_cast<F *>(o))(a...); }) {}
  R operator()(A... a) const { return call_(obj_, a...); }

private:
  void *obj_;
  R (*call_)(void *, A...);
};

// The interruptible wait. lk holds the mutex that guards what ready() tests;
// it is held on return and when an exception leaves. Returns true once
// ready() holds, false when the deadline passed first. A pending
// asynchronous exception is raised when the wait must block and the masking
// state allows it. Callers make themselves known to their wakers (a waiter
// queue entry) before calling and remove themselves afterwards.
bool interruptibleWait(std::unique_lock<std::mutex> &lk, FunctionRef<bool()> ready,
                       const Deadline &deadline = std::nullopt);

// The deadline `microseconds` from now; none when it lies beyond what the
// clock can represent (the wait is then unbounded).
Deadline deadlineAfter(std::int64_t microseconds);

// An intrusive doubly linked list node for waiter queues; O(1) removal of a
// waiter that leaves early (interrupted).
struct WaitNode {
  WaitNode *prev = nullptr;
  WaitNode *next = nullptr;
  bool linked = false;
};

class WaitList {
public:
  bool empty() const noexcept { return head_ == nullptr; }
  WaitNode *front() const noexcept { return head_; }
  void pushBack(WaitNode &n) noexcept {
    n.prev = tail_;
    n.next = nullptr;
    if (tail_)
      tail_->next = &n;
    else
      head_ = &n;
    tail_ = &n;
    n.linked = true;
  }
  void remove(WaitNode &n) noexcept {
    if (!n.linked)
      return;
    (n.prev ? n.prev->next : head_) = n.next;
    (n.next ? n.next->prev : tail_) = n.prev;
    n.prev = n.next = nullptr;
    n.linked = false;
  }

private:
  WaitNode *head_ = nullptr;
  WaitNode *tail_ = nullptr;
};

} // namespace Kiln::detail
