// One-slot mailboxes.
//
// An MVar<T> is a shared handle (copies refer to the same mailbox) to a slot
// that is either empty or holds one T.
//
//   takeMVar     waits until full, empties it and gives the value
//   putMVar      waits until empty, fills it
//   readMVar     waits until full and gives a copy, leaving it full
//   tryTakeMVar, tryPutMVar, tryReadMVar   the same without waiting
//   swapMVar     puts a new value and gives the old one
//   withMVar, modifyMVar_, modifyMVar      take, run an action, put back;
//                the take and the put run masked, the action in the
//                caller's masking state; on an exception the old value is
//                put back
//
// Waiters are served in arrival order: takers (and putters) in the order they
// started to wait; a value put into an empty MVar goes first to every waiting
// readMVar (copies made by the putting thread), then to the oldest taker.
// Every wait is interruptible (throwTo, killThread reach a blocked thread);
// a thread blocked on an MVar that nobody fills stays blocked without using
// the processor. takeMVar and readMVar are safe points (Kiln/Mask.hpp) when
// unmasked; putMVar only when it must wait, so putting a value back into an
// MVar the caller emptied never raises a pending asynchronous exception and
// is safe in a destructor, as are the try operations.
#pragma once

#include "kiln_export.h"

#include <Kiln/Mask.hpp>

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace Kiln {

namespace detail {
struct MVarBox {
  virtual ~MVarBox() = default;
};
template <class T> struct MVarValue final : MVarBox {
  explicit MVarValue(T v) : value(std::move(v)) {}
  T value;
};
using MVarBoxPtr = std::unique_ptr<MVarBox>;
using MVarCopy = MVarBoxPtr (*)(const MVarBox &);

// The type-erased mailbox; MVar<T> puts MVarValue<T> boxes into it.
class KILN_EXPORT MVarCore {
public:
  MVarCore(MVarCopy copy, MVarBoxPtr initial);
  ~MVarCore();
  MVarCore(const MVarCore &) = delete;
  MVarCore &operator=(const MVarCore &) = delete;

  MVarBoxPtr take();
  MVarBoxPtr tryTake();
  void put(MVarBoxPtr v);
  // False, and v left untouched, when the MVar is full.
  bool tryPut(MVarBoxPtr &v);
  MVarBoxPtr read();
  MVarBoxPtr tryRead();
  bool isEmpty();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

template <class T> MVarBoxPtr boxMVar(T v) {
  return std::make_unique<MVarValue<T>>(std::move(v));
}
template <class T> T unboxMVar(MVarBoxPtr b) {
  return std::move(static_cast<MVarValue<T> &>(*b).value);
}
template <class T> MVarCopy mvarCopy() {
  if constexpr (std::copy_constructible<T>)
    return [](const MVarBox &b) -> MVarBoxPtr {
      return boxMVar<T>(static_cast<const MVarValue<T> &>(b).value);
    };
  else
    return nullptr;
}
} // namespace detail

template <class T> class MVar {
public:
  friend bool operator==(const MVar &a, const MVar &b) noexcept { return a.core_ == b.core_; }
  detail::MVarCore &core() const noexcept { return *core_; }

private:
  template <class U> friend MVar<U> newEmptyMVar();
  template <class U> friend MVar<std::decay_t<U>> newMVar(U &&x);
  explicit MVar(std::shared_ptr<detail::MVarCore> c) : core_(std::move(c)) {}
  std::shared_ptr<detail::MVarCore> core_;
};

template <class T> MVar<T> newEmptyMVar() {
  return MVar<T>(std::make_shared<detail::MVarCore>(detail::mvarCopy<T>(), nullptr));
}
template <class U> MVar<std::decay_t<U>> newMVar(U &&x) {
  using T = std::decay_t<U>;
  return MVar<T>(std::make_shared<detail::MVarCore>(detail::mvarCopy<T>(),
                                                    detail::boxMVar<T>(std::forward<U>(x))));
}

template <class T> T takeMVar(const MVar<T> &m) {
  return detail::unboxMVar<T>(m.core().take());
}
template <class T> void putMVar(const MVar<T> &m, T x) {
  m.core().put(detail::boxMVar<T>(std::move(x)));
}
template <class T> std::optional<T> tryTakeMVar(const MVar<T> &m) {
  if (auto b = m.core().tryTake())
    return detail::unboxMVar<T>(std::move(b));
  return std::nullopt;
}
template <class T> bool tryPutMVar(const MVar<T> &m, T x) {
  auto b = detail::boxMVar<T>(std::move(x));
  return m.core().tryPut(b);
}
template <std::copy_constructible T> T readMVar(const MVar<T> &m) {
  return detail::unboxMVar<T>(m.core().read());
}
template <std::copy_constructible T> std::optional<T> tryReadMVar(const MVar<T> &m) {
  if (auto b = m.core().tryRead())
    return detail::unboxMVar<T>(std::move(b));
  return std::nullopt;
}
template <class T> bool isEmptyMVar(const MVar<T> &m) {
  return m.core().isEmpty();
}

// Takes the old value and puts x, masked so that a kill cannot leave the
// MVar empty in between.
template <class T> T swapMVar(const MVar<T> &m, T x) {
  return maskAsyncExceptions([&] {
    T old = takeMVar(m);
    putMVar(m, std::move(x));
    return old;
  });
}

// Runs f(value) with the value taken out; puts it back afterwards, also when
// f raises. Gives f's result.
template <class T, class F> auto withMVar(const MVar<T> &m, F &&f) {
  using R = std::invoke_result_t<F, const T &>;
  const MaskingState outer = getMaskingState();
  return maskAsyncExceptions([&] {
    T a = takeMVar(m);
    if constexpr (std::is_void_v<R>) {
      try {
        withMaskingState(outer, [&] { std::forward<F>(f)(std::as_const(a)); });
      } catch (...) {
        putMVar(m, std::move(a));
        throw;
      }
      putMVar(m, std::move(a));
    } else {
      std::optional<R> r;
      try {
        r.emplace(withMaskingState(outer, [&] { return std::forward<F>(f)(std::as_const(a)); }));
      } catch (...) {
        putMVar(m, std::move(a));
        throw;
      }
      putMVar(m, std::move(a));
      return std::move(*r);
    }
  });
}

// Replaces the value by f(value). On an exception from f the old value is
// put back.
template <class T, class F> void modifyMVar_(const MVar<T> &m, F &&f) {
  const MaskingState outer = getMaskingState();
  maskAsyncExceptions([&] {
    T a = takeMVar(m);
    std::optional<T> b;
    try {
      b.emplace(withMaskingState(outer, [&] { return std::forward<F>(f)(std::as_const(a)); }));
    } catch (...) {
      putMVar(m, std::move(a));
      throw;
    }
    putMVar(m, std::move(*b));
  });
}

// f(value) gives a pair (new value, result); puts the new value and gives
// the result. On an exception from f the old value is put back.
template <class T, class F> auto modifyMVar(const MVar<T> &m, F &&f) {
  using Pair = std::invoke_result_t<F, const T &>;
  const MaskingState outer = getMaskingState();
  return maskAsyncExceptions([&] {
    T a = takeMVar(m);
    std::optional<Pair> p;
    try {
      p.emplace(withMaskingState(outer, [&] { return std::forward<F>(f)(std::as_const(a)); }));
    } catch (...) {
      putMVar(m, std::move(a));
      throw;
    }
    putMVar(m, std::move(p->first));
    return std::move(p->second);
  });
}

} // namespace Kiln
