// The optional layer: MaybeT<M> wraps an action of M giving an optional
// value; nothing means the computation ended early. An early end is a value
// of M, never an exception: catch lets it through, and a generalBracket whose
// use ends early gives release ExitCaseAbort.
//
//   runMaybeT(a) -> Act<M, std::optional<T>>; maybeT(m) wraps one;
//   nothingT<MaybeT<M>, T>() ends early.
#pragma once

#include <Control/Monad/Catch/Class.hpp>

#include <optional>

namespace Control::Monad::Catch {

// Carries std::optional through the operations of M and tests it wherever one step depends on the
// value of another. bind and tailRecM look at the optional before going on, so the steps after an
// empty one are skipped. defer, throwM, catch_ and the masks just change the wrapper around M's
// operation. generalBracket does the most: M brackets optional values, and the lambdas given to it
// translate them to and from the plain values that release and use expect.
template <class M> struct MaybeT { using inner = M; };

template <class M, class T> class [[nodiscard]] Act<MaybeT<M>, T> {
public:
  explicit Act(Act<M, std::optional<T>> m) : m_(std::move(m)) {}
  const Act<M, std::optional<T>> &runMaybeT() const { return m_; }

private:
  Act<M, std::optional<T>> m_;
};

template <class M, class T> Act<M, std::optional<T>> runMaybeT(const Act<MaybeT<M>, T> &a) {
  return a.runMaybeT();
}
template <class M, class T> Act<MaybeT<M>, T> maybeT(Act<M, std::optional<T>> m) {
  return Act<MaybeT<M>, T>(std::move(m));
}
template <class L, class T> Act<L, T> nothingT() {
  // L is the whole layer and is named by the caller along with T. The empty optional is given
  // through M's pure, so no other action of M is involved.
  return Act<L, T>(Monad<typename L::inner>::pure(std::optional<T>()));
}

template <class M> struct Monad<MaybeT<M>> {
  using is_instance = void;
  template <class T> static auto pure(T &&x) {
    using V = std::decay_t<T>;
    // The outer optional is engaged whatever x holds. With x an empty std::optional<int>, V is
    // std::optional<int> and the result is a value that happens to be empty, not an early end.
    return Act<MaybeT<M>, V>(Monad<M>::pure(std::optional<V>(std::forward<T>(x))));
  }
  template <class A, class K> static auto bind(Act<MaybeT<M>, A> m, K k) {
    // Erases the type of the continuation before M's bind is instantiated, as the identity layer
    // does.
    if constexpr (!detail::isStdFunction<K>) {
      using B_ = ValueOf<std::invoke_result_t<K &, A>>;
      return bind(std::move(m), std::function<Act<MaybeT<M>, B_>(A)>(std::move(k)));
    } else {
      using B = ValueOf<std::invoke_result_t<K &, A>>;
      return Act<MaybeT<M>, B>(Monad<M>::bind(
          m.runMaybeT(), [k = std::move(k)](std::optional<A> a) -> Act<M, std::optional<B>> {
            // An empty A cannot be returned as it stands, because the result type is B. A fresh
            // empty optional of B takes its place and k is not called.
            if (!a)
              return Monad<M>::pure(std::optional<B>());
            return k(std::move(*a)).runMaybeT();
          }));
    }
  }
  template <class F> static auto defer(F f) {
    using T = ValueOf<std::invoke_result_t<F &>>;
    return Act<MaybeT<M>, T>(
        Catch::defer<M>([f = std::move(f)] { return Act<MaybeT<M>, T>(f()).runMaybeT(); }));
  }
  // The loop of the context below, ending early when a step gives nothing.
  template <class F, class A> static auto tailRecM(F f, A a) {
    using R = ValueOf<std::invoke_result_t<F &, A>>;
    using B = typename R::right_type;
    using Next = Either<A, std::optional<B>>;
    // M's loop ends with std::optional<B>, which is just what the wrapper holds. Each step of f is
    // therefore turned from an optional Either into a plain Either whose right side is optional.
    return Act<MaybeT<M>, B>(Catch::tailRecM<M>(
        [f = std::move(f)](A x) {
          return Catch::fmap(
              [](std::optional<R> r) -> Next {
                // An empty step has no A to go on with, so it becomes a Right holding nothing,
                // which stops M's loop. For example, a step giving Left 3 runs again with 3, one
                // giving Right 7 ends with an engaged 7, and an empty one ends with nullopt.
                if (!r)
                  return Right<std::optional<B>>{std::nullopt};
                if (r->isLeft())
                  return Left<A>{std::move(r->left())};
                return Right<std::optional<B>>{std::optional<B>(std::move(r->right()))};
              },
              f(std::move(x)).runMaybeT());
        },
        std::move(a)));
  }
  // f receives the action of M with its optional value and must keep that type, so an early end
  // stays visible to it.
  template <class T, class F> static Act<MaybeT<M>, T> mapUnderlying(Act<MaybeT<M>, T> a, F f) {
    return Act<MaybeT<M>, T>(f(a.runMaybeT()));
  }
};

template <class M> struct Lift<MaybeT<M>> {
  template <class T> static Act<MaybeT<M>, T> lift(Act<M, T> m) {
    // Each value of m is wrapped in an engaged optional, so a lifted action does not end the
    // computation early by itself.
    return Act<MaybeT<M>, T>(
        fmap([](T x) { return std::optional<T>(std::move(x)); }, std::move(m)));
  }
};

template <HasMonadThrow M> struct MonadThrow<MaybeT<M>> {
  using is_instance = void;
  template <class T, class E> static Act<MaybeT<M>, T> throwM(const CallStack &cs, E e) {
    // The value type named to M is the optional one, to match what the wrapper holds. The
    // exception is raised in M, where M's catch_ can see it.
    return Act<MaybeT<M>, T>(
        MonadThrow<M>::template throwM<std::optional<T>>(cs.push("throwM"), std::move(e)));
  }
};

template <HasMonadCatch M> struct MonadCatch<MaybeT<M>> {
  using is_instance = void;
  template <class E, class A, class H>
  static Act<MaybeT<M>, A> catch_(const CallStack &cs, Act<MaybeT<M>, A> action, H handler) {
    if constexpr (!detail::isStdFunction<H>) {
      return catch_<E>(cs, std::move(action),
                       std::function<Act<MaybeT<M>, A>(const E &)>(std::move(handler)));
    } else {
      return Act<MaybeT<M>, A>(MonadCatch<M>::template catch_<E>(
          cs.push("catch"), action.runMaybeT(),
          [handler = std::move(handler)](const E &e) { return handler(e).runMaybeT(); }));
    }
  }
};

template <class IR> struct MaybeTRestore {
  IR inner;
  template <class M, class T> Act<MaybeT<M>, T> operator()(Act<MaybeT<M>, T> a) const {
    // inner acts on the optional value as a whole, so an early end inside the restored action
    // comes out unchanged.
    return Act<MaybeT<M>, T>(inner(a.runMaybeT()));
  }
};

template <HasMonadMask M> struct MonadMask<MaybeT<M>> {
  using is_instance = void;
  template <class F> static auto mask(const CallStack &cs, F body) {
    return wrap(MonadMask<M>::mask(cs.push("mask"), [body = std::move(body)](const auto &ir) {
      return body(MaybeTRestore<std::decay_t<decltype(ir)>>{ir}).runMaybeT();
    }));
  }
  template <class F> static auto uninterruptibleMask(const CallStack &cs, F body) {
    return wrap(MonadMask<M>::uninterruptibleMask(
        cs.push("uninterruptibleMask"), [body = std::move(body)](const auto &ir) {
          return body(MaybeTRestore<std::decay_t<decltype(ir)>>{ir}).runMaybeT();
        }));
  }
  template <class A, class Rel, class Use>
  static auto generalBracket(const CallStack &cs, Act<MaybeT<M>, A> acquire, Rel release, Use use) {
    if constexpr (!detail::isStdFunction<Rel> || !detail::isStdFunction<Use>) {
      using B_ = BracketUse<A, Use>;
      return generalBracket(cs, std::move(acquire),
                            detail::ReleaseFn<MaybeT<M>, A, B_, Rel>(std::move(release)),
                            detail::UseFn<MaybeT<M>, A, Use>(std::move(use)));
    } else {
      using B = BracketUse<A, Use>;
      using C = BracketRelease<A, B, Rel>;
      using OA = std::optional<A>;
      using OB = std::optional<B>;
      using OC = std::optional<C>;
      // M knows nothing of early ends, so an empty acquire counts as a success for it and it goes
      // on to use and release. Both lambdas must therefore test the resource before they
      // dereference it.
      auto inner = MonadMask<M>::generalBracket(
          cs.push("generalBracket"), acquire.runMaybeT(),
          [release = std::move(release)](const OA &a, const ExitCase<OB> &ec) -> Act<M, OC> {
            // Nothing was acquired, so the caller's release is not called.
            if (!a)
              return Monad<M>::pure(OC());
            switch (ec.index()) {
            case 0: {
              const OB &b = std::get<0>(ec).value;
              // M reports success here because use gave it a value, though an empty one.
              // ExitCaseSuccess<B> needs a real B, so the empty case has to be told apart before b
              // is dereferenced.
              if (!b)
                return release(*a, ExitCase<B>(exitCaseAbort)).runMaybeT();
              return release(*a, ExitCase<B>(ExitCaseSuccess<B>{*b})).runMaybeT();
            }
            case 1:
              // The exception alternative holds no B and moves from ExitCase<OB> to ExitCase<B> as
              // it is.
              return release(*a, ExitCase<B>(std::get<1>(ec))).runMaybeT();
            default:
              // M itself ended without a value or an exception, for instance through a layer
              // further down.
              return release(*a, ExitCase<B>(exitCaseAbort)).runMaybeT();
            }
          },
          [use = std::move(use)](const OA &a) -> Act<M, OB> {
            if (!a)
              return Monad<M>::pure(OB());
            return use(*a).runMaybeT();
          });
      return wrap(fmap(
          [](std::pair<OB, OC> r) -> std::optional<std::pair<B, C>> {
            // Both parts are needed to build the pair. If use gives 5 and release gives nothing,
            // the 5 is dropped and the whole bracket ends early. An empty acquire arrives here
            // with both parts empty.
            if (r.first && r.second)
              return std::pair<B, C>(std::move(*r.first), std::move(*r.second));
            return std::nullopt;
          },
          std::move(inner)));
    }
  }

private:
  // Matching on std::optional<T> strips the optional from the deduced type, so a bracket gives a
  // pair and not an optional pair.
  template <class T> static Act<MaybeT<M>, T> wrap(Act<M, std::optional<T>> m) {
    return Act<MaybeT<M>, T>(std::move(m));
  }
};

} // namespace Control::Monad::Catch
