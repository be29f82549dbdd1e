// Evaluation states of lazy values. Threads that wait for another thread's
// evaluation sleep on one of a fixed set of condition variables chosen by the
// thunk's address, so a thunk itself carries no mutex.
#include <Kiln/Lazy.hpp>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Kiln::detail {
namespace {

struct Stripe {
  std::mutex m;
  std::condition_variable cv;
};

Stripe &stripeFor(const void *p) {
  static std::array<Stripe, 64> stripes;
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  return stripes[(a >> 4 ^ a >> 10) % stripes.size()];
}

// The one place where a thread blocks for another thread's evaluation.
void waitForEvaluation(Stripe &st, std::unique_lock<std::mutex> &lock) {
  st.cv.wait(lock);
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
      waitForEvaluation(st, lock);
      break;
    case Done:
    case Failed:
      return false;
    }
  }
}

void LazyCore::finish(Phase outcome) noexcept {
  Stripe &st = stripeFor(this);
  {
    const std::lock_guard lock(st.m);
    evaluator_ = std::thread::id();
    phase_.store(outcome, std::memory_order_release);
  }
  st.cv.notify_all();
}

void LazyCore::abandon() noexcept {
  finish(Pending);
}

} // namespace Kiln::detail
