// Per-thread masking state and the delivery of pending asynchronous
// exceptions. It lives in libkiln.so only, so every library of the process
// sees the same state for a thread; the fast paths are inline in Mask.hpp.
#include "ThreadControl.hpp"

#include <Kiln/Mask.hpp>

namespace Kiln {
namespace detail {

constinit const std::atomic<bool> nothingPending{false};
constinit thread_local ThreadLocalState threadLocal [[gnu::tls_model("initial-exec")]];

// Looks at the queue before asking whether a stack unwinds, which costs a
// call into the C++ runtime.
void deliverPending() {
  ThreadControl *t = threadLocal.control;
  // No control block yet: nobody knows this thread's id, nothing is pending.
  if (t && t->hasPending.load(std::memory_order_acquire) && !deliveryHeld())
    raisePending(*t);
}

std::uint64_t asyncRaiseCount() noexcept {
  const ThreadControl *t = threadLocal.control;
  return t ? t->raisedCount : 0;
}

bool handlingAsyncRaisedSince(std::uint64_t since) noexcept {
  const ThreadControl *t = threadLocal.control;
  if (!t || t->raisedCount == since)
    return false;
  const std::exception_ptr current = std::current_exception();
  if (!current)
    return false;
  for (const ThreadControl::Raised &r : t->raised)
    if (r.sequence > since && r.exception == current)
      return true;
  return false;
}

} // namespace detail

using detail::threadLocal;

NoAsyncDelivery::NoAsyncDelivery() noexcept {
  ++threadLocal.noDelivery;
}

NoAsyncDelivery::~NoAsyncDelivery() noexcept {
  --threadLocal.noDelivery;
}

} // namespace Kiln
