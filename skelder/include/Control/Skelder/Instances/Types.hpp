// Instances for the types of Types.hpp.
#pragma once

#include "skelder_export.h"

#include <Control/Skelder/Class.hpp>
#include <Control/Skelder/Con.hpp>
#include <Control/Skelder/Instances/Parts.hpp>
#include <Control/Skelder/Instances/Std.hpp>
#include <Control/Skelder/Types.hpp>
#include <Control/Skelder/Walk.hpp>

#include <cstdlib>

namespace Control::Skelder {

// ---------------------------------------------------------------------------
// Outermost constructor only

template <> struct NFData<All> : Outermost<All> {};
template <> struct NFData<Any> : Outermost<Any> {};
template <class A> struct NFData<Proxy<A>> : Outermost<Proxy<A>> {};
template <> struct NFData1<Con<Proxy>> : Outermost1<Con<Proxy>> {};

// No value of Void exists, so this cannot be reached: evaluating a Void
// ends only by the failure of what was to give it (a failing Kiln::Lazy).
template <> struct NFData<Void> {
  [[noreturn]] static Unit rnf(const Void &) { std::abort(); }
};

// ---------------------------------------------------------------------------
// Wrappers of one value (pass-through) and of one optional value

namespace detail {
// Wrapper<T>: unwrap(x) gives what T<A> wraps; Through<W> evaluates it when
// the parameter's function is W.
template <template <class> class T> struct Wrapper;
template <template <class> class T> inline constexpr bool isWrapper = false;
template <class W> using Direct = W;
template <class W> using ThroughOptional = LiftFn<Con<std::optional>, W>;
#define SKELDER_DETAIL_WRAPPER(T, field, through)                                                  \
  template <> struct Wrapper<T> {                                                                  \
    template <class A> static const auto &unwrap(const T<A> &x) { return x.field; }                \
    template <class W> using Through = through<W>;                                                 \
  };                                                                                               \
  template <> inline constexpr bool isWrapper<T> = true;
SKELDER_DETAIL_WRAPPER(Identity, runIdentity, Direct)
SKELDER_DETAIL_WRAPPER(Down, getDown, Direct)
SKELDER_DETAIL_WRAPPER(Dual, getDual, Direct)
SKELDER_DETAIL_WRAPPER(Sum, getSum, Direct)
SKELDER_DETAIL_WRAPPER(Product, getProduct, Direct)
SKELDER_DETAIL_WRAPPER(Min, getMin, Direct)
SKELDER_DETAIL_WRAPPER(Max, getMax, Direct)
SKELDER_DETAIL_WRAPPER(First, getFirst, Direct)
SKELDER_DETAIL_WRAPPER(Last, getLast, Direct)
SKELDER_DETAIL_WRAPPER(WrappedMonoid, unwrapMonoid, Direct)
SKELDER_DETAIL_WRAPPER(OptionalFirst, getFirst, ThroughOptional)
SKELDER_DETAIL_WRAPPER(OptionalLast, getLast, ThroughOptional)
#undef SKELDER_DETAIL_WRAPPER

template <template <class> class T>
concept IsWrapper = isWrapper<T>;
} // namespace detail

template <template <class> class T>
requires detail::IsWrapper<T>
struct NFData1<Con<T>> : Lifted1<Con<T>> {
  template <class W, class A>
  static void liftStep(detail::Walk &w, const T<A> &x, const void *ctx) {
    using Through = typename detail::Wrapper<T>::template Through<W>;
    detail::scheduleNext<Through>(w, detail::Wrapper<T>::unwrap(x), ctx);
  }
};
template <template <class> class T, HasNFData A>
requires detail::IsWrapper<T>
struct NFData<T<A>> : Via1<Con<T>, A> {
  static constexpr bool inert() { return Inert<A>; }
};

// Const: the wrapped value with its own instance; the phantom B needs nothing.
template <HasNFData A, class B> struct NFData<Const<A, B>> : Walked<Const<A, B>> {
  static constexpr bool inert() { return Inert<A>; }
  static void step(detail::Walk &w, const Const<A, B> &x) {
    detail::scheduleNext<detail::RnfFn<A>>(w, x.getConst, nullptr);
  }
};
template <HasNFData A> struct NFData1<Con<Const, A>> : Via2<Con<Const>, A> {};
template <> struct NFData2<Con<Const>> : Lifted2<Con<Const>> {
  template <class W1, class W2, class A, class B>
  static void liftStep2(detail::Walk &w, const Const<A, B> &x, const void *c1, const void *) {
    detail::scheduleNext<W1>(w, x.getConst, c1);
  }
};

// Compose: the wrapped F (G A) with that type's own instance; under NFData1,
// liftRnf of F given liftRnf of G given r.
template <class F, class G, class A>
requires HasNFData<typename Compose<F, G, A>::Inner>
struct NFData<Compose<F, G, A>> : Walked<Compose<F, G, A>> {
  static constexpr bool inert() { return Inert<typename Compose<F, G, A>::Inner>; }
  static void step(detail::Walk &w, const Compose<F, G, A> &x) {
    detail::scheduleNext<detail::RnfFn<typename Compose<F, G, A>::Inner>>(w, x.getCompose, nullptr);
  }
};
template <class F, class G>
requires HasNFData1<F> && HasNFData1<G>
struct NFData1<Con<Compose, F, G>> : Lifted1<Con<Compose, F, G>> {
  template <class W, class A>
  static void liftStep(detail::Walk &w, const Compose<F, G, A> &x, const void *ctx) {
    detail::scheduleNext<detail::LiftFn<F, detail::LiftFn<G, W>>>(w, x.getCompose, ctx);
  }
};

// ---------------------------------------------------------------------------
// Structures

template <> struct NFData1<Con<ZipList>> : Lifted1<Con<ZipList>> {
  template <class W, class A>
  static void liftStep(detail::Walk &w, const ZipList<A> &x, const void *ctx) {
    NFData1<Con<Kiln::LazyList>>::liftStep<W>(w, x.getZipList, ctx);
  }
};
template <HasNFData A> struct NFData<ZipList<A>> : Via1<Con<ZipList>, A> {};

// The first element, then the others as a list.
template <> struct NFData1<Con<NonEmpty>> : Lifted1<Con<NonEmpty>> {
  template <class W, class A>
  static void liftStep(detail::Walk &w, const NonEmpty<A> &x, const void *ctx) {
    detail::schedule<detail::LiftFn<Con<Kiln::List>, W>>(w, x.tail, ctx);
    detail::scheduleNext<W>(w, x.head, ctx);
  }
};
template <HasNFData A> struct NFData<NonEmpty<A>> : Via1<Con<NonEmpty>, A> {};

// The key, then the value.
template <HasNFData A, HasNFData B> struct NFData<Arg<A, B>> : Walked<Arg<A, B>> {
  static constexpr bool inert() { return Inert<A> && Inert<B>; }
  static void step(detail::Walk &w, const Arg<A, B> &x) {
    detail::inOrder(w, x.argKey, x.argValue);
  }
};
template <HasNFData A> struct NFData1<Con<Arg, A>> : Via2<Con<Arg>, A> {};
template <> struct NFData2<Con<Arg>> : Lifted2<Con<Arg>> {
  template <class W1, class W2, class A, class B>
  static void liftStep2(detail::Walk &w, const Arg<A, B> &x, const void *c1, const void *c2) {
    detail::schedule<W2>(w, x.argValue, c2);
    detail::scheduleNext<W1>(w, x.argKey, c1);
  }
};

// The numerator, then the denominator.
template <> struct NFData1<Con<Ratio>> : Lifted1<Con<Ratio>> {
  template <class W, class A>
  static void liftStep(detail::Walk &w, const Ratio<A> &x, const void *ctx) {
    detail::schedule<W>(w, x.denominator, ctx);
    detail::scheduleNext<W>(w, x.numerator, ctx);
  }
};
template <HasNFData A> struct NFData<Ratio<A>> : Via1<Con<Ratio>, A> {
  static constexpr bool inert() { return Inert<A>; }
};

// The lower bound, the upper bound, then the stored elements by position.
template <> struct NFData2<Con<Array>> : Lifted2<Con<Array>> {
  template <class W1, class W2, class I, class E>
  static void liftStep2(detail::Walk &w, const Array<I, E> &x, const void *c1, const void *c2) {
    detail::schedule<detail::LiftFn<Con<std::vector>, W2>>(w, x.elements, c2);
    detail::schedule<W1>(w, x.upperBound, c1);
    detail::scheduleNext<W1>(w, x.lowerBound, c1);
  }
};
template <HasNFData I> struct NFData1<Con<Array, I>> : Via2<Con<Array>, I> {};
template <HasNFData I, HasNFData E> struct NFData<Array<I, E>> : Via1<Con<Array, I>, E> {};

// Functor sum and product: the present side, or both sides in order, with
// the instances of F A and G A.
template <class F, class G, class A>
requires HasNFData<typename F::template Apply<A>> && HasNFData<typename G::template Apply<A>>
struct NFData<FunctorSum<F, G, A>> : Walked<FunctorSum<F, G, A>> {
  static void step(detail::Walk &w, const FunctorSum<F, G, A> &x) {
    detail::variantPart(w, x.alternative, detail::OwnAll{});
  }
};
template <class F, class G>
requires HasNFData1<F> && HasNFData1<G>
struct NFData1<Con<FunctorSum, F, G>> : Lifted1<Con<FunctorSum, F, G>> {
  template <class W, class A>
  static void liftStep(detail::Walk &w, const FunctorSum<F, G, A> &x, const void *ctx) {
    if (x.alternative.index() == 0)
      detail::scheduleNext<detail::LiftFn<F, W>>(w, *std::get_if<0>(&x.alternative), ctx);
    else
      detail::scheduleNext<detail::LiftFn<G, W>>(w, std::get<1>(x.alternative), ctx);
  }
};
template <class F, class G, class A>
requires HasNFData<typename F::template Apply<A>> && HasNFData<typename G::template Apply<A>>
struct NFData<FunctorProduct<F, G, A>> : Walked<FunctorProduct<F, G, A>> {
  static void step(detail::Walk &w, const FunctorProduct<F, G, A> &x) {
    detail::inOrder(w, x.first, x.second);
  }
};
template <class F, class G>
requires HasNFData1<F> && HasNFData1<G>
struct NFData1<Con<FunctorProduct, F, G>> : Lifted1<Con<FunctorProduct, F, G>> {
  template <class W, class A>
  static void liftStep(detail::Walk &w, const FunctorProduct<F, G, A> &x, const void *ctx) {
    detail::schedule<detail::LiftFn<G, W>>(w, x.second, ctx);
    detail::scheduleNext<detail::LiftFn<F, W>>(w, x.first, ctx);
  }
};

// ExitCode: the failure form's code. Version: the numbers, then the tags.
// SrcLoc: the four positions, then the package, module and file names.
// CallStack: entry by entry, each entry's function name, then its location,
// then the rest; a frozen stack continues with the stack it holds.
template <> struct NFData<ExitCode> : Walked<ExitCode> {
  SKELDER_EXPORT static void step(detail::Walk &w, const ExitCode &x);
};
template <> struct NFData<Version> : Walked<Version> {
  SKELDER_EXPORT static void step(detail::Walk &w, const Version &x);
};
template <> struct NFData<SrcLoc> : Walked<SrcLoc> {
  SKELDER_EXPORT static void step(detail::Walk &w, const SrcLoc &x);
};
template <> struct NFData<CallStack> : Walked<CallStack> {
  SKELDER_EXPORT static void step(detail::Walk &w, const CallStack &x);
};

} // namespace Control::Skelder
