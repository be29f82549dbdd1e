// Computation contexts.
//
// A context is named by a tag type (IO, ST<S>, STM, Compile, Maybe, List,
// EitherEx, and the layers ReaderT<R, M>, StateT<S, M>, ...). An action of
// context M giving a T is a value of Act<M, T>, specialised per tag: a
// deferred, copyable value that runs when its context runs it. A function
// that gives nothing gives Kiln::Unit.
//
// Monad<M> is the sequencing table of a context (pure, bind, and where the
// context has them defer and tailRecM); the free functions pure, bind, then,
// fmap, defer and tailRecM forward to it and deduce M from their arguments.
//
// Actions are [[nodiscard]]: an action made and dropped never runs.
#pragma once

#include <Control/Monad/Catch/Either.hpp>

#include <Kiln/Unit.hpp>

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

namespace Control::Monad::Catch {

using Kiln::Unit;

template <class M, class T> class Act; // specialised per context
template <class M> struct Monad;       // sequencing table, specialised per context

template <class X> struct ActTraits { static constexpr bool isAct = false; };
template <class M, class T> struct ActTraits<Act<M, T>> {
  static constexpr bool isAct = true;
  using context = M;
  using value = T;
};

template <class X>
concept AnAct = ActTraits<std::remove_cvref_t<X>>::isAct;

// The context and the result type of an action type.
template <AnAct X> using ContextOf = typename ActTraits<std::remove_cvref_t<X>>::context;
template <AnAct X> using ValueOf = typename ActTraits<std::remove_cvref_t<X>>::value;

template <class M>
concept HasMonad = requires {
  typename Monad<M>::is_instance;
};

namespace detail {

// The result of f(args...), with void spelled Unit.
template <class F, class... A>
using ResultU = std::conditional_t<std::is_void_v<std::invoke_result_t<F, A...>>, Unit,
                                   std::invoke_result_t<F, A...>>;

template <class F, class... A> constexpr ResultU<F, A...> invokeU(F &&f, A &&...a) {
  if constexpr (std::is_void_v<std::invoke_result_t<F, A...>>) {
    std::invoke(std::forward<F>(f), std::forward<A>(a)...);
    return Unit{};
  } else {
    return std::invoke(std::forward<F>(f), std::forward<A>(a)...);
  }
}

// The action that a function of the given arguments gives.
template <class F, class... A> using ActResult = std::invoke_result_t<F, A...>;

} // namespace detail

// The action that gives x and does nothing else.
template <class M, class T> constexpr Act<M, std::decay_t<T>> pure(T &&x) {
  return Monad<M>::pure(std::forward<T>(x));
}

// Runs m, then k on its value; k gives an action of the same context.
template <class M, class A, class K> constexpr auto bind(Act<M, A> m, K k) {
  static_assert(AnAct<detail::ActResult<K &, A>>, "the continuation must give an action");
  static_assert(std::is_same_v<ContextOf<detail::ActResult<K &, A>>, M>,
                "the continuation must give an action of the same context");
  return Monad<M>::bind(std::move(m), std::move(k));
}

// Runs m, drops its value, then runs n.
template <class M, class A, class B> constexpr Act<M, B> then(Act<M, A> m, Act<M, B> n) {
  return Monad<M>::bind(std::move(m), [n = std::move(n)](const A &) { return n; });
}

namespace detail {
// The continuation of fmap: f applied to the value, as an rvalue when the
// continuation runs for the last time.
template <class M, class A, class F> struct FmapK {
  F f;
  constexpr auto operator()(A a) const & { return Monad<M>::pure(invokeU(f, std::move(a))); }
  constexpr auto operator()(A a) && { return Monad<M>::pure(invokeU(std::move(f), std::move(a))); }
};
} // namespace detail

// The action m with f applied to its value.
template <class M, class A, class F> constexpr auto fmap(F f, Act<M, A> m) {
  return Monad<M>::bind(std::move(m), detail::FmapK<M, A, F>{std::move(f)});
}

// The action m with its value replaced by Unit.
template <class M, class A> Act<M, Unit> void_(Act<M, A> m) {
  return fmap([](const A &) { return Unit{}; }, std::move(m));
}

// The action that f() gives, computed when the action runs (in a context
// whose actions run at once, f runs now).
template <class M, class F> auto defer(F f) {
  if constexpr (requires { Monad<M>::defer(std::move(f)); })
    return Monad<M>::defer(std::move(f));
  else
    return f();
}

namespace detail {
template <class M, class A, class B, class F> struct GenericLoop {
  F f;
  Act<M, B> operator()(Either<A, B> r) const {
    if (r.isLeft())
      return Catch::defer<M>(
          [f = f, a = std::move(r.left())] { return Monad<M>::bind(f(a), GenericLoop{f}); });
    return Monad<M>::pure(std::move(r.right()));
  }
};
} // namespace detail

// Runs f from a, then from each Left that its action gives, until one gives
// Right b; the action gives b. Every context of this library runs the loop
// in constant stack depth; a context of one's own without tailRecM gets a
// loop of binds.
template <class M, class F, class A> auto tailRecM(F f, A a) {
  using R = ValueOf<std::invoke_result_t<F &, A>>;
  using B = typename R::right_type;
  if constexpr (requires { Monad<M>::tailRecM(std::move(f), std::move(a)); })
    return Monad<M>::tailRecM(std::move(f), std::move(a));
  else
    return Act<M, B>(Monad<M>::bind(f(a), detail::GenericLoop<M, A, B, F>{f}));
}

// Lifting of a context into a layer over it: Lift<L>::lift(Act<Inner, T>)
// gives Act<L, T>. Specialised by each layer, which also names its inner
// context as L::inner.
template <class L> struct Lift;

template <class L, class T> Act<L, T> lift(Act<typename L::inner, T> m) {
  return Lift<L>::lift(std::move(m));
}

} // namespace Control::Monad::Catch
