// The identity layer: IdentityT<M> adds nothing to M.
#pragma once

#include <Control/Monad/Catch/Class.hpp>

namespace Control::Monad::Catch {

// Gives actions of M a distinct type and leaves the work to M's own instances. An operation
// unwraps its action with runIdentityT, calls the matching operation of M and wraps the result
// again. Functions supplied by the caller return wrapped actions, so they reach M inside lambdas
// that unwrap what they return. Throwing, catching and masking are available when M itself has
// them.
template <class M> struct IdentityT { using inner = M; };

template <class M, class T> class [[nodiscard]] Act<IdentityT<M>, T> {
public:
  explicit Act(Act<M, T> m) : m_(std::move(m)) {}
  const Act<M, T> &runIdentityT() const { return m_; }

private:
  Act<M, T> m_;
};

template <class M, class T> Act<M, T> runIdentityT(const Act<IdentityT<M>, T> &a) {
  return a.runIdentityT();
}

template <class M> struct Monad<IdentityT<M>> {
  using is_instance = void;
  template <class T> static auto pure(T &&x) {
    return Act<IdentityT<M>, std::decay_t<T>>(Monad<M>::pure(std::forward<T>(x)));
  }
  template <class A, class K> static auto bind(Act<IdentityT<M>, A> m, K k) {
    // A callable of another type is first turned into a std::function, and the second call takes
    // the other branch. M's bind then sees one lambda type for each pair of A and B, not one for
    // each closure. The callable must be copyable for this.
    if constexpr (!detail::isStdFunction<K>) {
      using B_ = ValueOf<std::invoke_result_t<K &, A>>;
      return bind(std::move(m), std::function<Act<IdentityT<M>, B_>(A)>(std::move(k)));
    } else {
      using B = ValueOf<std::invoke_result_t<K &, A>>;
      return Act<IdentityT<M>, B>(Monad<M>::bind(
          m.runIdentityT(), [k = std::move(k)](A a) { return k(std::move(a)).runIdentityT(); }));
    }
  }
  template <class F> static auto defer(F f) {
    using T = ValueOf<std::invoke_result_t<F &>>;
    // f is called inside the lambda given to M, not here. runIdentityT gives a reference into a
    // temporary wrapper, but the lambda returns by value, so the action is copied out before the
    // wrapper is destroyed.
    return Act<IdentityT<M>, T>(
        Catch::defer<M>([f = std::move(f)] { return Act<IdentityT<M>, T>(f()).runIdentityT(); }));
  }
  template <class F, class A> static auto tailRecM(F f, A a) {
    using B = typename ValueOf<std::invoke_result_t<F &, A>>::right_type;
    // The Either that f gives passes through unchanged, so M's own loop decides whether to go on.
    // B is the type its right side carries.
    return Act<IdentityT<M>, B>(Catch::tailRecM<M>(
        [f = std::move(f)](A x) { return f(std::move(x)).runIdentityT(); }, std::move(a)));
  }
  template <class T, class F>
  static Act<IdentityT<M>, T> mapUnderlying(const Act<IdentityT<M>, T> &a, F f) {
    return Act<IdentityT<M>, T>(f(a.runIdentityT()));
  }
};

template <class M> struct Lift<IdentityT<M>> {
  template <class T> static Act<IdentityT<M>, T> lift(Act<M, T> m) {
    return Act<IdentityT<M>, T>(std::move(m));
  }
};

template <HasMonadThrow M> struct MonadThrow<IdentityT<M>> {
  using is_instance = void;
  template <class T, class E> static Act<IdentityT<M>, T> throwM(const CallStack &cs, E e) {
    // T has to be named, since nothing in the arguments of a throw tells its value type.
    return Act<IdentityT<M>, T>(MonadThrow<M>::template throwM<T>(cs.push("throwM"), std::move(e)));
  }
};

template <HasMonadCatch M> struct MonadCatch<IdentityT<M>> {
  using is_instance = void;
  template <class E, class A, class H>
  static Act<IdentityT<M>, A> catch_(const CallStack &cs, Act<IdentityT<M>, A> action, H handler) {
    if constexpr (!detail::isStdFunction<H>) {
      // cs goes on unpushed, so that "catch" is added once, by the second call. E is named because
      // it cannot be deduced from the arguments.
      return catch_<E>(cs, std::move(action),
                       std::function<Act<IdentityT<M>, A>(const E &)>(std::move(handler)));
    } else {
      return Act<IdentityT<M>, A>(MonadCatch<M>::template catch_<E>(
          cs.push("catch"), action.runIdentityT(),
          [handler = std::move(handler)](const E &e) { return handler(e).runIdentityT(); }));
    }
  }
};

template <class IR> struct IdentityTRestore {
  // Held by value, so the body may keep this object in an action that outlives the reference M
  // passed in.
  IR inner;
  template <class M, class T> Act<IdentityT<M>, T> operator()(Act<IdentityT<M>, T> a) const {
    return Act<IdentityT<M>, T>(inner(a.runIdentityT()));
  }
};

template <HasMonadMask M> struct MonadMask<IdentityT<M>> {
  using is_instance = void;
  template <class F> static auto mask(const CallStack &cs, F body) {
    return wrap(MonadMask<M>::mask(cs.push("mask"), [body = std::move(body)](const auto &ir) {
      return body(IdentityTRestore<std::decay_t<decltype(ir)>>{ir}).runIdentityT();
    }));
  }
  template <class F> static auto uninterruptibleMask(const CallStack &cs, F body) {
    return wrap(MonadMask<M>::uninterruptibleMask(
        cs.push("uninterruptibleMask"), [body = std::move(body)](const auto &ir) {
          return body(IdentityTRestore<std::decay_t<decltype(ir)>>{ir}).runIdentityT();
        }));
  }
  template <class A, class Rel, class Use>
  static auto generalBracket(const CallStack &cs, Act<IdentityT<M>, A> acquire, Rel release,
                             Use use) {
    if constexpr (!detail::isStdFunction<Rel> || !detail::isStdFunction<Use>) {
      using B_ = BracketUse<A, Use>;
      return generalBracket(cs, std::move(acquire),
                            detail::ReleaseFn<IdentityT<M>, A, B_, Rel>(std::move(release)),
                            detail::UseFn<IdentityT<M>, A, Use>(std::move(use)));
    } else {
      using B = BracketUse<A, Use>;
      // The exit case needs no translation, because B is the value type in both contexts.
      return wrap(MonadMask<M>::generalBracket(
          cs.push("generalBracket"), acquire.runIdentityT(),
          [release = std::move(release)](const A &a, const ExitCase<B> &ec) {
            return release(a, ec).runIdentityT();
          },
          [use = std::move(use)](const A &a) { return use(a).runIdentityT(); }));
    }
  }

private:
  // Deduces T from the action of M, so the callers need not spell out their result types.
  template <class T> static Act<IdentityT<M>, T> wrap(Act<M, T> m) {
    return Act<IdentityT<M>, T>(std::move(m));
  }
};

} // namespace Control::Monad::Catch
