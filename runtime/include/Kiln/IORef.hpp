// Mutable cells.
//
// An IORef<T> is a shared handle (copies refer to the same cell). Every
// operation is free of data races; atomicModifyIORef applies its function
// and stores the result as one step with respect to every other operation on
// the cell. modifyIORef reads, applies and writes in three steps, so two
// concurrent modifyIORef calls can lose one update; use atomicModifyIORef
// when threads share the cell. The function given to atomicModifyIORef runs
// while the cell is locked and must not use the same IORef.
#pragma once

#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace Kiln {

template <class T> class IORef {
public:
  friend bool operator==(const IORef &a, const IORef &b) noexcept { return a.cell_ == b.cell_; }

private:
  struct Cell {
    explicit Cell(T v) : value(std::move(v)) {}
    std::mutex m;
    T value;
  };
  explicit IORef(std::shared_ptr<Cell> c) : cell_(std::move(c)) {}

  template <class U> friend IORef<std::decay_t<U>> newIORef(U &&x);
  template <class U> friend U readIORef(const IORef<U> &r);
  template <class U> friend void writeIORef(const IORef<U> &r, U x);
  template <class U, class F> friend auto atomicModifyIORef(const IORef<U> &r, F &&f);

  std::shared_ptr<Cell> cell_;
};

template <class U> IORef<std::decay_t<U>> newIORef(U &&x) {
  using T = std::decay_t<U>;
  return IORef<T>(std::make_shared<typename IORef<T>::Cell>(std::forward<U>(x)));
}

template <class T> T readIORef(const IORef<T> &r) {
  std::lock_guard g(r.cell_->m);
  return r.cell_->value;
}

template <class T> void writeIORef(const IORef<T> &r, T x) {
  std::lock_guard g(r.cell_->m);
  r.cell_->value = std::move(x);
}

// f(old) gives a pair (new value, result); stores the new value and gives
// the result, atomically.
template <class T, class F> auto atomicModifyIORef(const IORef<T> &r, F &&f) {
  std::lock_guard g(r.cell_->m);
  auto p = std::forward<F>(f)(std::as_const(r.cell_->value));
  r.cell_->value = std::move(p.first);
  return std::move(p.second);
}

// Replaces the value by f(value); not atomic (see above).
template <class T, class F> void modifyIORef(const IORef<T> &r, F &&f) {
  writeIORef(r, static_cast<T>(std::forward<F>(f)(readIORef(r))));
}

} // namespace Kiln
