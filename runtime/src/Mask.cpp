// Per-thread masking state. It lives in libkiln.so only, so every library of
// the process sees the same state for a thread.
#include <Kiln/Mask.hpp>

namespace Kiln {
namespace {
thread_local MaskingState currentState = MaskingState::Unmasked;
} // namespace

MaskingState getMaskingState() noexcept { return currentState; }

namespace detail {
MaskingState exchangeMaskingState(MaskingState s) noexcept {
  const MaskingState old = currentState;
  currentState = s;
  return old;
}
} // namespace detail

// Delivery of queued exceptions arrives with the thread control blocks; until
// a thread has a queue there is nothing to deliver.
void deliverPendingIfUnmasked() {}
void allowInterrupt() {}

} // namespace Kiln
