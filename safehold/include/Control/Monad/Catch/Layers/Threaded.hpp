// The representation and the instances shared by the state, writer and
// reader-writer-state layers: an action is a function of an environment Env
// and a threaded value X to an action of M giving (value, new X).
//
//   state layer:               Env = Unit, X = the state
//   writer layer:              Env = Unit, X = the output written so far
//   reader-writer-state layer: Env = the environment, X = (state, output)
//
// The writer layers carry the output written so far through each step (an
// action appends to it) rather than collecting it afterwards, so a long loop
// of writer actions runs in constant stack depth; runWriterT starts from the
// empty output, so the output is the same.
#pragma once

#include <Control/Monad/Catch/Class.hpp>

#include <functional>
#include <utility>

namespace Control::Monad::Catch {

struct Strict {};
struct Lazy {};

// ThreadedTraits<L>: Env, X and inner for each threaded layer.
template <class L> struct ThreadedTraits;

template <class L>
concept ThreadedLayer = requires {
  typename ThreadedTraits<L>::X;
};

template <class L, class T>
requires ThreadedLayer<L>
class Act<L, T> {
public:
  using Env = typename ThreadedTraits<L>::Env;
  using X = typename ThreadedTraits<L>::X;
  using M = typename L::inner;
  using Fn = std::function<Act<M, std::pair<T, X>>(const Env &, X)>;

  explicit Act(Fn f) : f_(std::move(f)) {}
  Act<M, std::pair<T, X>> run(const Env &env, X x) const { return f_(env, std::move(x)); }

private:
  Fn f_;
};

template <class L>
requires ThreadedLayer<L>
struct Monad<L> {
  using is_instance = void;
  using Env = typename ThreadedTraits<L>::Env;
  using X = typename ThreadedTraits<L>::X;
  using M = typename L::inner;

  template <class T> static auto pure(T &&x) {
    using V = std::decay_t<T>;
    return Act<L, V>([v = V(std::forward<T>(x))](const Env &, X s) {
      return Monad<M>::pure(std::pair<V, X>(v, std::move(s)));
    });
  }
  template <class A, class K> static auto bind(Act<L, A> m, K k) {
    if constexpr (!detail::isStdFunction<K>) {
      using B_ = ValueOf<std::invoke_result_t<K &, A>>;
      return bind(std::move(m), std::function<Act<L, B_>(A)>(std::move(k)));
    } else {
      using B = ValueOf<std::invoke_result_t<K &, A>>;
      return Act<L, B>([m = std::move(m), k = std::move(k)](const Env &env, X s) {
        return Monad<M>::bind(m.run(env, std::move(s)), [k, env](std::pair<A, X> p) {
          return k(std::move(p.first)).run(env, std::move(p.second));
        });
      });
    }
  }
  template <class T, class F> static Act<L, T> mapUnderlying(Act<L, T> a, F f) {
    return Act<L, T>([a = std::move(a), f = std::move(f)](const Env &env, X s) {
      return f(a.run(env, std::move(s)));
    });
  }
};

template <class L>
requires ThreadedLayer<L>
struct Lift<L> {
  using Env = typename ThreadedTraits<L>::Env;
  using X = typename ThreadedTraits<L>::X;
  template <class T> static Act<L, T> lift(Act<typename L::inner, T> m) {
    return Act<L, T>([m = std::move(m)](const Env &, X s) {
      return fmap([s](T x) { return std::pair<T, X>(std::move(x), s); }, m);
    });
  }
};

template <class L>
requires ThreadedLayer<L> && HasMonadThrow<typename L::inner>
struct MonadThrow<L> {
  using is_instance = void;
  using Env = typename ThreadedTraits<L>::Env;
  using X = typename ThreadedTraits<L>::X;
  using M = typename L::inner;
  template <class T, class E> static Act<L, T> throwM(const CallStack &cs, E e) {
    return Act<L, T>([cs = cs.push("throwM"), e = std::move(e)](const Env &, X) {
      return MonadThrow<M>::template throwM<std::pair<T, X>>(cs, e);
    });
  }
};

// The handler runs with the environment of the call and from the state and
// output at entry to catch; what the failed action did to them is dropped.
template <class L>
requires ThreadedLayer<L> && HasMonadCatch<typename L::inner>
struct MonadCatch<L> {
  using is_instance = void;
  using Env = typename ThreadedTraits<L>::Env;
  using X = typename ThreadedTraits<L>::X;
  using M = typename L::inner;
  template <class E, class A, class H>
  static Act<L, A> catch_(const CallStack &cs, Act<L, A> action, H handler) {
    if constexpr (!detail::isStdFunction<H>) {
      return catch_<E>(cs, std::move(action),
                       std::function<Act<L, A>(const E &)>(std::move(handler)));
    } else {
      return Act<L, A>([cs = cs.push("catch"), action = std::move(action),
                        handler = std::move(handler)](const Env &env, X s) {
        return MonadCatch<M>::template catch_<E>(
            cs, action.run(env, s),
            [handler, env, s](const E &e) { return handler(e).run(env, s); });
      });
    }
  }
};

// The restore function of a threaded layer: the inner restore around the
// action run from the state at the moment it runs.
template <class L, class IR> struct ThreadedRestore {
  IR inner;
  template <class T> Act<L, T> operator()(Act<L, T> a) const {
    using Env = typename ThreadedTraits<L>::Env;
    using X = typename ThreadedTraits<L>::X;
    return Act<L, T>([ir = inner, a = std::move(a)](const Env &env, X s) {
      return ir(a.run(env, std::move(s)));
    });
  }
};

template <class L>
requires ThreadedLayer<L> && HasMonadMask<typename L::inner>
struct MonadMask<L> {
  using is_instance = void;
  using Env = typename ThreadedTraits<L>::Env;
  using X = typename ThreadedTraits<L>::X;
  using M = typename L::inner;

  template <class F> static auto mask(const CallStack &cs, F body) {
    return masked(cs.push("mask"), std::move(body),
                  [](const CallStack &c, auto b) { return MonadMask<M>::mask(c, std::move(b)); });
  }
  template <class F> static auto uninterruptibleMask(const CallStack &cs, F body) {
    return masked(cs.push("uninterruptibleMask"), std::move(body), [](const CallStack &c, auto b) {
      return MonadMask<M>::uninterruptibleMask(c, std::move(b));
    });
  }

  // Release starts from the state use left when use gave a value, and from
  // the state acquire left otherwise (an exception, or an early end below);
  // the final state is the one release leaves.
  template <class A, class Rel, class Use>
  static auto generalBracket(const CallStack &cs, Act<L, A> acquire, Rel release, Use use) {
    if constexpr (!detail::isStdFunction<Rel> || !detail::isStdFunction<Use>) {
      using B_ = BracketUse<A, Use>;
      return generalBracket(cs, std::move(acquire),
                            detail::ReleaseFn<L, A, B_, Rel>(std::move(release)),
                            detail::UseFn<L, A, Use>(std::move(use)));
    } else {
      using B = BracketUse<A, Use>;
      using C = BracketRelease<A, B, Rel>;
      using AX = std::pair<A, X>;
      using BX = std::pair<B, X>;
      using CX = std::pair<C, X>;
      return Act<L, std::pair<B, C>>([cs = cs.push("generalBracket"), acquire = std::move(acquire),
                                      release = std::move(release),
                                      use = std::move(use)](const Env &env, X s0) {
        auto inner = MonadMask<M>::generalBracket(
            cs, acquire.run(env, std::move(s0)),
            [release, env](const AX &a1, const ExitCase<BX> &ec) -> Act<M, CX> {
              switch (ec.index()) {
              case 0: {
                const BX &b2 = std::get<0>(ec).value;
                return release(a1.first, ExitCase<B>(ExitCaseSuccess<B>{b2.first}))
                    .run(env, b2.second);
              }
              case 1:
                return release(a1.first, ExitCase<B>(std::get<1>(ec))).run(env, a1.second);
              default:
                return release(a1.first, ExitCase<B>(exitCaseAbort)).run(env, a1.second);
              }
            },
            [use, env](const AX &a1) { return use(a1.first).run(env, a1.second); });
        return fmap(
            [](std::pair<BX, CX> r) {
              return std::pair<std::pair<B, C>, X>(
                  {std::move(r.first.first), std::move(r.second.first)},
                  std::move(r.second.second));
            },
            std::move(inner));
      });
    }
  }

private:
  template <class F, class InnerMask>
  static auto masked(const CallStack &cs, F body, InnerMask innerMask) {
    using B = ValueOf<std::invoke_result_t<F &, const ThreadedRestore<L, IdentityRestore> &>>;
    return Act<L, B>([cs, body = std::move(body), innerMask](const Env &env, X s) {
      return innerMask(cs, [body, env, s](const auto &ir) {
        return body(ThreadedRestore<L, std::decay_t<decltype(ir)>>{ir}).run(env, s);
      });
    });
  }
};

} // namespace Control::Monad::Catch
