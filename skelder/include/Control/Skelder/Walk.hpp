// The interface tables and the walk that every deep evaluation runs on.
//
// NFData<T>, NFData1<F> and NFData2<P> are instance tables: class templates
// specialised per type (or per type-constructor tag, see Con.hpp); a missing
// specialisation is a missing instance. What a table holds:
//
//   NFData<T>    static Unit rnf(const T&)
//   NFData1<F>   template <class A> using Whole = NFData<F::Apply<A>>
//                template <class R, class X> static Unit liftRnf(const R& r, const X& x)
//   NFData2<P>   template <class A> using Whole = NFData1<PartialApply<P, A>>
//                template <class R1, class R2, class X>
//                static Unit liftRnf2(const R1&, const R2&, const X&)
//
// The project's own tables also give a step that the walk calls instead (see
// below); a table written by a caller needs only the entries above.
//
// The walk. Deep evaluation never recurses over the data: a Walk holds a
// worklist of pending tasks (an object, what to do with it, and the one
// caller's function that the task may call). A step evaluates its object to
// the outermost constructor and pushes the tasks for its components, last
// component first, so they run from the first to the last and before
// anything that was pending already. The walk pops tasks until none is left;
// an exception from a task ends the walk at once, leaving the remaining tasks
// undone. Stack depth therefore does not grow with the depth or the length
// of the data, only the worklist does.
//
// A step runs at once, instead of pushing them, the components that would
// run next anyway: those of its components that come first and are
// terminal (Terminal: they push nothing themselves), and the element that
// a list or vector step has just reached. Such direct calls chain only
// through types nested inside one another, which is bounded by the depth
// to which terminal types are looked into and by the program's types: a
// type that can contain itself is a caller's type (generic default or own
// rnf) or CallStack, and their steps push every component that is not
// terminal.
//
// What a task may do with its object is a "function kind" W, a type with
//   template <class X> static void step(Walk&, const X&, const void* ctx):
//   RnfFn<A>       deep-evaluate with A's instance (ctx unused)
//   UserFn<R>      call the caller's function *static_cast<const R*>(ctx)
//   LiftFn<F, W>   liftRnf of F with the element function W (same ctx)
//   Lift2Fn<P, W1, W2>  liftRnf2 of P with W1 and W2 (same ctx)
// Function<W> is the callable form of a kind, handed to tables written by a
// caller and returned by rnf1 and rnf2; the walk sees through it.
#pragma once

#include "skelder_export.h"

#include <Control/Skelder/Con.hpp>

#include <Kiln/Unit.hpp>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

namespace Control::Skelder {

using Kiln::Unit;
using Kiln::unit;

template <class T> struct NFData;
template <class F> struct NFData1;
template <class P> struct NFData2;

// T has an NFData instance.
template <class T>
concept HasNFData = requires(const T &x) {
  { NFData<T>::rnf(x) } -> std::same_as<Unit>;
};
// The whole-value entries: the table of F a, and of P a.
template <class F, class A> using Whole1 = typename NFData1<F>::template Whole<A>;
template <class P, class A> using Whole2 = typename NFData2<P>::template Whole<A>;
// F has an NFData1 instance (its whole-value entry names the tables).
template <class F>
concept HasNFData1 = requires {
  typename Whole1<F, Unit>;
};
template <class P>
concept HasNFData2 = requires {
  typename Whole2<P, Unit>;
};

// T's instance evaluates nothing in a value that exists: a kind-1 instance
// over a strict type, or a structure made only of such types. Deep
// evaluation skips such values without a task.
template <class T>
concept Inert = requires {
  requires NFData<T>::inert();
};
// T's instance never pushes a task: it evaluates in place, in order, and
// whatever it leads to is terminal too (a thunk of an inert type; a pair, a
// tuple, a record described generically, a vector or list of terminal
// parts). A table says so by
//   template <unsigned Depth> static constexpr bool terminalWithin()
// answering from its parts' detail::terminalWithin<Part, Depth>. Depth
// bounds how deep nested types are looked into: a type that contains itself
// (through a thunk) is then decided, as not terminal, instead of looked into
// without end, and direct calls nest no deeper than that.
namespace detail {
inline constexpr unsigned terminalDepth = 16;
template <class T, unsigned Depth> constexpr bool decideTerminal() {
  if constexpr (Inert<T>)
    return true;
  else if constexpr (Depth == 0)
    return false;
  else if constexpr (requires { NFData<T>::template terminalWithin<Depth - 1>(); })
    return NFData<T>::template terminalWithin<Depth - 1>();
  else
    return false;
}
// Decided once per type and depth.
template <class T, unsigned Depth>
inline constexpr bool terminalWithin = decideTerminal<T, Depth>();
} // namespace detail
template <class T>
concept Terminal = detail::terminalWithin<T, detail::terminalDepth>;

namespace detail {

class SKELDER_EXPORT Walk {
public:
  using Run = void (*)(Walk &, const void *obj, const void *ctx, std::uintptr_t aux);

  Walk() noexcept : tasks_(inline_) {}
  Walk(const Walk &) = delete;
  Walk &operator=(const Walk &) = delete;
  ~Walk() = default;

  void push(Run step, const void *obj, const void *ctx, std::uintptr_t aux = 0) {
    if (size_ == capacity_)
      grow();
    tasks_[size_++] = Task{step, obj, ctx, aux};
  }

  // Runs the pending tasks, newest first, until none is left.
  void run() {
    while (size_ != 0) {
      const Task t = tasks_[--size_];
      t.run(*this, t.obj, t.ctx, t.aux);
    }
  }

private:
  struct Task {
    Run run;
    const void *obj;
    const void *ctx;
    std::uintptr_t aux;
  };
  static constexpr std::size_t inlineCapacity = 16;

  void grow();

  Task inline_[inlineCapacity];
  Task *tasks_;
  std::size_t size_ = 0;
  std::size_t capacity_ = inlineCapacity;
  std::unique_ptr<Task[]> heap_;
};

template <class A> struct RnfFn;
template <class R> struct UserFn;
template <class F, class W> struct LiftFn;

// W does nothing at all (A's instance is inert).
template <class W> struct SkipsAll : std::false_type {};
template <class A> struct SkipsAll<RnfFn<A>> : std::bool_constant<Inert<A>> {};
// W's step never pushes a task: it may run at once wherever it would run
// next anyway, and a container of such elements is walked by a plain loop.
template <class W> struct IsTerminal : std::false_type {};
template <class A> struct IsTerminal<RnfFn<A>> : std::bool_constant<Terminal<A>> {};
template <class R> struct IsTerminal<UserFn<R>> : std::true_type {};

template <class W, class X>
void runStep(Walk &w, const void *obj, const void *ctx, std::uintptr_t) {
  W::step(w, *static_cast<const X *>(obj), ctx);
}

// Arranges for W to run on x before everything pending.
template <class W, class X> void schedule(Walk &w, const X &x, const void *ctx) {
  if constexpr (!SkipsAll<W>::value)
    w.push(&runStep<W, X>, &x, ctx);
}
// The same, for the component that a step schedules last (so it runs next).
template <class W, class X> void scheduleNext(Walk &w, const X &x, const void *ctx) {
  if constexpr (IsTerminal<W>::value)
    W::step(w, x, ctx);
  else
    schedule<W>(w, x, ctx);
}

// Runs W on x and everything it leads to, then returns.
template <class W, class X> Unit walk(const X &x, const void *ctx) {
  if constexpr (!SkipsAll<W>::value) {
    Walk w;
    W::step(w, x, ctx);
    w.run();
  }
  return unit;
}

template <class A> struct RnfFn {
  template <class X> static void step(Walk &w, const X &x, const void *) {
    static_assert(std::is_same_v<X, A>);
    if constexpr (requires { NFData<A>::step(w, x); })
      NFData<A>::step(w, x);
    else
      (void)NFData<A>::rnf(x);
  }
};

template <class R> struct UserFn {
  template <class X> static void step(Walk &, const X &x, const void *ctx) {
    (void)std::invoke(*static_cast<const R *>(ctx), x);
  }
};

} // namespace detail

// The callable form of a function kind W: deep-evaluates its argument as W
// says, in a walk of its own. Copies refer to the same caller's function.
template <class W> struct Function {
  const void *ctx = nullptr;
  template <class X> Unit operator()(const X &x) const { return detail::walk<W>(x, ctx); }
};

// The deep-evaluation function of A's instance, as a value.
template <class A> struct RnfFunction {
  Unit operator()(const A &x) const { return detail::walk<detail::RnfFn<A>>(x, nullptr); }
};
template <class A> inline constexpr RnfFunction<A> rnfOf{};

namespace detail {

// The function kind and context of a function handed to the walk.
template <class R> struct KindOf {
  using type = UserFn<R>;
  static const void *ctx(const R &r) { return &r; }
};
template <class W> struct KindOf<Function<W>> {
  using type = W;
  static const void *ctx(const Function<W> &f) { return f.ctx; }
};
template <class A> struct KindOf<RnfFunction<A>> {
  using type = RnfFn<A>;
  static const void *ctx(const RnfFunction<A> &) { return nullptr; }
};

template <class F, class W> struct LiftFn {
  template <class X> static void step(Walk &w, const X &x, const void *ctx) {
    if constexpr (requires { NFData1<F>::template liftStep<W>(w, x, ctx); })
      NFData1<F>::template liftStep<W>(w, x, ctx);
    else
      (void)NFData1<F>::liftRnf(Function<W>{ctx}, x);
  }
};

// liftRnf2 of P with the kinds W1 and W2, each with its own context.
template <class P, class W1, class W2, class X>
void liftStep2(Walk &w, const X &x, const void *ctx1, const void *ctx2) {
  if constexpr (requires { NFData2<P>::template liftStep2<W1, W2>(w, x, ctx1, ctx2); })
    NFData2<P>::template liftStep2<W1, W2>(w, x, ctx1, ctx2);
  else
    (void)NFData2<P>::liftRnf2(Function<W1>{ctx1}, Function<W2>{ctx2}, x);
}

// liftRnf2 of P with W1 and W2 sharing one context.
template <class P, class W1, class W2> struct Lift2Fn {
  template <class X> static void step(Walk &w, const X &x, const void *ctx) {
    liftStep2<P, W1, W2>(w, x, ctx, ctx);
  }
};

} // namespace detail

} // namespace Control::Skelder
