// The error layer: ExceptT<E, M> wraps an action of M giving Either<E, T>; a
// Left is an early end with an error value (not an exception). catch lets it
// through, and a generalBracket whose use ends early gives release
// ExitCaseAbort.
//
//   runExceptT(a) -> Act<M, Either<E, T>>; exceptT(m) wraps one;
//   throwE<ExceptT<E, M>, T>(e) ends early with e.
#pragma once

#include <Control/Monad/Catch/Class.hpp>
#include <Control/Monad/Catch/Either.hpp>

#include <functional>

namespace Control::Monad::Catch {

// Builds computations over M that can stop early with an error value. An action here holds one
// action of M whose result is an Either, and each operation unwraps it, calls the matching
// operation of M and wraps the outcome again. Bind and the loop look inside the Either to decide
// whether to go on. To M a Left is an ordinary result, so the bracket has to inspect it on its
// own, while exceptions raised in M travel beneath the Either. Throwing, catching and masking are
// there only when M has them.
template <class E, class M> struct ExceptT {
  using inner = M;
  using error_type = E;
};

template <class Err, class M, class T> class [[nodiscard]] Act<ExceptT<Err, M>, T> {
public:
  explicit Act(Act<M, Either<Err, T>> m) : m_(std::move(m)) {}
  // Gives a reference into this action. On a temporary it lasts only to the end of the full
  // expression, so the lambdas below that end in this call return by value and copy it.
  const Act<M, Either<Err, T>> &runExceptT() const &noexcept { return m_; }
  const Act<M, Either<Err, T>> &inner() const &noexcept { return m_; }
  // Moves the wrapped action out, so bind and the loop can hand it to M without a copy; this
  // action must not be run afterwards.
  Act<M, Either<Err, T>> inner() &&noexcept { return std::move(m_); }

private:
  Act<M, Either<Err, T>> m_;
};

template <class Err, class M, class T>
Act<M, Either<Err, T>> runExceptT(const Act<ExceptT<Err, M>, T> &a) {
  return a.runExceptT();
}
template <class Err, class M, class T> Act<ExceptT<Err, M>, T> exceptT(Act<M, Either<Err, T>> m) {
  return Act<ExceptT<Err, M>, T>(std::move(m));
}
// L and T must be named by the caller, since neither can be deduced from e.
template <class L, class T> Act<L, T> throwE(typename L::error_type e) {
  using Err = typename L::error_type;
  return Act<L, T>(Monad<typename L::inner>::pure(Either<Err, T>(Left<Err>{std::move(e)})));
}

namespace detail {

// The sequencing shared by the layers whose action wraps an action of M
// giving Either<Err, T> (the error layer, and CatchT with Err =
// SomeException): a Left ends the sequence. Their Act has inner().
template <class L, class Err> struct EitherLayerMonad {
  using is_instance = void;
  using M = typename L::inner;
  template <class T> static auto pure(T &&x) {
    using V = std::decay_t<T>;
    return Act<L, V>(Monad<M>::pure(Either<Err, V>(Right<V>{std::forward<T>(x)})));
  }
  template <class A, class K> static auto bind(Act<L, A> m, K k) {
    using B = ValueOf<std::invoke_result_t<K &, A>>;
    using Fn = std::function<Act<L, B>(A)>;
    // The lambda names Either<Err, B> as its return type because its two branches must agree. A
    // Left is rebuilt rather than passed on, as Either<Err, A> and Either<Err, B> are different
    // types, and k is then not called.
    return Act<L, B>(Monad<M>::bind(
        std::move(m).inner(), [k = Fn(std::move(k))](Either<Err, A> a) -> Act<M, Either<Err, B>> {
          if (a.isLeft())
            return Monad<M>::pure(Either<Err, B>(Left<Err>{std::move(a.left())}));
          return k(std::move(a.right())).inner();
        }));
  }
  template <class F> static auto defer(F f) {
    using T = ValueOf<std::invoke_result_t<F &>>;
    return Act<L, T>(Catch::defer<M>([f = std::move(f)] { return Act<L, T>(f()).inner(); }));
  }
  // The loop of the context below, ending early at a Left.
  template <class F, class A> static auto tailRecM(F f, A a) {
    using R = ValueOf<std::invoke_result_t<F &, A>>;
    using B = typename R::right_type;
    using Next = Either<A, Either<Err, B>>;
    // In Next an outer Left carries the next seed and an outer Right stops M's loop. A step giving
    // Right(Left(5)) becomes Left(5), so f runs again with 5; Right(Right(7)) becomes
    // Right(Right(7)) and ends with 7; an early end Left(e) becomes Right(Left(e)), which stops
    // the loop with the error kept inside.
    return Act<L, B>(Catch::tailRecM<M>(
        [f = std::move(f)](A x) {
          return Catch::fmap(
              [](Either<Err, R> r) -> Next {
                if (r.isLeft())
                  return Right<Either<Err, B>>{Left<Err>{std::move(r.left())}};
                if (r.right().isLeft())
                  return Left<A>{std::move(r.right().left())};
                return Right<Either<Err, B>>{Right<B>{std::move(r.right().right())}};
              },
              Act<L, R>(f(std::move(x))).inner());
        },
        std::move(a)));
  }
  // f receives the action of M with the Either still in its result, and must give back an action
  // of the same type.
  template <class T, class F> static Act<L, T> mapUnderlying(Act<L, T> a, F f) {
    return Act<L, T>(f(std::move(a).inner()));
  }
};

template <class L, class Err> struct EitherLayerLift {
  template <class T> static Act<L, T> lift(Act<typename L::inner, T> m) {
    return Act<L, T>(
        Catch::fmap([](T x) { return Either<Err, T>(Right<T>{std::move(x)}); }, std::move(m)));
  }
};

} // namespace detail

template <class Err, class M>
struct Monad<ExceptT<Err, M>> : detail::EitherLayerMonad<ExceptT<Err, M>, Err> {};

template <class Err, class M>
struct Lift<ExceptT<Err, M>> : detail::EitherLayerLift<ExceptT<Err, M>, Err> {};

template <class Err, class M>
requires HasMonadThrow<M>
struct MonadThrow<ExceptT<Err, M>> {
  using is_instance = void;
  // Raises in M at type Either<Err, T>, so the exception does not become a Left and bind's Left
  // check plays no part in it.
  template <class T, class E> static Act<ExceptT<Err, M>, T> throwM(const CallStack &cs, E e) {
    return Act<ExceptT<Err, M>, T>(
        MonadThrow<M>::template throwM<Either<Err, T>>(cs.push("throwM"), std::move(e)));
  }
};

template <class Err, class M>
requires HasMonadCatch<M>
struct MonadCatch<ExceptT<Err, M>> {
  using is_instance = void;
  template <class E, class A, class H>
  static Act<ExceptT<Err, M>, A> catch_(const CallStack &cs, Act<ExceptT<Err, M>, A> action,
                                        H handler) {
    // Any other callable is first wrapped in a std::function and the call repeated, which then
    // takes the else branch. The "catch" frame is pushed only there, so it is added once.
    if constexpr (!detail::isStdFunction<H>) {
      return catch_<E>(cs, std::move(action),
                       std::function<Act<ExceptT<Err, M>, A>(const E &)>(std::move(handler)));
    } else {
      // The handler's own Either becomes the result, so a handler may itself end early with a
      // Left.
      return Act<ExceptT<Err, M>, A>(MonadCatch<M>::template catch_<E>(
          cs.push("catch"), action.runExceptT(),
          [handler = std::move(handler)](const E &e) { return handler(e).runExceptT(); }));
    }
  }
};

// Carries M's restore function up to this layer by applying it to the wrapped action. The call
// operator is a template, so one restore serves actions of different result types.
template <class IR> struct ExceptTRestore {
  IR inner;
  template <class Err, class M, class T>
  Act<ExceptT<Err, M>, T> operator()(Act<ExceptT<Err, M>, T> a) const {
    return Act<ExceptT<Err, M>, T>(inner(a.runExceptT()));
  }
};

template <class Err, class M>
requires HasMonadMask<M>
struct MonadMask<ExceptT<Err, M>> {
  using is_instance = void;
  using L = ExceptT<Err, M>;
  template <class F> static auto mask(const CallStack &cs, F body) {
    return wrap(MonadMask<M>::mask(cs.push("mask"), [body = std::move(body)](const auto &ir) {
      return body(ExceptTRestore<std::decay_t<decltype(ir)>>{ir}).runExceptT();
    }));
  }
  template <class F> static auto uninterruptibleMask(const CallStack &cs, F body) {
    return wrap(MonadMask<M>::uninterruptibleMask(
        cs.push("uninterruptibleMask"), [body = std::move(body)](const auto &ir) {
          return body(ExceptTRestore<std::decay_t<decltype(ir)>>{ir}).runExceptT();
        }));
  }
  // A release error wins over a use error; either wins over values.
  template <class A, class Rel, class Use>
  static auto generalBracket(const CallStack &cs, Act<L, A> acquire, Rel release, Use use) {
    // Release and use are brought to std::function form first; B_ is worked out from the original
    // use, because release's exit case depends on use's result type.
    if constexpr (!detail::isStdFunction<Rel> || !detail::isStdFunction<Use>) {
      using B_ = BracketUse<A, Use>;
      return generalBracket(cs, std::move(acquire),
                            detail::ReleaseFn<ExceptT<Err, M>, A, B_, Rel>(std::move(release)),
                            detail::UseFn<ExceptT<Err, M>, A, Use>(std::move(use)));
    } else {
      using B = BracketUse<A, Use>;
      using C = BracketRelease<A, B, Rel>;
      using EA = Either<Err, A>;
      using EB = Either<Err, B>;
      using EC = Either<Err, C>;
      // M counts an acquire that gave a Left as acquired and still goes on to use and release.
      // Both lambdas therefore test for it and return the same Left without calling the caller's
      // functions, so an acquire of Left(3) gives Left(3) overall.
      auto inner = MonadMask<M>::generalBracket(
          cs.push("generalBracket"), acquire.runExceptT(),
          [release = std::move(release)](const EA &a, const ExitCase<EB> &ec) -> Act<M, EC> {
            if (a.isLeft())
              return Monad<M>::pure(EC(Left<Err>{a.left()}));
            // Only the success case carries use's Either, so it is opened to tell a real value
            // from an early end. Case 1 is passed on as it stands, and whatever remains is an
            // abort.
            switch (ec.index()) {
            case 0: {
              const EB &b = std::get<0>(ec).value;
              if (b.isLeft())
                return release(a.right(), ExitCase<B>(exitCaseAbort)).runExceptT();
              return release(a.right(), ExitCase<B>(ExitCaseSuccess<B>{b.right()})).runExceptT();
            }
            case 1:
              return release(a.right(), ExitCase<B>(std::get<1>(ec))).runExceptT();
            default:
              return release(a.right(), ExitCase<B>(exitCaseAbort)).runExceptT();
            }
          },
          [use = std::move(use)](const EA &a) -> Act<M, EB> {
            if (a.isLeft())
              return Monad<M>::pure(EB(Left<Err>{a.left()}));
            return use(a.right()).runExceptT();
          });
      using R = Either<Err, std::pair<B, C>>;
      // The order of the two tests sets the priority: use giving Left(1) and release giving
      // Left(2) yields Left(2). A pair is built only when both sides are Right.
      return wrap(fmap(
          [](std::pair<EB, EC> r) -> R {
            if (r.second.isLeft())
              return Left<Err>{std::move(r.second.left())};
            if (r.first.isLeft())
              return Left<Err>{std::move(r.first.left())};
            return Right<std::pair<B, C>>{
                {std::move(r.first.right()), std::move(r.second.right())}};
          },
          std::move(inner)));
    }
  }

private:
  // Lets T be deduced from the Either, so callers need not spell out the result type.
  template <class T> static Act<L, T> wrap(Act<M, Either<Err, T>> m) {
    return Act<L, T>(std::move(m));
  }
};

} // namespace Control::Monad::Catch
