// Lazy values and lazy sequences.
//
// Lazy<T> is a memoised, thread-safe thunk. It is a handle: copies share one
// state.
//   - The closure runs at most once, on the first force, and is then dropped.
//   - A closure that throws leaves the failure in the thunk: every later force
//     rethrows the same exception object. (An asynchronous exception, one
//     that throwTo or killThread raised in the evaluating thread, whatever
//     its type, is the exception of that thread, not of the value: it
//     returns the thunk to unevaluated, keeping the closure, so the next
//     force runs it again.)
//   - A force from inside the thunk's own evaluation, on the evaluating
//     thread, throws ErrorCall "<<loop>>" instead of deadlocking.
//   - Other threads that force while one evaluates wait for its outcome. The
//     wait is an interruptible wait of the runtime: throwTo and killThread
//     reach a thread blocked there.
//   - isEvaluated() tells whether the value is there (no failure, no closure
//     still to run); it never evaluates.
//
// LazyList<T> is a lazy sequence: a Lazy cell that is either empty or an
// element and the rest of the sequence (again a LazyList). Cells are
// computed when first demanded and shared by every copy. Destroying a list
// releases the cells it alone owns one after another, so a list of any length
// is destroyed without stack depth.
#pragma once

#include "kiln_export.h"

#include <Kiln/Exception.hpp>
#include <Kiln/Mask.hpp>

#include <atomic>
#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace Kiln {

template <class T> class LazyList;

namespace detail {

// The evaluation state of a thunk, shared by every Lazy<T>. The waiting lives
// in the library, so every part of the program waits the same way.
class KILN_EXPORT LazyCore {
public:
  // RunningWaited: Running, and some thread waits for the outcome.
  enum Phase : int { Pending, Running, Done, Failed, RunningWaited };

  explicit LazyCore(Phase p) noexcept : phase_(p) {}
  LazyCore(const LazyCore &) = delete;
  LazyCore &operator=(const LazyCore &) = delete;

  Phase phase() const noexcept {
    return static_cast<Phase>(phase_.load(std::memory_order_acquire));
  }

  // Takes the right to evaluate: true when the caller must run the closure
  // and then call finish or abandon; false when the thunk is Done or Failed.
  // Waits while another thread evaluates; throws ErrorCall "<<loop>>" when
  // the calling thread is the one evaluating.
  bool claim() {
    int expected = Pending;
    if (phase_.compare_exchange_strong(expected, Running, std::memory_order_acquire)) [[likely]] {
      evaluator_.store(std::this_thread::get_id(), std::memory_order_relaxed);
      return true;
    }
    return claimSlow();
  }
  // Publishes the outcome (Done or Failed) and wakes the waiting threads.
  void finish(Phase outcome) noexcept {
    evaluator_.store(std::thread::id(), std::memory_order_relaxed);
    if (phase_.exchange(outcome, std::memory_order_acq_rel) == RunningWaited)
      wakeWaiters();
  }
  // Gives the evaluation up: the thunk is Pending again.
  void abandon() noexcept { finish(Pending); }

private:
  bool claimSlow();
  void wakeWaiters() noexcept;

  std::atomic<int> phase_;
  // The evaluating thread while Running; read to detect a thunk that forces
  // itself (only the evaluating thread can find its own id here).
  std::atomic<std::thread::id> evaluator_{};
};

} // namespace detail

template <class T> class Lazy {
  struct Closure {
    virtual ~Closure() = default;
    virtual T run() = 0;
  };
  template <class F> struct ClosureOf final : Closure {
    explicit ClosureOf(F fn) : f(std::move(fn)) {}
    T run() override { return f(); }
    F f;
  };
  struct State : detail::LazyCore {
    State() : LazyCore(Pending) {}
    template <class... A>
    explicit State(std::in_place_t, A &&...a)
        : LazyCore(Done), value(std::in_place, std::forward<A>(a)...) {}
    std::unique_ptr<Closure> closure;
    std::optional<T> value;
    std::exception_ptr failure;
  };

  explicit Lazy(std::shared_ptr<State> s) noexcept : s_(std::move(s)) {}

public:
  using value_type = T;

  // A thunk whose value is f().
  template <class F>
  requires(!std::same_as<std::remove_cvref_t<F>, Lazy> && std::invocable<F &> &&
           std::convertible_to<std::invoke_result_t<F &>, T>) explicit Lazy(F &&f)
      : s_(std::make_shared<State>()) {
    s_->closure = std::make_unique<ClosureOf<std::decay_t<F>>>(std::forward<F>(f));
  }

  // An already-evaluated thunk.
  static Lazy ready(T value) {
    return Lazy(std::make_shared<State>(std::in_place, std::move(value)));
  }

  // The value, evaluating it first if needed; rethrows a kept failure.
  const T &force() const {
    State *s = s_.get();
    if (s->phase() == detail::LazyCore::Done) [[likely]]
      return *s->value;
    return forceSlow();
  }
  const T &operator*() const { return force(); }
  const T *operator->() const { return &force(); }

  bool isEvaluated() const noexcept { return s_->phase() == detail::LazyCore::Done; }
  // True when evaluation ended with an exception (kept and rethrown).
  bool hasFailed() const noexcept { return s_->phase() == detail::LazyCore::Failed; }
  // True when both handles share one thunk.
  bool sharesWith(const Lazy &other) const noexcept { return s_ == other.s_; }

private:
  template <class> friend class LazyList;

  const T &forceSlow() const {
    const std::shared_ptr<State> keep = s_; // the closure may drop the last other handle
    State *s = keep.get();
    if (s->claim()) {
      const std::uint64_t raisedBefore = detail::asyncRaiseCount();
      try {
        s->value.emplace(s->closure->run());
      } catch (...) {
        if (detail::handlingAsyncRaisedSince(raisedBefore)) {
          s->abandon();
          throw;
        }
        s->failure = std::current_exception();
        s->closure.reset();
        s->finish(detail::LazyCore::Failed);
        throw;
      }
      s->closure.reset();
      s->finish(detail::LazyCore::Done);
      return *s->value;
    }
    if (s->phase() == detail::LazyCore::Done)
      return *s->value;
    std::rethrow_exception(s->failure);
  }

  std::shared_ptr<State> s_;
};

// A thunk of f(), its type deduced.
template <class F> auto makeLazy(F &&f) -> Lazy<std::decay_t<std::invoke_result_t<F &>>> {
  return Lazy<std::decay_t<std::invoke_result_t<F &>>>(std::forward<F>(f));
}

// One cell of a non-empty lazy list.
template <class T> struct LazyCell {
  T head;
  LazyList<T> tail;
};

template <class T> class LazyList {
  using Step = std::optional<LazyCell<T>>; // nullopt: the empty list
  explicit LazyList(Lazy<Step> s) noexcept : step_(std::move(s)) {}

public:
  using value_type = T;

  // The empty list.
  LazyList() : step_(Lazy<Step>::ready(std::nullopt)) {}
  // x in front of xs (both already there).
  static LazyList cons(T x, LazyList xs) {
    return LazyList(Lazy<Step>::ready(LazyCell<T>{std::move(x), std::move(xs)}));
  }
  // The list that f() gives, computed when first demanded.
  template <class F>
  requires std::convertible_to<std::invoke_result_t<F &>, LazyList>
  static LazyList delay(F f) {
    return LazyList(Lazy<Step>([f = std::move(f)]() mutable -> Step {
      LazyList xs = f();
      return xs.step_.force();
    }));
  }
  // The elements that next() gives, one per call, until it gives nullopt.
  // next is called when a cell is first demanded, in order, never
  // concurrently, and not again after it has given nullopt.
  template <class G>
  requires std::convertible_to<std::invoke_result_t<G &>, std::optional<T>>
  static LazyList generate(G next) { return generateShared(std::make_shared<G>(std::move(next))); }
  // The elements of v, in order (cells made on demand).
  static LazyList fromVector(std::vector<T> v) {
    auto data = std::make_shared<const std::vector<T>>(std::move(v));
    return generate([data, i = std::size_t{0}]() mutable -> std::optional<T> {
      if (i == data->size())
        return std::nullopt;
      return (*data)[i++];
    });
  }

  LazyList(const LazyList &) = default;
  LazyList(LazyList &&) noexcept = default;
  LazyList &operator=(LazyList other) noexcept {
    std::swap(step_.s_, other.step_.s_); // the old cells go with other
    return *this;
  }
  ~LazyList() { release(); }

  // Forcing: these evaluate the first cell.
  bool empty() const { return !step_.force(); }
  // Precondition: not empty.
  const T &head() const { return step_.force()->head; }
  // Precondition: not empty.
  const LazyList &tail() const { return step_.force()->tail; }

  // True when the first cell has been computed (nothing is forced).
  bool isEvaluated() const noexcept { return step_.isEvaluated(); }

  // Input iteration; advancing forces the next cell.
  class const_iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T *;
    using reference = const T &;
    const_iterator() = default;
    explicit const_iterator(const LazyList &xs) : cur_(xs) { settle(); }
    reference operator*() const { return cur_->head(); }
    pointer operator->() const { return &cur_->head(); }
    const_iterator &operator++() {
      cur_ = cur_->tail();
      settle();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const const_iterator &a, const const_iterator &b) {
      return a.cur_.has_value() == b.cur_.has_value();
    }

  private:
    void settle() {
      if (cur_ && cur_->empty())
        cur_.reset();
    }
    std::optional<LazyList> cur_; // nullopt at the end
  };
  const_iterator begin() const { return const_iterator(*this); }
  const_iterator end() const { return const_iterator(); }

private:
  template <class G> static LazyList generateShared(std::shared_ptr<G> g) {
    return LazyList(Lazy<Step>([g]() -> Step {
      std::optional<T> x = (*g)();
      if (!x)
        return std::nullopt;
      return LazyCell<T>{std::move(*x), generateShared(g)};
    }));
  }

  // Unlinks the chain of evaluated cells that this handle alone owns, so
  // each is destroyed with an empty tail: a loop, not a recursion.
  void release() noexcept {
    auto next = std::move(step_.s_);
    while (next && next.use_count() == 1 && next->phase() == detail::LazyCore::Done &&
           next->value->has_value())
      next = std::move((*next->value)->tail.step_.s_);
  }

  template <class> friend class LazyList;
  Lazy<Step> step_;
};

// The first n elements of xs (lazily: nothing is forced until demanded).
template <class T> LazyList<T> take(std::size_t n, LazyList<T> xs) {
  return LazyList<T>::delay([n, xs = std::move(xs)]() -> LazyList<T> {
    if (n == 0 || xs.empty())
      return LazyList<T>();
    return LazyList<T>::cons(xs.head(), take(n - 1, xs.tail()));
  });
}

// Every element of xs, forcing the whole list (which must be finite).
template <class T> std::vector<T> toVector(const LazyList<T> &xs) {
  return std::vector<T>(xs.begin(), xs.end());
}

} // namespace Kiln
