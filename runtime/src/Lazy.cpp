// Evaluation states of lazy values. Threads that wait for another thread's
// evaluation wait on one of a fixed set of wait queues chosen by the thunk's
// address, so a thunk itself carries no mutex. The wait is the runtime's
// interruptible wait: a thread blocked on a thunk receives throwTo and
// killThread like one blocked on an MVar.
#include <Kiln/Lazy.hpp>
#include <Kiln/Thread.hpp>

#include <array>
#include <cstdint>
#include <mutex>

namespace Kiln::detail {
namespace {

struct Stripe {
  std::mutex m;
  WaitQueue waiters;
};

Stripe &stripeFor(const void *p) {
  static std::array<Stripe, 64> stripes;
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  return stripes[(a >> 4 ^ a >> 10) % stripes.size()];
}

} // namespace

bool LazyCore::claim() {
  if (const Phase p = phase(); p == Done || p == Failed)
    return false;
  Stripe &st = stripeFor(this);
  std::unique_lock lock(st.m);
  for (;;) {
    switch (static_cast<Phase>(phase_.load(std::memory_order_acquire))) {
    case Pending:
      evaluator_ = std::this_thread::get_id();
      phase_.store(Running, std::memory_order_relaxed);
      return true;
    case Running:
      if (evaluator_ == std::this_thread::get_id())
        throw ErrorCall("<<loop>>");
      // Wait until the evaluation ends (or is given up), however it ends.
      waitUntil(lock, st.waiters,
                [this] { return phase_.load(std::memory_order_acquire) != Running; });
      break;
    case Done:
    case Failed:
      return false;
    }
  }
}

void LazyCore::finish(Phase outcome) noexcept {
  Stripe &st = stripeFor(this);
  const std::lock_guard lock(st.m);
  evaluator_ = std::thread::id();
  phase_.store(outcome, std::memory_order_release);
  st.waiters.notifyAll();
}

void LazyCore::abandon() noexcept {
  finish(Pending);
}

} // namespace Kiln::detail
