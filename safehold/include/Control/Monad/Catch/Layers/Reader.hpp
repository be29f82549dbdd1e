// The reader layer: ReaderT<R, M> runs an action of M with an environment R.
//
//   runReaderT(a, r) -> Act<M, T>
//   ask<Ctx>(), asks<Ctx>(f), local(f, a), reader<Ctx>(f)
//     (Ctx is ReaderT<R, M> or a layer above one; see Layers/Pass.hpp)
#pragma once

#include <Control/Monad/Catch/Class.hpp>

#include <functional>

namespace Control::Monad::Catch {

template <class R, class M> struct ReaderT {
  using inner = M;
  using environment = R;
};

template <class R, class M, class T> class Act<ReaderT<R, M>, T> {
public:
  using Fn = std::function<Act<M, T>(const R &)>;
  explicit Act(Fn f) : f_(std::move(f)) {}
  Act<M, T> run(const R &r) const { return f_(r); }

private:
  Fn f_;
};

template <class R, class M, class T>
Act<M, T> runReaderT(const Act<ReaderT<R, M>, T> &a, const R &r) {
  return a.run(r);
}

template <class R, class M> struct Monad<ReaderT<R, M>> {
  using is_instance = void;
  template <class T> static auto pure(T &&x) {
    using V = std::decay_t<T>;
    return Act<ReaderT<R, M>, V>(
        [x = V(std::forward<T>(x))](const R &) { return Monad<M>::pure(x); });
  }
  template <class A, class K> static auto bind(Act<ReaderT<R, M>, A> m, K k) {
    if constexpr (!detail::isStdFunction<K>) {
      using B_ = ValueOf<std::invoke_result_t<K &, A>>;
      return bind(std::move(m), std::function<Act<ReaderT<R, M>, B_>(A)>(std::move(k)));
    } else {
      using B = ValueOf<std::invoke_result_t<K &, A>>;
      return Act<ReaderT<R, M>, B>([m = std::move(m), k = std::move(k)](const R &r) {
        return Monad<M>::bind(m.run(r), [k, r](A a) { return k(std::move(a)).run(r); });
      });
    }
  }
  template <class T, class F>
  static Act<ReaderT<R, M>, T> mapUnderlying(Act<ReaderT<R, M>, T> a, F f) {
    return Act<ReaderT<R, M>, T>(
        [a = std::move(a), f = std::move(f)](const R &r) { return f(a.run(r)); });
  }
};

template <class R, class M> struct Lift<ReaderT<R, M>> {
  template <class T> static Act<ReaderT<R, M>, T> lift(Act<M, T> m) {
    return Act<ReaderT<R, M>, T>([m = std::move(m)](const R &) { return m; });
  }
};

template <class R, class M>
requires HasMonadThrow<M>
struct MonadThrow<ReaderT<R, M>> {
  using is_instance = void;
  template <class T, class E> static Act<ReaderT<R, M>, T> throwM(const CallStack &cs, E e) {
    return Lift<ReaderT<R, M>>::lift(
        MonadThrow<M>::template throwM<T>(cs.push("throwM"), std::move(e)));
  }
};

template <class R, class M>
requires HasMonadCatch<M>
struct MonadCatch<ReaderT<R, M>> {
  using is_instance = void;
  template <class E, class A, class H>
  static Act<ReaderT<R, M>, A> catch_(const CallStack &cs, Act<ReaderT<R, M>, A> action,
                                      H handler) {
    if constexpr (!detail::isStdFunction<H>) {
      return catch_<E>(cs, std::move(action),
                       std::function<Act<ReaderT<R, M>, A>(const E &)>(std::move(handler)));
    } else {
      return Act<ReaderT<R, M>, A>([cs = cs.push("catch"), action = std::move(action),
                                    handler = std::move(handler)](const R &r) {
        return MonadCatch<M>::template catch_<E>(
            cs, action.run(r), [handler, r](const E &e) { return handler(e).run(r); });
      });
    }
  }
};

// The restore function of a reader layer: the inner restore around the
// action applied to the environment.
template <class R, class IR> struct ReaderTRestore {
  IR inner;
  template <class M, class T> Act<ReaderT<R, M>, T> operator()(Act<ReaderT<R, M>, T> a) const {
    return Act<ReaderT<R, M>, T>(
        [ir = inner, a = std::move(a)](const R &r) { return ir(a.run(r)); });
  }
};

template <class R, class M>
requires HasMonadMask<M>
struct MonadMask<ReaderT<R, M>> {
  using is_instance = void;
  template <class F> static auto mask(const CallStack &cs, F body) {
    using B = ValueOf<std::invoke_result_t<F &, const ReaderTRestore<R, IdentityRestore> &>>;
    return Act<ReaderT<R, M>, B>([cs = cs.push("mask"), body = std::move(body)](const R &r) {
      return MonadMask<M>::mask(cs, [body, r](const auto &ir) {
        return body(ReaderTRestore<R, std::decay_t<decltype(ir)>>{ir}).run(r);
      });
    });
  }
  template <class F> static auto uninterruptibleMask(const CallStack &cs, F body) {
    using B = ValueOf<std::invoke_result_t<F &, const ReaderTRestore<R, IdentityRestore> &>>;
    return Act<ReaderT<R, M>, B>(
        [cs = cs.push("uninterruptibleMask"), body = std::move(body)](const R &r) {
          return MonadMask<M>::uninterruptibleMask(cs, [body, r](const auto &ir) {
            return body(ReaderTRestore<R, std::decay_t<decltype(ir)>>{ir}).run(r);
          });
        });
  }
  template <class A, class Rel, class Use>
  static auto generalBracket(const CallStack &cs, Act<ReaderT<R, M>, A> acquire, Rel release,
                             Use use) {
    if constexpr (!detail::isStdFunction<Rel> || !detail::isStdFunction<Use>) {
      using B_ = BracketUse<A, Use>;
      return generalBracket(cs, std::move(acquire),
                            detail::ReleaseFn<ReaderT<R, M>, A, B_, Rel>(std::move(release)),
                            detail::UseFn<ReaderT<R, M>, A, Use>(std::move(use)));
    } else {
      using B = BracketUse<A, Use>;
      using C = BracketRelease<A, B, Rel>;
      return Act<ReaderT<R, M>, std::pair<B, C>>(
          [cs = cs.push("generalBracket"), acquire = std::move(acquire),
           release = std::move(release), use = std::move(use)](const R &r) {
            return MonadMask<M>::generalBracket(
                cs, acquire.run(r),
                [release, r](const A &a, const ExitCase<B> &ec) { return release(a, ec).run(r); },
                [use, r](const A &a) { return use(a).run(r); });
          });
    }
  }
};

} // namespace Control::Monad::Catch
