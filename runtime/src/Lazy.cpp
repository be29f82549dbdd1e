// Evaluation states of lazy values. Claiming a thunk and publishing its
// outcome are single atomic operations; only a thread that must wait for
// another thread's evaluation takes a lock. Waiting threads wait on one of a
// fixed set of wait queues chosen by the thunk's address, so a thunk itself
// carries no mutex. The wait is the runtime's interruptible wait: a thread
// blocked on a thunk receives throwTo and killThread like one blocked on an
// MVar.
#include <Kiln/Lazy.hpp>
#include <Kiln/Thread.hpp>

#include <cstdint>
#include <mutex>

namespace Kiln::detail {
namespace {

struct Stripe {
  std::mutex m;
  WaitQueue waiters;
};

constexpr std::size_t stripeCount = 64;

Stripe &stripeFor(const void *p) {
  // Never destroyed: detached threads may force thunks while the process
  // exits.
  static Stripe *const stripes = new Stripe[stripeCount];
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  return stripes[(a >> 4 ^ a >> 10) % stripeCount];
}

} // namespace

bool LazyCore::claimSlow() {
  for (;;) {
    int p = phase_.load(std::memory_order_acquire);
    switch (p) {
    case Done:
    case Failed:
      return false;
    case Pending:
      if (phase_.compare_exchange_weak(p, Running, std::memory_order_acquire)) {
        evaluator_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
      }
      break;
    default: { // Running or RunningWaited
      if (evaluator_.load(std::memory_order_relaxed) == std::this_thread::get_id())
        throw ErrorCall("<<loop>>");
      Stripe &st = stripeFor(this);
      std::unique_lock lock(st.m);
      // Announce the waiter, so that the evaluator's finish wakes the
      // stripe; then wait, however the evaluation ends (or is given up).
      while (p == Running && !phase_.compare_exchange_weak(p, RunningWaited))
        ;
      if (p == Running || p == RunningWaited)
        waitUntil(lock, st.waiters,
                  [this] { return phase_.load(std::memory_order_acquire) != RunningWaited; });
      break;
    }
    }
  }
}

void LazyCore::wakeWaiters() noexcept {
  Stripe &st = stripeFor(this);
  const std::lock_guard lock(st.m);
  st.waiters.notifyAll();
}

} // namespace Kiln::detail
