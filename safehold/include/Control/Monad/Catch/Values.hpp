// The pure failure contexts: optional values (Maybe), lists (List) and one of
// two alternatives whose failure side is SomeException (EitherEx). Their
// actions are plain values; bind applies the continuation at once.
//
//   Maybe:    Act<Maybe, T> holds std::optional<T>; throwM gives nothing.
//   List:     Act<List, T> holds std::vector<T>; throwM gives the empty list.
//   EitherEx: Act<EitherEx, T> holds Either<SomeException, T>; throwM gives
//             Left with the exception; catch, mask and generalBracket work on
//             the values (mask runs the body once with the identity restore).
#pragma once

#include <Control/Monad/Catch/Class.hpp>
#include <Control/Monad/Catch/Either.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace Control::Monad::Catch {

struct Maybe {};
struct List {};
struct EitherEx {};

// ---------------------------------------------------------------------------
// Maybe

template <class T> class Act<Maybe, T> {
public:
  Act(std::optional<T> v) : v_(std::move(v)) {}
  const std::optional<T> &run() const &noexcept { return v_; }
  std::optional<T> run() && { return std::move(v_); }

private:
  std::optional<T> v_;
};

template <> struct Monad<Maybe> {
  using is_instance = void;
  template <class T> static Act<Maybe, std::decay_t<T>> pure(T &&x) {
    return std::optional<std::decay_t<T>>(std::forward<T>(x));
  }
  template <class A, class K> static auto bind(Act<Maybe, A> m, K k) {
    using R = std::invoke_result_t<K &, A>;
    if (!m.run())
      return R(std::nullopt);
    return k(*m.run());
  }
};

template <> struct MonadThrow<Maybe> {
  using is_instance = void;
  template <class T, class E> static Act<Maybe, T> throwM(const CallStack &, const E &) {
    return std::optional<T>();
  }
};

// ---------------------------------------------------------------------------
// List

template <class T> class Act<List, T> {
public:
  Act(std::vector<T> v) : v_(std::move(v)) {}
  const std::vector<T> &run() const &noexcept { return v_; }
  std::vector<T> run() && { return std::move(v_); }

private:
  std::vector<T> v_;
};

template <> struct Monad<List> {
  using is_instance = void;
  template <class T> static Act<List, std::decay_t<T>> pure(T &&x) {
    return std::vector<std::decay_t<T>>{std::forward<T>(x)};
  }
  template <class A, class K> static auto bind(Act<List, A> m, K k) {
    using B = ValueOf<std::invoke_result_t<K &, A>>;
    std::vector<B> out;
    for (const A &a : m.run()) {
      const Act<List, B> next = k(a);
      out.insert(out.end(), next.run().begin(), next.run().end());
    }
    return Act<List, B>(std::move(out));
  }
};

template <> struct MonadThrow<List> {
  using is_instance = void;
  template <class T, class E> static Act<List, T> throwM(const CallStack &, const E &) {
    return std::vector<T>();
  }
};

// ---------------------------------------------------------------------------
// EitherEx

template <class T> class Act<EitherEx, T> {
public:
  Act(Either<SomeException, T> v) : v_(std::move(v)) {}
  Act(Left<SomeException> l) : v_(std::move(l)) {}
  Act(Right<T> r) : v_(std::move(r)) {}
  const Either<SomeException, T> &run() const &noexcept { return v_; }
  Either<SomeException, T> run() && { return std::move(v_); }

private:
  Either<SomeException, T> v_;
};

template <> struct Monad<EitherEx> {
  using is_instance = void;
  template <class T> static Act<EitherEx, std::decay_t<T>> pure(T &&x) {
    return Right<std::decay_t<T>>{std::forward<T>(x)};
  }
  template <class A, class K> static auto bind(Act<EitherEx, A> m, K k) {
    using R = std::invoke_result_t<K &, A>;
    if (m.run().isLeft())
      return R(Left<SomeException>{m.run().left()});
    return k(m.run().right());
  }
};

template <> struct MonadThrow<EitherEx> {
  using is_instance = void;
  template <class T, class E> static Act<EitherEx, T> throwM(const CallStack &, const E &e) {
    return Left<SomeException>{Kiln::toException(e)};
  }
};

template <> struct MonadCatch<EitherEx> {
  using is_instance = void;
  template <class E, class A, class H>
  static Act<EitherEx, A> catch_(const CallStack &, Act<EitherEx, A> action, H handler) {
    if (action.run().isRight())
      return action;
    if (const E *e = Kiln::fromException<E>(action.run().left()))
      return handler(*e);
    return action;
  }
};

template <> struct MonadMask<EitherEx> {
  using is_instance = void;
  template <class F> static auto mask(const CallStack &, F body) { return body(IdentityRestore{}); }
  template <class F> static auto uninterruptibleMask(const CallStack &, F body) {
    return body(IdentityRestore{});
  }
  template <class A, class Rel, class Use>
  static auto generalBracket(const CallStack &, Act<EitherEx, A> acquire, Rel release, Use use) {
    using B = BracketUse<A, Use>;
    using C = BracketRelease<A, B, Rel>;
    using R = Act<EitherEx, std::pair<B, C>>;
    if (acquire.run().isLeft())
      return R(Left<SomeException>{acquire.run().left()});
    const A &resource = acquire.run().right();
    const Act<EitherEx, B> used = use(resource);
    if (used.run().isLeft()) {
      const Act<EitherEx, C> released =
          release(resource, ExitCase<B>(ExitCaseException{used.run().left()}));
      if (released.run().isLeft())
        return R(Left<SomeException>{released.run().left()});
      return R(Left<SomeException>{used.run().left()});
    }
    const Act<EitherEx, C> released =
        release(resource, ExitCase<B>(ExitCaseSuccess<B>{used.run().right()}));
    if (released.run().isLeft())
      return R(Left<SomeException>{released.run().left()});
    return R(Right<std::pair<B, C>>{{used.run().right(), released.run().right()}});
  }
};

} // namespace Control::Monad::Catch
