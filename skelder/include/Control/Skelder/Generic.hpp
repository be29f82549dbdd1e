// The generic default: deep evaluation derived from a description of a
// type's constructors and fields.
//
// A type describes itself once, by a specialisation of Generic<T> (arity
// zero) or Generic1<F> (arity one, F a constructor tag), whose from / from1
// gives the type's generic representation: a value of the shapes below that
// refers to the fields of the described value (nothing is copied but
// machine values). The macros write the common cases:
//
//   struct Node { Kiln::Lazy<int> key; std::vector<Node> children; };
//   SKELDER_GENERIC(Node, key, children);           // one constructor, its fields
//   struct Leaf {};
//   SKELDER_GENERIC(Leaf);                          // a constructor without fields
//   struct Tree { std::variant<Leaf, Node> alt; };
//   SKELDER_GENERIC_SUM(Tree, alt);                 // constructors: the alternatives
//   template <> struct Control::Skelder::NFData<Tree> : Control::Skelder::NFDataGeneric<Tree> {};
//
// (The macros stand at global scope; each alternative has its own
// description.) At arity one the description says which field is the
// parameter, which are fixed, and which apply a constructor to the parameter:
//
//   template <class A> struct Tagged { A value; Kiln::Lazy<int> tag; Kiln::Lazy<std::optional<A>>
//   more; }; template <> struct Control::Skelder::Generic1<Control::Skelder::Con<Tagged>> {
//     template <class A> static auto from1(const Tagged<A>& t) {
//       using namespace Control::Skelder;
//       return datatype(constructor(param(t.value), fixed(t.tag),
//                                   composed<Con<Kiln::Lazy>, Con<std::optional>>(t.more)));
//     }
//   };
//   template <> struct Control::Skelder::NFData1<Control::Skelder::Con<Tagged>>
//       : Control::Skelder::NFData1Generic<Control::Skelder::Con<Tagged>> {};
//   template <class A> struct Control::Skelder::NFData<Tagged<A>>
//       : Control::Skelder::Via1<Control::Skelder::Con<Tagged>, A> {};
//
// Shapes (with the representation operator each stands for):
//   V1                   a type without constructors (has no values)
//   U1                   a constructor without fields
//   M1<Meta, S>          meta-information (DataMeta, ConsMeta, SelMeta) around S
//   Times<L, R>          :*: product of two shapes
//   Plus<L, R>           :+: sum of two shapes, one of them present
//   K1<C>                a field of the fixed type C
//   URec<T>              a machine value (number, enumeration, pointer), held by value
//   Par1<A>              the parameter itself (arity one)
//   Rec1<G, A>           G applied to the parameter (arity one)
//   Comp1<F, Inner, A>   :.: F applied to the inner shape (Rec1Of<G> or Comp1Of<G, Inner>)
//
// GNFData<Arity, Shape>::grnf(args, rep) evaluates a representation value:
// args is RnfArgs0 (the constant rnfArgs0) at arity Zero, RnfArgs1{r} at
// arity One, where r is the parameter's deep-evaluation function. The shapes
// are walked when the described value's turn comes; the fields are
// evaluated from the first to the last, those that come first and are
// terminal at once and the others as tasks of their own, so a record whose
// fields are all terminal (thunks of numbers, strings, ...) is terminal too
// and takes no task. The representation is resolved while the program
// compiles, so the default has no shared parts to compute at run time.
#pragma once

#include <Control/Skelder/Class.hpp>
#include <Control/Skelder/Con.hpp>
#include <Control/Skelder/Walk.hpp>

#include <cstddef>
#include <cstdlib>
#include <type_traits>
#include <utility>
#include <variant>

namespace Control::Skelder {

// Markers of the two arities (no values).
struct Zero {
  Zero() = delete;
};
struct One {
  One() = delete;
};

struct RnfArgs0 {};
inline constexpr RnfArgs0 rnfArgs0{};
template <class R> struct RnfArgs1 { R function; };

namespace detail {
template <class Arity, class R> struct RnfArgsOf;
template <class R> struct RnfArgsOf<Zero, R> { using type = RnfArgs0; };
template <class R> struct RnfArgsOf<One, R> { using type = RnfArgs1<R>; };
template <class Args> struct ArityOf;
template <> struct ArityOf<RnfArgs0> { using type = Zero; };
template <class R> struct ArityOf<RnfArgs1<R>> { using type = One; };
} // namespace detail

template <class Arity, class R = void> using RnfArgs = typename detail::RnfArgsOf<Arity, R>::type;

// ---------------------------------------------------------------------------
// Shapes

struct V1 {
  V1() = delete;
};
struct U1 {};
struct DataMeta {};
struct ConsMeta {};
struct SelMeta {};
template <class Meta, class S> struct M1 { S unM1; };
template <class C> struct K1 { const C *unK1; };
template <class T> struct URec { T uRec; };
template <class A> struct Par1 { const A *unPar1; };
template <class G, class A> struct Rec1 { const typename G::template Apply<A> *unRec1; };
template <class L, class R> struct Times {
  L left;
  R right;
};
template <class L, class R> struct Plus {
  std::variant<L, R> alternative; // index 0: the left alternative
};

template <class G> struct Rec1Of {
  template <class A> using Field = typename G::template Apply<A>;
  template <class X> using ParamOf = ElementOf<G, X>;
};
template <class F, class Inner> struct Comp1Of {
  template <class A> using Field = typename F::template Apply<typename Inner::template Field<A>>;
  template <class X> using ParamOf = typename Inner::template ParamOf<ElementOf<F, X>>;
};
template <class F, class Inner, class A> struct Comp1 {
  const typename F::template Apply<typename Inner::template Field<A>> *unComp1;
};

// ---------------------------------------------------------------------------
// GNFData: one table per shape and arity. W is the parameter's function
// kind (arity One; void at arity Zero). Each gives
//   inert()                   nothing to evaluate in any value of the shape
//   terminalWithin<W, D>()    every part is terminal (looked into to depth D)
//   pushAll<W>(w, s, ctx)     pushes the tasks of the parts, so that they run
//                             from the first to the last
//   runAll<W>(w, s, ctx)      runs the parts at once, in order (terminal only)
//   pushAfterLead, runLead    the same split in two: the terminal parts that
//                             come first run at once, the others are pushed
// and, from GrnfEntry, pushParts<W>(w, s, ctx): pushAfterLead, then runLead,
// which arranges for the parts to run from the first to the last before
// anything pending, taking no task for a value whose parts are terminal.

template <class Arity, class Shape> struct GNFData;

template <class Args, class Shape> Unit grnf(const Args &args, const Shape &s) {
  using Arity = typename detail::ArityOf<Args>::type;
  detail::Walk w;
  if constexpr (std::is_same_v<Arity, Zero>) {
    GNFData<Zero, Shape>::template pushParts<void>(w, s, nullptr);
  } else {
    using K = detail::KindOf<std::remove_cvref_t<decltype(args.function)>>;
    GNFData<One, Shape>::template pushParts<typename K::type>(w, s, K::ctx(args.function));
  }
  w.run();
  return unit;
}

template <class Arity, class Shape> struct GrnfEntry {
  template <class Args>
  requires std::is_same_v<typename detail::ArityOf<Args>::type, Arity>
  static Unit grnf(const Args &args, const Shape &s) { return Control::Skelder::grnf(args, s); }

  template <class W> static void pushParts(detail::Walk &w, const Shape &s, const void *ctx) {
    GNFData<Arity, Shape>::template pushAfterLead<W>(w, s, ctx);
    GNFData<Arity, Shape>::template runLead<W>(w, s, ctx);
  }
};

namespace detail {
template <class Arity, class Shape, class W>
inline constexpr bool
    terminalShape = GNFData<Arity, Shape>::template terminalWithin<W, terminalDepth>();
} // namespace detail

// A shape that is one part (or none): it leads with itself when terminal.
template <class Arity, class Shape> struct OnePart : GrnfEntry<Arity, Shape> {
  template <class W> static void runLead(detail::Walk &w, const Shape &s, const void *ctx) {
    if constexpr (detail::terminalShape<Arity, Shape, W>)
      GNFData<Arity, Shape>::template runAll<W>(w, s, ctx);
  }
  template <class W> static void pushAfterLead(detail::Walk &w, const Shape &s, const void *ctx) {
    if constexpr (!detail::terminalShape<Arity, Shape, W>)
      GNFData<Arity, Shape>::template pushAll<W>(w, s, ctx);
  }
};

// A shape with nothing to evaluate.
template <class Arity, class Shape> struct NoParts : OnePart<Arity, Shape> {
  static constexpr bool inert() { return true; }
  template <class W, unsigned D> static constexpr bool terminalWithin() { return true; }
  template <class W> static void runAll(detail::Walk &, const Shape &, const void *) {}
  template <class W> static void pushAll(detail::Walk &, const Shape &, const void *) {}
};

// No value of V1 exists, so its parts are never reached.
template <class Arity> struct GNFData<Arity, V1> : NoParts<Arity, V1> {};
template <class Arity> struct GNFData<Arity, U1> : NoParts<Arity, U1> {};
template <class Arity, class T> struct GNFData<Arity, URec<T>> : NoParts<Arity, URec<T>> {};

template <class Arity, class Meta, class S>
struct GNFData<Arity, M1<Meta, S>> : GrnfEntry<Arity, M1<Meta, S>> {
  using Inner = GNFData<Arity, S>;
  static constexpr bool inert() { return Inner::inert(); }
  template <class W, unsigned D> static constexpr bool terminalWithin() {
    return Inner::template terminalWithin<W, D>();
  }
  template <class W> static void runAll(detail::Walk &w, const M1<Meta, S> &s, const void *ctx) {
    Inner::template runAll<W>(w, s.unM1, ctx);
  }
  template <class W> static void pushAll(detail::Walk &w, const M1<Meta, S> &s, const void *ctx) {
    Inner::template pushAll<W>(w, s.unM1, ctx);
  }
  template <class W> static void runLead(detail::Walk &w, const M1<Meta, S> &s, const void *ctx) {
    Inner::template runLead<W>(w, s.unM1, ctx);
  }
  template <class W>
  static void pushAfterLead(detail::Walk &w, const M1<Meta, S> &s, const void *ctx) {
    Inner::template pushAfterLead<W>(w, s.unM1, ctx);
  }
};

template <class Arity, class L, class R>
struct GNFData<Arity, Times<L, R>> : GrnfEntry<Arity, Times<L, R>> {
  using Left = GNFData<Arity, L>;
  using Right = GNFData<Arity, R>;
  static constexpr bool inert() { return Left::inert() && Right::inert(); }
  template <class W, unsigned D> static constexpr bool terminalWithin() {
    return Left::template terminalWithin<W, D>() && Right::template terminalWithin<W, D>();
  }
  template <class W> static void runAll(detail::Walk &w, const Times<L, R> &s, const void *ctx) {
    Left::template runAll<W>(w, s.left, ctx);
    Right::template runAll<W>(w, s.right, ctx);
  }
  template <class W> static void pushAll(detail::Walk &w, const Times<L, R> &s, const void *ctx) {
    Right::template pushAll<W>(w, s.right, ctx);
    Left::template pushAll<W>(w, s.left, ctx);
  }
  // When the left part is terminal, the lead goes on into the right part.
  template <class W> static void runLead(detail::Walk &w, const Times<L, R> &s, const void *ctx) {
    if constexpr (detail::terminalShape<Arity, L, W>) {
      Left::template runAll<W>(w, s.left, ctx);
      Right::template runLead<W>(w, s.right, ctx);
    } else {
      Left::template runLead<W>(w, s.left, ctx);
    }
  }
  template <class W>
  static void pushAfterLead(detail::Walk &w, const Times<L, R> &s, const void *ctx) {
    if constexpr (detail::terminalShape<Arity, L, W>) {
      Right::template pushAfterLead<W>(w, s.right, ctx);
    } else {
      Right::template pushAll<W>(w, s.right, ctx);
      Left::template pushAfterLead<W>(w, s.left, ctx);
    }
  }
};

// The present alternative's parts.
template <class Arity, class L, class R>
struct GNFData<Arity, Plus<L, R>> : GrnfEntry<Arity, Plus<L, R>> {
  static constexpr bool inert() { return GNFData<Arity, L>::inert() && GNFData<Arity, R>::inert(); }
  template <class W, unsigned D> static constexpr bool terminalWithin() {
    return GNFData<Arity, L>::template terminalWithin<W, D>() &&
           GNFData<Arity, R>::template terminalWithin<W, D>();
  }
  template <class W> static void runAll(detail::Walk &w, const Plus<L, R> &s, const void *ctx) {
    present(s, [&](auto t, const auto &alt) { t.template runAll<W>(w, alt, ctx); });
  }
  template <class W> static void pushAll(detail::Walk &w, const Plus<L, R> &s, const void *ctx) {
    present(s, [&](auto t, const auto &alt) { t.template pushAll<W>(w, alt, ctx); });
  }
  template <class W> static void runLead(detail::Walk &w, const Plus<L, R> &s, const void *ctx) {
    present(s, [&](auto t, const auto &alt) { t.template runLead<W>(w, alt, ctx); });
  }
  template <class W>
  static void pushAfterLead(detail::Walk &w, const Plus<L, R> &s, const void *ctx) {
    present(s, [&](auto t, const auto &alt) { t.template pushAfterLead<W>(w, alt, ctx); });
  }

private:
  // f(the alternative's table, the alternative).
  template <class F> static void present(const Plus<L, R> &s, F f) {
    if (s.alternative.index() == 0)
      f(GNFData<Arity, L>{}, *std::get_if<0>(&s.alternative));
    else
      f(GNFData<Arity, R>{}, std::get<1>(s.alternative));
  }
};

template <class Arity, class C> struct GNFData<Arity, K1<C>> : OnePart<Arity, K1<C>> {
  static constexpr bool inert() { return Inert<C>; }
  template <class W, unsigned D> static constexpr bool terminalWithin() {
    return detail::terminalWithin<C, D>;
  }
  template <class W> static void runAll(detail::Walk &w, const K1<C> &s, const void *) {
    detail::RnfFn<C>::step(w, *s.unK1, nullptr);
  }
  template <class W> static void pushAll(detail::Walk &w, const K1<C> &s, const void *) {
    detail::schedule<detail::RnfFn<C>>(w, *s.unK1, nullptr);
  }
};

template <class A> struct GNFData<One, Par1<A>> : OnePart<One, Par1<A>> {
  static constexpr bool inert() { return false; }
  template <class W, unsigned D> static constexpr bool terminalWithin() {
    return detail::IsTerminal<W>::value;
  }
  template <class W> static void runAll(detail::Walk &w, const Par1<A> &s, const void *ctx) {
    W::step(w, *s.unPar1, ctx);
  }
  template <class W> static void pushAll(detail::Walk &w, const Par1<A> &s, const void *ctx) {
    detail::schedule<W>(w, *s.unPar1, ctx);
  }
};

template <class G, class A> struct GNFData<One, Rec1<G, A>> : OnePart<One, Rec1<G, A>> {
  static constexpr bool inert() { return false; }
  template <class W, unsigned D> static constexpr bool terminalWithin() { return false; }
  template <class W> static void pushAll(detail::Walk &w, const Rec1<G, A> &s, const void *ctx) {
    detail::schedule<detail::LiftFn<G, W>>(w, *s.unRec1, ctx);
  }
};

namespace detail {
// grnf of an inner shape of a composition, as an element function.
template <class Inner, class W> struct GrnfFn;
template <class G, class W> struct GrnfFn<Rec1Of<G>, W> {
  template <class X> static void step(Walk &w, const X &x, const void *ctx) {
    using Sh = Rec1<G, Control::Skelder::ElementOf<G, X>>;
    const Sh s{&x};
    GNFData<One, Sh>::template pushParts<W>(w, s, ctx);
  }
};
template <class F, class Inner, class W> struct GrnfFn<Comp1Of<F, Inner>, W> {
  template <class X> static void step(Walk &w, const X &x, const void *ctx) {
    using S = Comp1<F, Inner, typename Comp1Of<F, Inner>::template ParamOf<X>>;
    const S s{&x};
    GNFData<One, S>::template pushParts<W>(w, s, ctx);
  }
};
} // namespace detail

template <class F, class Inner, class A>
struct GNFData<One, Comp1<F, Inner, A>> : OnePart<One, Comp1<F, Inner, A>> {
  static constexpr bool inert() { return false; }
  template <class W, unsigned D> static constexpr bool terminalWithin() { return false; }
  template <class W>
  static void pushAll(detail::Walk &w, const Comp1<F, Inner, A> &s, const void *ctx) {
    detail::schedule<detail::LiftFn<F, detail::GrnfFn<Inner, W>>>(w, *s.unComp1, ctx);
  }
};

// ---------------------------------------------------------------------------
// Descriptions

template <class T> struct Generic;  // static auto from(const T&)
template <class F> struct Generic1; // template <class A> static auto from1(const F::Apply<A>&)

template <class T>
concept HasGeneric = requires(const T &x) {
  Generic<T>::from(x);
};

// A field of a fixed type.
template <class X> auto field(const X &x) {
  if constexpr (std::is_arithmetic_v<X> || std::is_enum_v<X> || std::is_pointer_v<X>)
    return M1<SelMeta, URec<X>>{URec<X>{x}};
  else
    return M1<SelMeta, K1<X>>{K1<X>{&x}};
}
// At arity one: a field that does not involve the parameter.
template <class X> auto fixed(const X &x) {
  return field(x);
}
// At arity one: the parameter itself.
template <class X> M1<SelMeta, Par1<X>> param(const X &x) {
  return {Par1<X>{&x}};
}
// At arity one: G applied to the parameter.
template <class G, class X>
requires AppliedTo<G, X> M1<SelMeta, Rec1<G, ElementOf<G, X>>> rec(const X &x) {
  return {Rec1<G, ElementOf<G, X>>{&x}};
}

namespace detail {
template <class G, class... Hs> struct InnerOf { using type = Rec1Of<G>; };
template <class G, class H, class... Hs> struct InnerOf<G, H, Hs...> {
  using type = Comp1Of<G, typename InnerOf<H, Hs...>::type>;
};

template <class X> X product(X x) {
  return x;
}
template <class X, class Y, class... Z> auto product(X x, Y y, Z... z) {
  using R = decltype(product(std::move(y), std::move(z)...));
  return Times<X, R>{std::move(x), product(std::move(y), std::move(z)...)};
}

template <std::size_t I, class... Ts, class Fn>
auto sumFrom(const std::variant<Ts...> &v, const Fn &f) {
  if constexpr (I + 1 == sizeof...(Ts)) {
    return f(std::get<I>(v));
  } else {
    using L = decltype(f(std::get<I>(v)));
    using R = decltype(sumFrom<I + 1>(v, f));
    if (v.index() == I)
      return Plus<L, R>{std::variant<L, R>(std::in_place_index<0>, f(*std::get_if<I>(&v)))};
    return Plus<L, R>{std::variant<L, R>(std::in_place_index<1>, sumFrom<I + 1>(v, f))};
  }
}
} // namespace detail

// At arity one: F applied to G applied (to H applied ...) to the parameter.
template <class F, class G, class... Hs, class X> auto composed(const X &x) {
  using Inner = typename detail::InnerOf<G, Hs...>::type;
  using A = typename Inner::template ParamOf<ElementOf<F, X>>;
  return M1<SelMeta, Comp1<F, Inner, A>>{Comp1<F, Inner, A>{&x}};
}

// A constructor with the given fields (none: U1; several: a product).
inline M1<ConsMeta, U1> constructor() {
  return {};
}
template <class X, class... Xs> auto constructor(X x, Xs... xs) {
  using P = decltype(detail::product(std::move(x), std::move(xs)...));
  return M1<ConsMeta, P>{detail::product(std::move(x), std::move(xs)...)};
}

template <class C> M1<DataMeta, C> datatype(C c) {
  return {std::move(c)};
}

// The constructors of a sum type: the alternatives of a variant, each
// described by f (a function from each alternative to its constructor).
template <class... Ts, class Fn> auto alternatives(const std::variant<Ts...> &v, const Fn &f) {
  static_assert(sizeof...(Ts) > 0);
  return detail::sumFrom<0>(v, f);
}
// ... each alternative described by its own Generic.
template <class... Ts> auto alternatives(const std::variant<Ts...> &v) {
  return alternatives(v, [](const auto &alt) {
    return Generic<std::remove_cvref_t<decltype(alt)>>::from(alt).unM1;
  });
}

// ---------------------------------------------------------------------------
// The defaults

// NFData by the generic default (arity zero).
template <class T> struct NFDataGeneric : Walked<T> {
  using Rep = decltype(Generic<T>::from(std::declval<const T &>()));
  static constexpr bool inert() { return GNFData<Zero, Rep>::inert(); }
  template <unsigned D> static constexpr bool terminalWithin() {
    return GNFData<Zero, Rep>::template terminalWithin<void, D>();
  }
  static void step(detail::Walk &w, const T &x) {
    const auto rep = Generic<T>::from(x);
    GNFData<Zero, std::remove_const_t<decltype(rep)>>::template pushParts<void>(w, rep, nullptr);
  }
};

// NFData1's liftRnf by the generic default (arity one).
template <class F> struct NFData1Generic : Lifted1<F> {
  template <class W, class X> static void liftStep(detail::Walk &w, const X &x, const void *ctx) {
    const auto rep = Generic1<F>::from1(x);
    GNFData<One, std::remove_const_t<decltype(rep)>>::template pushParts<W>(w, rep, ctx);
  }
};

} // namespace Control::Skelder

// ---------------------------------------------------------------------------
// Description macros

#define SKELDER_DETAIL_PARENS ()
#define SKELDER_DETAIL_EXPAND(...)                                                                 \
  SKELDER_DETAIL_EXPAND4(SKELDER_DETAIL_EXPAND4(SKELDER_DETAIL_EXPAND4(__VA_ARGS__)))
#define SKELDER_DETAIL_EXPAND4(...)                                                                \
  SKELDER_DETAIL_EXPAND3(SKELDER_DETAIL_EXPAND3(SKELDER_DETAIL_EXPAND3(__VA_ARGS__)))
#define SKELDER_DETAIL_EXPAND3(...)                                                                \
  SKELDER_DETAIL_EXPAND2(SKELDER_DETAIL_EXPAND2(SKELDER_DETAIL_EXPAND2(__VA_ARGS__)))
#define SKELDER_DETAIL_EXPAND2(...)                                                                \
  SKELDER_DETAIL_EXPAND1(SKELDER_DETAIL_EXPAND1(SKELDER_DETAIL_EXPAND1(__VA_ARGS__)))
#define SKELDER_DETAIL_EXPAND1(...) __VA_ARGS__
#define SKELDER_DETAIL_FIELDS(v, ...)                                                              \
  __VA_OPT__(SKELDER_DETAIL_EXPAND(SKELDER_DETAIL_FIELDS_STEP(v, __VA_ARGS__)))
#define SKELDER_DETAIL_FIELDS_STEP(v, f, ...)                                                      \
  ::Control::Skelder::field(v.f)                                                                   \
      __VA_OPT__(, SKELDER_DETAIL_FIELDS_AGAIN SKELDER_DETAIL_PARENS(v, __VA_ARGS__))
#define SKELDER_DETAIL_FIELDS_AGAIN() SKELDER_DETAIL_FIELDS_STEP

// Describes Type as one constructor with the named fields, in order.
#define SKELDER_GENERIC(Type, ...)                                                                 \
  template <> struct Control::Skelder::Generic<Type> {                                             \
    static auto from([[maybe_unused]] const Type &skelderValue) {                                  \
      return ::Control::Skelder::datatype(                                                         \
          ::Control::Skelder::constructor(SKELDER_DETAIL_FIELDS(skelderValue, __VA_ARGS__)));      \
    }                                                                                              \
  }

// Describes Type as a sum whose constructors are the alternatives of its
// std::variant member, each alternative described by its own Generic.
#define SKELDER_GENERIC_SUM(Type, member)                                                          \
  template <> struct Control::Skelder::Generic<Type> {                                             \
    static auto from(const Type &skelderValue) {                                                   \
      return ::Control::Skelder::datatype(::Control::Skelder::alternatives(skelderValue.member));  \
    }                                                                                              \
  }
