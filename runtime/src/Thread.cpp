// Lightweight threads, their control blocks and the interruptible wait.
#include "ThreadControl.hpp"

#include <Kiln/Thread.hpp>

#include <cxxabi.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace Kiln {
namespace detail {

struct ThreadIdAccess {
  static ThreadId make(std::shared_ptr<ThreadControl> c) {
    const std::uint64_t id = c->id;
    return ThreadId(std::move(c), id);
  }
  static ThreadControl &control(const ThreadId &t) { return *t.control_; }
};

struct WaitQueueAccess {
  static std::vector<ThreadControl *> &waiters(WaitQueue &q) { return q.waiters_; }
};

namespace {

std::uint64_t nextThreadNumber() {
  // Constant-initialised with a trivial destructor: safe for detached
  // threads that are still running while the process exits.
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The calling thread's control block. Its destructor runs when the thread
// exits, so a throwTo to a thread the runtime did not start also returns
// once that thread has ended.
struct SelfHolder {
  std::shared_ptr<ThreadControl> control;
  ~SelfHolder();
};
thread_local SelfHolder selfHolder;

// A control block made after the thread's SelfHolder was destroyed (code
// that runs late in the thread's end, such as the exit handlers of the main
// thread): kept here, never freed, since the holder can no longer keep it.
// Both are trivially destructible, so they outlive every destructor.
thread_local constinit bool selfHolderGone = false;
thread_local constinit std::shared_ptr<ThreadControl> *lateControl = nullptr;

SelfHolder::~SelfHolder() {
  if (control)
    markFinished(*control);
  threadLocal.control = nullptr;
  threadLocal.pending = &nothingPending;
  selfHolderGone = true;
}

// Sets the token of t and wakes it; t.m must be held.
void wakeLocked(ThreadControl &t) {
  t.token = true;
  if (t.inFdWait && t.wakeFd >= 0) {
    const std::uint64_t one = 1;
    // The eventfd counter cannot overflow in practice; a failed write
    // leaves it readable anyway.
    [[maybe_unused]] const ssize_t n = ::write(t.wakeFd, &one, sizeof one);
  }
  t.cv.notify_one();
}

void completeTicket(ThrowTicket &ticket) {
  ticket.done.store(true, std::memory_order_release);
  unpark(*ticket.thrower);
}

// Reports an exception that ended a thread, in one write so that reports of
// several threads do not interleave.
void reportUncaught(const SomeException &e) noexcept {
  try {
    std::string line = program_invocation_short_name;
    line += ": ";
    line += e.show();
    line += '\n';
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
  } catch (...) {
    static const char text[] = "uncaught exception in a thread\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
  }
}

void runThreadBody(std::function<void()> &action) {
  try {
    deliverPendingIfUnmasked();
    action();
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (const ThreadKilled &) {
    // The normal way for a killed thread to end.
  } catch (...) {
    reportUncaught(SomeException::current());
  }
}

} // namespace

ThreadControl::~ThreadControl() {
  if (wakeFd >= 0)
    ::close(wakeFd);
}

// Makes c the calling thread's control block.
void adopt(std::shared_ptr<ThreadControl> c) {
  c->thread = ::pthread_self();
  threadLocal.control = c.get();
  threadLocal.pending = &c->hasPending;
  if (selfHolderGone) {
    lateControl = new std::shared_ptr<ThreadControl>(std::move(c));
    return;
  }
  selfHolder.control = std::move(c);
}

ThreadControl &self() {
  if (ThreadControl *c = threadLocal.control) [[likely]]
    return *c;
  adopt(std::make_shared<ThreadControl>(nextThreadNumber()));
  return *threadLocal.control;
}

std::shared_ptr<ThreadControl> selfShared() {
  self();
  return lateControl ? *lateControl : selfHolder.control;
}

ThreadControl *selfIfExists() noexcept {
  return threadLocal.control;
}

void markFinished(ThreadControl &t) {
  std::deque<PendingThrow> dropped;
  {
    std::lock_guard g(t.m);
    t.finished = true;
    dropped.swap(t.pending);
    t.hasPending.store(false, std::memory_order_release);
    // Nothing waits on the descriptor any more; later wake-ups only set
    // the token.
    if (t.wakeFd >= 0) {
      ::close(t.wakeFd);
      t.wakeFd = -1;
    }
  }
  // Only the thread itself ends itself: the record of raised exceptions is
  // its own.
  t.raised = {};
  for (PendingThrow &p : dropped)
    completeTicket(*p.ticket);
}

void unpark(ThreadControl &t) {
  std::lock_guard g(t.m);
  wakeLocked(t);
}

void park(ThreadControl &t, const Deadline &deadline) {
  std::unique_lock l(t.m);
  if (deadline)
    t.cv.wait_until(l, *deadline, [&] { return t.token; });
  else
    t.cv.wait(l, [&] { return t.token; });
  t.token = false;
}

bool mayDeliverWhenBlocking(const ThreadControl &t) {
  return t.hasPending.load(std::memory_order_acquire) &&
         threadLocal.mask != MaskingState::MaskedUninterruptible && !deliveryHeld();
}

void raiseAsync(ThreadControl &t, const SomeException &e) {
  ++t.raisedCount;
  ThreadControl::Raised &slot = t.raised[t.raisedCount % t.raised.size()];
  slot.exception = e.ptr();
  slot.sequence = t.raisedCount;
  e.rethrow();
}

void raisePending(ThreadControl &t) {
  std::optional<PendingThrow> p;
  {
    std::lock_guard g(t.m);
    if (t.pending.empty())
      return;
    p.emplace(std::move(t.pending.front()));
    t.pending.pop_front();
    t.hasPending.store(!t.pending.empty(), std::memory_order_release);
  }
  completeTicket(*p->ticket);
  raiseAsync(t, p->exception);
}

// Kept out of line: inlined into throwTo, g++ 12 takes the empty deadline's
// payload for uninitialised.
[[gnu::noinline]] bool interruptibleWait(std::unique_lock<std::mutex> &lk,
                                         FunctionRef<bool()> ready, const Deadline &deadline) {
  ThreadControl &me = self();
  for (;;) {
    if (ready())
      return true;
    if (mayDeliverWhenBlocking(me)) {
      raisePending(me);
      continue;
    }
    if (deadline && Clock::now() >= *deadline)
      return false;
    lk.unlock();
    park(me, deadline);
    lk.lock();
  }
}

Deadline deadlineAfter(std::int64_t microseconds) {
  const Clock::time_point now = Clock::now();
  if (microseconds <= 0)
    return now;
  const auto room =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::time_point::max() - now);
  if (microseconds >= room.count())
    return std::nullopt;
  return now + std::chrono::microseconds(microseconds);
}

bool inInterruptibleCall(ThreadControl &t) {
  return t.callState.load() != OutOfCall;
}

bool signalIfInCall(ThreadControl &t) {
  std::lock_guard g(t.m);
  // While the call is marked Signalled, the thread cannot leave it without
  // t.m, so t.thread is a live thread here, and the signal goes before the
  // thread has left.
  int expected = InCall;
  if (!t.callState.compare_exchange_strong(expected, Signalled))
    return false;
  ::pthread_kill(t.thread, interruptSignal);
  t.callState.store(InCall);
  return true;
}

namespace {
extern "C" void onInterruptSignal(int) {}

void installInterruptSignal() {
  static const bool installed = [] {
    struct sigaction sa {};
    sa.sa_handler = onInterruptSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: the blocked call must fail with EINTR
    if (::sigaction(interruptSignal, &sa, nullptr) != 0)
      throwErrno("interruptibleCall");
    return true;
  }();
  (void)installed;
}
} // namespace

long interruptibleCall(long (*call)(void *), void *context) {
  deliverPendingIfUnmasked();
  installInterruptSignal();
  ThreadControl &me = self();
  // Made only where the mask is looked at or set back.
  sigset_t interruptOnly;
  const auto onlyInterrupt = [&]() -> const sigset_t & {
    sigemptyset(&interruptOnly);
    sigaddset(&interruptOnly, interruptSignal);
    return interruptOnly;
  };
  for (;;) {
    const bool interruptible =
        threadLocal.mask != MaskingState::MaskedUninterruptible && !deliveryHeld();
    // The signal must reach the thread during the call even when the
    // caller blocks it; the caller's mask comes back afterwards.
    // A thread that lets the signal through keeps doing so: its mask is
    // looked at once, not at every call (a call per keystroke would cost a
    // system call more each).
    bool wasBlocked = false;
    if (interruptible) {
      if (!me.interruptSignalOpen) {
        sigset_t old;
        ::pthread_sigmask(SIG_UNBLOCK, &onlyInterrupt(), &old);
        wasBlocked = sigismember(&old, interruptSignal) == 1;
        me.interruptSignalOpen = !wasBlocked;
      }
      // Throwers that queued before this point wait untimed; wake them so
      // that they start signalling. A thrower queues, then looks at the
      // call; this thread enters the call, then looks at the queue (both
      // sequentially consistent): one of the two sees the other.
      me.callState.store(InCall);
      if (me.hasPending.load()) {
        std::vector<std::shared_ptr<ThreadControl>> throwers;
        {
          std::lock_guard g(me.m);
          for (const PendingThrow &p : me.pending)
            throwers.push_back(p.ticket->thrower);
        }
        for (const auto &thrower : throwers)
          unpark(*thrower);
      }
    }
    const long r = call(context);
    const int err = errno;
    if (interruptible) {
      int expected = InCall;
      if (!me.callState.compare_exchange_strong(expected, OutOfCall)) {
        // A thrower is sending the signal: it holds the lock until it has.
        std::lock_guard g(me.m);
        me.callState.store(OutOfCall);
      }
      if (wasBlocked)
        ::pthread_sigmask(SIG_BLOCK, &onlyInterrupt(), nullptr);
    }
    if (r == -1 && err == EINTR) {
      if (mayDeliverWhenBlocking(me))
        raisePending(me);
      continue;
    }
    errno = err;
    return r;
  }
}

bool waitOnQueue(std::unique_lock<std::mutex> &lk, WaitQueue &q, bool (*ready)(void *),
                 void *context, std::int64_t timeoutMicroseconds) {
  deliverPendingIfUnmasked();
  auto &waiters = WaitQueueAccess::waiters(q);
  ThreadControl *me = &self();
  waiters.push_back(me);
  struct Leave {
    std::vector<ThreadControl *> &waiters;
    ThreadControl *me;
    ~Leave() { waiters.erase(std::find(waiters.begin(), waiters.end(), me)); }
  } leave{waiters, me};
  auto test = [&] { return ready(context); };
  // No deadline: no timeout, or one beyond what the clock can represent.
  const Deadline deadline =
      timeoutMicroseconds < 0 ? std::nullopt : deadlineAfter(timeoutMicroseconds);
  return interruptibleWait(lk, test, deadline);
}

} // namespace detail

using detail::ThreadControl;

ThreadId forkIO(std::function<void()> action) {
  auto control = std::make_shared<ThreadControl>(detail::nextThreadNumber());
  const MaskingState inherited = getMaskingState();
  try {
    std::thread([control, inherited, action = std::move(action)]() mutable {
      detail::adopt(control);
      detail::exchangeMaskingState(inherited);
      detail::runThreadBody(action);
      action = nullptr;
      detail::markFinished(*control);
    }).detach();
  } catch (const std::system_error &err) {
    throw ioErrorFromErrno("forkIO", err.code().value());
  }
  return detail::ThreadIdAccess::make(std::move(control));
}

ThreadId myThreadId() {
  return detail::ThreadIdAccess::make(detail::selfShared());
}

void throwTo(const ThreadId &target, SomeException e) {
  deliverPendingIfUnmasked();
  ThreadControl &t = detail::ThreadIdAccess::control(target);
  if (&t == &detail::self())
    detail::raiseAsync(t, e);
  auto ticket = std::make_shared<detail::ThrowTicket>();
  ticket->thrower = detail::selfShared();
  {
    std::lock_guard g(t.m);
    if (t.finished)
      return;
    t.pending.push_back(detail::PendingThrow{std::move(e), ticket});
    // Sequentially consistent: interruptibleCall enters the call and then
    // looks here.
    t.hasPending.store(true);
    detail::wakeLocked(t);
  }
  // The target tells us by setting done and our token; a private mutex is
  // all the wait needs.
  std::mutex m;
  std::unique_lock lk(m);
  auto done = [&] { return ticket->done.load(std::memory_order_acquire); };
  auto doneOrInCall = [&] { return done() || detail::inInterruptibleCall(t); };
  try {
    // While the target is in an interruptible system call, signal it until
    // the exception has been raised: a signal that arrives just before the
    // call starts does not interrupt it, so it is sent again, less and less
    // often.
    auto backoff = std::chrono::milliseconds(1);
    bool signalling = false;
    for (;;) {
      if (signalling) {
        detail::interruptibleWait(lk, done, detail::Clock::now() + backoff);
        backoff = std::min(backoff * 2, std::chrono::milliseconds(50));
      } else {
        detail::interruptibleWait(lk, doneOrInCall);
      }
      if (done())
        return;
      signalling = detail::signalIfInCall(t);
      if (!signalling)
        backoff = std::chrono::milliseconds(1);
    }
  } catch (...) {
    // Interrupted while waiting: withdraw the exception unless the target
    // has already taken it.
    std::lock_guard g(t.m);
    auto it = std::find_if(t.pending.begin(), t.pending.end(),
                           [&](const detail::PendingThrow &p) { return p.ticket == ticket; });
    if (it != t.pending.end()) {
      t.pending.erase(it);
      t.hasPending.store(!t.pending.empty(), std::memory_order_release);
    }
    throw;
  }
}

void killThread(const ThreadId &target) {
  throwTo(target, ThreadKilled());
}

void yield() {
  deliverPendingIfUnmasked();
  std::this_thread::yield();
}

void threadDelay(std::int64_t microseconds) {
  deliverPendingIfUnmasked();
  if (microseconds <= 0) {
    std::this_thread::yield();
    return;
  }
  std::mutex m;
  std::unique_lock lk(m);
  auto never = [] { return false; };
  detail::interruptibleWait(lk, never, detail::deadlineAfter(microseconds));
}

void WaitQueue::wakeAll() noexcept {
  for (ThreadControl *t : waiters_)
    detail::unpark(*t);
}

} // namespace Kiln
