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
// never. Nothing is delivered while the stack unwinds from another exception,
// nor while a NoAsyncDelivery scope is open.
//
// An exception counts as asynchronous by how it arrived (raised in the
// thread by throwTo or killThread), not by its type: an ErrorCall thrown to a
// thread is asynchronous there, a ThreadKilled thrown by the thread's own
// code is not.
//
// Destructors. A destructor runs in a noexcept context, where an exception
// ends the process, so it must never reach a safe point that may deliver.
// These operations never raise a pending asynchronous exception and may be
// called from a destructor: releasing an MVar (putMVar into an MVar the
// caller emptied, which does not wait), the try operations of an MVar,
// WaitQueue::notifyAll, getMaskingState, myThreadId. Everything that may
// wait (takeMVar, putMVar into a full MVar, throwTo, killThread,
// threadDelay, a retrying transaction, forcing a Lazy that another thread
// evaluates) and every return to the Unmasked state is a safe point: do it in
// a bracket's release step, or, where a destructor cannot avoid it, inside a
// NoAsyncDelivery scope (the exceptions then stay pending and arrive at the
// next safe point after the destructor).
#pragma once

#include "kiln_export.h"

#include <Kiln/Show.hpp>

#include <atomic>
#include <cstdint>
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

namespace detail {
struct ThreadControl;

// Never set: what a thread without a control block (which nobody can throw
// to) reads as its pending flag.
extern KILN_EXPORT constinit const std::atomic<bool> nothingPending;

// The calling thread's state that every masking change and safe point reads.
// It is defined in libkiln.so only, in the initial-exec TLS model: the
// library is loaded with the program, so the state sits at a fixed offset
// from the thread pointer, and the inline functions below reach it from any
// library with a plain memory access. Entering a masked state is one store;
// returning to the unmasked state is a store and one load of the pending
// flag, and only a set flag leads into the library.
struct ThreadLocalState {
  MaskingState mask = MaskingState::Unmasked;
  // Open NoAsyncDelivery scopes of the thread.
  unsigned noDelivery = 0;
  // The thread's control block, once it has one.
  ThreadControl *control = nullptr;
  // Set while an asynchronous exception for the thread is queued: the flag
  // in the control block, which throwTo sets under the block's lock.
  const std::atomic<bool> *pending = &nothingPending;
};
extern KILN_EXPORT constinit thread_local ThreadLocalState threadLocal
    [[gnu::tls_model("initial-exec")]];

// Whether an asynchronous exception for the calling thread is queued.
inline bool somethingPending() noexcept {
  return threadLocal.pending->load(std::memory_order_acquire);
}

// Raises the first pending exception unless delivery is held (a stack
// unwinds or a NoAsyncDelivery scope is open); the rare path of every safe
// point.
KILN_EXPORT void deliverPending();
} // namespace detail

inline MaskingState getMaskingState() noexcept {
  return detail::threadLocal.mask;
}

// Delivers a pending asynchronous exception (by throwing it) when the current
// state allows one at a safe point that does not block: only when Unmasked.
// Does nothing while an exception is unwinding.
inline void deliverPendingIfUnmasked() {
  if (detail::threadLocal.mask == MaskingState::Unmasked && detail::somethingPending()) [[unlikely]]
    detail::deliverPending();
}

// Delivers a pending asynchronous exception when the state is Unmasked or
// MaskedInterruptible.
inline void allowInterrupt() {
  if (detail::threadLocal.mask != MaskingState::MaskedUninterruptible && detail::somethingPending())
      [[unlikely]]
    detail::deliverPending();
}

// While an object of this type exists, nothing is raised in the calling
// thread: waits still wait (as if masked uninterruptibly) and returns to the
// Unmasked state deliver nothing; pending exceptions stay queued for the
// first safe point after the last scope ends. For code that must not throw,
// such as a destructor that cannot avoid a safe point. Scopes nest; create
// and destroy one on the same thread.
class KILN_EXPORT NoAsyncDelivery {
public:
  NoAsyncDelivery() noexcept;
  ~NoAsyncDelivery() noexcept;
  NoAsyncDelivery(const NoAsyncDelivery &) = delete;
  NoAsyncDelivery &operator=(const NoAsyncDelivery &) = delete;
};

namespace detail {
// Sets the state without delivering anything; returns the previous state.
inline MaskingState exchangeMaskingState(MaskingState s) noexcept {
  const MaskingState old = threadLocal.mask;
  threadLocal.mask = s;
  return old;
}
// Sets the state to Unmasked; a safe point that may deliver.
inline void returnToUnmasked() {
  threadLocal.mask = MaskingState::Unmasked;
  if (somethingPending()) [[unlikely]]
    deliverPending();
}

// The number of asynchronous exceptions raised in the calling thread so far.
KILN_EXPORT std::uint64_t asyncRaiseCount() noexcept;
// Whether the exception being handled (std::current_exception) is one that
// throwTo or killThread raised in the calling thread after asyncRaiseCount()
// gave `since`.
KILN_EXPORT bool handlingAsyncRaisedSince(std::uint64_t since) noexcept;
} // namespace detail

// Runs f() with the masking state set to s, then restores the previous state
// however f ends. Restoring to Unmasked after a normal return is a safe point.
template <class F> decltype(auto) withMaskingState(MaskingState s, F &&f) {
  struct Restore {
    MaskingState previous;
    MaskingState inside;
    bool active = true;
    ~Restore() {
      if (active)
        detail::exchangeMaskingState(previous);
    }
    // After a normal return: the previous state now, and a return to
    // Unmasked is a safe point.
    void returned() {
      active = false;
      if (previous == MaskingState::Unmasked && inside != MaskingState::Unmasked)
        detail::returnToUnmasked();
      else
        detail::exchangeMaskingState(previous);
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
