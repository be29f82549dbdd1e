// The deep-evaluation operations, the bases the instance tables are built
// from, and the computation contexts that fmapNF runs over.
//
//   rnf(x)                  deep-evaluates x with its NFData instance
//   liftRnf<F>(r, x)        deep-evaluates x of type F a, calling r on each element
//   liftRnf2<P>(r1, r2, x)  the same for P a b, r1 on a parts, r2 on b parts
//   skelder(x, y)           deep-evaluates x, then evaluates y to its outermost
//                           constructor and returns it
//   applyNF(f, x)           ($!!) deep-evaluates x, then gives f(x)
//   fmapNF(f, c)            (<$!!>) binds c to: y = f(x), deep-evaluate y, pure y
//   force(x)                deep-evaluates x and gives back the same object
//   rwhnf(x)                evaluates x to its outermost constructor only
//   rnf1<F, A>()            the deep-evaluation function of F a: liftRnf<F> with A's rnf
//   rnf2<P, A, B>()         the same for P a b: liftRnf2<P> with A's and B's rnf
//
// Evaluating to the outermost constructor forces a Kiln::Lazy (and the first
// cell of a Kiln::LazyList); every other C++ value already is its outermost
// constructor, so it does nothing there.
//
// Instances. Write a table yourself:
//
//   template <> struct Control::Skelder::NFData<Point> {
//     static Kiln::Unit rnf(const Point& p) { Control::Skelder::rnf(p.x); return
//     Control::Skelder::rnf(p.y); }
//   };
//
// or take the generic default (Generic.hpp). An NFData1 table for a template
// Box comes with NFData for every Box<A>, which must do what liftRnf does with
// A's rnf: derive it from Via1<Con<Box>, A>.
#pragma once

#include <Control/Skelder/Con.hpp>
#include <Control/Skelder/Walk.hpp>

#include <Kiln/Lazy.hpp>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace Control::Skelder {

// ---------------------------------------------------------------------------
// Operations

template <HasNFData A> Unit rnf(const A &x) {
  return detail::walk<detail::RnfFn<A>>(x, nullptr);
}

template <class F, class R, class X>
requires HasNFData1<F> && AppliedTo<F, X> Unit liftRnf(const R &r, const X &x) {
  using K = detail::KindOf<R>;
  return detail::walk<detail::LiftFn<F, typename K::type>>(x, K::ctx(r));
}

template <class P, class R1, class R2, class X>
requires HasNFData2<P> Unit liftRnf2(const R1 &r1, const R2 &r2, const X &x) {
  using K1 = detail::KindOf<R1>;
  using K2 = detail::KindOf<R2>;
  detail::Walk w;
  detail::liftStep2<P, typename K1::type, typename K2::type>(w, x, K1::ctx(r1), K2::ctx(r2));
  w.run();
  return unit;
}

namespace detail {
template <class X> struct IsLazy : std::false_type {};
template <class T> struct IsLazy<Kiln::Lazy<T>> : std::true_type {};
template <class X> struct IsLazyList : std::false_type {};
template <class T> struct IsLazyList<Kiln::LazyList<T>> : std::true_type {};
} // namespace detail

// Evaluates x to its outermost constructor and nothing more.
template <class A> Unit rwhnf(const A &x) {
  if constexpr (detail::IsLazy<A>::value)
    (void)x.force();
  else if constexpr (detail::IsLazyList<A>::value)
    (void)x.empty();
  return unit;
}

template <HasNFData A, class B> B skelder(const A &x, B y) {
  rnf(x);
  rwhnf(y);
  return y;
}

template <HasNFData A, class Fn>
requires std::invocable<Fn &, const A &>
decltype(auto) applyNF(Fn &&f, const A &x) {
  rnf(x);
  return std::invoke(std::forward<Fn>(f), x);
}

// The same object, deep-evaluated; an rvalue is moved through, not copied.
template <HasNFData A> const A &force(const A &x) {
  rnf(x);
  return x;
}
template <class A>
requires(!std::is_lvalue_reference_v<A> && HasNFData<A>) A force(A &&x) {
  rnf(std::as_const(x));
  return std::move(x);
}

template <class F, HasNFData A>
requires HasNFData1<F> Function<detail::LiftFn<F, detail::RnfFn<A>>> rnf1() {
  return {};
}

// ---------------------------------------------------------------------------
// Bases of instance tables

// A table whose rnf runs the walk from the table's own step.
template <class T> struct Walked {
  static Unit rnf(const T &x) { return detail::walk<detail::RnfFn<T>>(x, nullptr); }
};

// Outermost constructor only, of a type whose values are already evaluated.
template <class T> struct Outermost {
  static constexpr bool inert() { return true; }
  static Unit rnf(const T &) noexcept { return unit; }
  static void step(detail::Walk &, const T &) noexcept {}
};

// An NFData1 table whose liftRnf runs the walk from the table's liftStep.
template <class F> struct Lifted1 {
  template <class A> using Whole = NFData<typename F::template Apply<A>>;
  template <class R, class X>
  requires AppliedTo<F, X>
  static Unit liftRnf(const R &r, const X &x) { return Control::Skelder::liftRnf<F>(r, x); }
};

// NFData1 of a type whose values are already evaluated: never calls r.
template <class F> struct Outermost1 : Lifted1<F> {
  template <class W, class X> static void liftStep(detail::Walk &, const X &, const void *) {}
};

// NFData of F a, doing what NFData1<F>'s liftRnf does with A's rnf.
template <class F, class A> struct Via1 : Walked<typename F::template Apply<A>> {
  static void step(detail::Walk &w, const typename F::template Apply<A> &x) {
    detail::LiftFn<F, detail::RnfFn<A>>::step(w, x, nullptr);
  }
};

// An NFData2 table whose liftRnf2 runs the walk from the table's liftStep2.
template <class P> struct Lifted2 {
  template <class A> using Whole = NFData1<PartialApply<P, A>>;
  template <class R1, class R2, class X>
  static Unit liftRnf2(const R1 &r1, const R2 &r2, const X &x) {
    return Control::Skelder::liftRnf2<P>(r1, r2, x);
  }
};

// NFData1 of P a, doing what NFData2<P>'s liftRnf2 does with A's rnf first.
template <class P, class A> struct Via2 : Lifted1<PartialApply<P, A>> {
  template <class W, class X> static void liftStep(detail::Walk &w, const X &x, const void *ctx) {
    detail::liftStep2<P, detail::RnfFn<A>, W>(w, x, nullptr, ctx);
  }
};

template <class P, HasNFData A, HasNFData B>
requires HasNFData2<P> Function<detail::Lift2Fn<P, detail::RnfFn<A>, detail::RnfFn<B>>> rnf2() {
  return {};
}

// ---------------------------------------------------------------------------
// Computation contexts for fmapNF

// Monad<M> gives, for the context tag M (see Con.hpp):
//   template <class A> static M::Apply<A> pure(A)
//   template <class A, class K> static M::Apply<B> bind(const M::Apply<A>&, K k)
//     with k: const A& -> M::Apply<B>
template <class M> struct Monad;

template <class M>
concept HasMonad = requires {
  typename Monad<M>::is_instance;
};

template <> struct Monad<Con<std::optional>> {
  using is_instance = void;
  template <class A> static std::optional<A> pure(A x) { return std::optional<A>(std::move(x)); }
  template <class A, class K>
  static auto bind(const std::optional<A> &c, K k) -> std::invoke_result_t<K &, const A &> {
    if (!c)
      return std::nullopt;
    return k(*c);
  }
};

// A thunk is bound lazily: the result is a thunk that, when forced, forces
// c and runs k on its value.
template <> struct Monad<Con<Kiln::Lazy>> {
  using is_instance = void;
  template <class A> static Kiln::Lazy<A> pure(A x) { return Kiln::Lazy<A>::ready(std::move(x)); }
  template <class A, class K>
  static auto bind(const Kiln::Lazy<A> &c, K k) -> std::invoke_result_t<K &, const A &> {
    using R = std::invoke_result_t<K &, const A &>;
    using B = typename R::value_type;
    return R([c, k = std::move(k)]() mutable -> B { return k(c.force()).force(); });
  }
};

template <template <class...> class M, class A, class Fn,
          class B = std::decay_t<std::invoke_result_t<Fn &, const A &>>>
requires HasMonad<Con<M>> && HasNFData<B>
auto fmapNF(Fn f, const M<A> &c) {
  using Ctx = Monad<Con<M>>;
  // pure is taken from the context once, before c is bound.
  auto pure = [](B y) { return Ctx::pure(std::move(y)); };
  return Ctx::bind(c, [f = std::move(f), pure](const A &x) mutable {
    B y = std::invoke(f, x);
    rnf(y);
    return pure(std::move(y));
  });
}

} // namespace Control::Skelder
