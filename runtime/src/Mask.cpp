// Per-thread masking state and the delivery of pending asynchronous
// exceptions. It lives in libkiln.so only, so every library of the process
// sees the same state for a thread.
#include "ThreadControl.hpp"

#include <Kiln/Mask.hpp>

namespace Kiln {
namespace {
thread_local MaskingState currentState = MaskingState::Unmasked;

void deliverAny() {
  detail::ThreadControl *t = detail::selfIfExists();
  // No control block yet: nobody knows this thread's id, nothing is pending.
  if (t && t->hasPending.load(std::memory_order_acquire))
    detail::raisePending(*t);
}
} // namespace

MaskingState getMaskingState() noexcept {
  return currentState;
}

namespace detail {
MaskingState exchangeMaskingState(MaskingState s) noexcept {
  const MaskingState old = currentState;
  currentState = s;
  return old;
}
} // namespace detail

void deliverPendingIfUnmasked() {
  if (currentState == MaskingState::Unmasked && std::uncaught_exceptions() == 0)
    deliverAny();
}

void allowInterrupt() {
  if (currentState != MaskingState::MaskedUninterruptible && std::uncaught_exceptions() == 0)
    deliverAny();
}

} // namespace Kiln
