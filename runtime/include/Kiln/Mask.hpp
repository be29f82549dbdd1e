// Masking of asynchronous exceptions.
//
// Every thread has a masking state. Asynchronous exceptions thrown to a thread
// (throwTo, killThread) are queued and delivered only at safe points:
//   - every blocking wait of the runtime (MVar, STM retry, threadDelay, waiting
//     on a descriptor, throwTo itself),
//   - every return to the Unmasked state,
//   - allowInterrupt().
// Unmasked: delivered at every safe point. MaskedInterruptible: delivered only
// by a wait that must actually block (and by allowInterrupt). MaskedUninterruptible:
// never. Nothing is delivered while the stack unwinds from another exception.
#pragma once

#include "kiln_export.h"

#include <Kiln/Show.hpp>

#include <exception>
#include <type_traits>
#include <utility>

namespace Kiln {

enum class MaskingState { Unmasked, MaskedInterruptible, MaskedUninterruptible };

template <> struct Show<MaskingState> {
  static std::string showsPrec(int, MaskingState s) {
    switch (s) {
    case MaskingState::Unmasked:
      return "Unmasked";
    case MaskingState::MaskedInterruptible:
      return "MaskedInterruptible";
    case MaskingState::MaskedUninterruptible:
      return "MaskedUninterruptible";
    }
    return "Unmasked";
  }
};

KILN_EXPORT MaskingState getMaskingState() noexcept;

// Delivers a pending asynchronous exception (by throwing it) when the current
// state allows one at a safe point that does not block: only when Unmasked.
// Does nothing while an exception is unwinding.
KILN_EXPORT void deliverPendingIfUnmasked();

// Delivers a pending asynchronous exception when the state is Unmasked or
// MaskedInterruptible.
KILN_EXPORT void allowInterrupt();

namespace detail {
// Sets the state without delivering anything; returns the previous state.
KILN_EXPORT MaskingState exchangeMaskingState(MaskingState s) noexcept;
} // namespace detail

// Runs f() with the masking state set to s, then restores the previous state
// however f ends. Restoring to Unmasked after a normal return is a safe point.
template <class F> decltype(auto) withMaskingState(MaskingState s, F &&f) {
  struct Restore {
    MaskingState previous;
    MaskingState inside;
    ~Restore() { detail::exchangeMaskingState(previous); }
    // After a normal return: the previous state now, and a return to
    // Unmasked is a safe point.
    void returned() const {
      detail::exchangeMaskingState(previous);
      if (previous == MaskingState::Unmasked && inside != MaskingState::Unmasked)
        deliverPendingIfUnmasked();
    }
  } restore{detail::exchangeMaskingState(s), s};
  if (s == MaskingState::Unmasked)
    deliverPendingIfUnmasked();
  if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
    std::forward<F>(f)();
    restore.returned();
  } else {
    decltype(auto) r = std::forward<F>(f)();
    restore.returned();
    return r;
  }
}

template <class F> decltype(auto) maskAsyncExceptions(F &&f) {
  return withMaskingState(MaskingState::MaskedInterruptible, std::forward<F>(f));
}
template <class F> decltype(auto) maskUninterruptible(F &&f) {
  return withMaskingState(MaskingState::MaskedUninterruptible, std::forward<F>(f));
}
template <class F> decltype(auto) unmaskAsyncExceptions(F &&f) {
  return withMaskingState(MaskingState::Unmasked, std::forward<F>(f));
}

} // namespace Kiln
