// The pure failure contexts: optional values (Maybe), lists (List) and one of
// two alternatives whose failure side is SomeException (EitherEx). Their
// actions are plain values; bind applies the continuation at once.
//
//   Maybe:    Act<Maybe, T> holds std::optional<T>; throwM gives nothing.
//   List:     Act<List, T> holds std::vector<T>; throwM gives the empty list.
//   EitherEx: Act<EitherEx, T> holds Either<SomeException, T>; throwM gives
//             Left with the exception; catch, mask and generalBracket work on
//             the values (mask runs the body once with the identity restore).
//
// Each has tailRecM (a loop), Foldable and Traversable.
#pragma once

#include <Control/Monad/Catch/Class.hpp>
#include <Control/Monad/Catch/Either.hpp>
#include <Control/Monad/Catch/Foldable.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace Control::Monad::Catch {

struct Maybe {};
struct List {};
struct EitherEx {};

// ---------------------------------------------------------------------------
// Maybe

template <class T> class [[nodiscard]] Act<Maybe, T> {
public:
  Act(std::optional<T> v) : v_(std::move(v)) {}
  // The reference points into this action and must not outlive it; the rvalue overload below moves
  // the value out instead.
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
  // k has to return an Act<Maybe, ...> itself, because its result type R is also built from
  // nullopt. When m holds nothing, k is not called.
  template <class A, class K> static auto bind(Act<Maybe, A> m, K k) {
    using R = std::invoke_result_t<K &, A>;
    std::optional<A> a = std::move(m).run();
    if (!a)
      return R(std::nullopt);
    return R(std::move(k)(std::move(*a)));
  }
  // Left carries the next seed, Right the final result, and nothing ends the loop with nothing. If
  // f maps 2 to Left 1, 1 to Left 0 and 0 to Right 9, seed 2 gives 9 after three calls at constant
  // stack depth.
  template <class F, class A> static auto tailRecM(F f, A a) {
    using B = typename ValueOf<std::invoke_result_t<F &, A>>::right_type;
    for (;;) {
      auto r = f(std::move(a)).run();
      if (!r)
        return Act<Maybe, B>(std::nullopt);
      if (r->isRight())
        return Act<Maybe, B>(std::optional<B>(std::move(r->right())));
      // The call of f left a moved-from, so it must be assigned before the next turn; A therefore
      // needs to be assignable.
      a = std::move(r->left());
    }
  }
};

template <> struct Foldable<Maybe> {
  using is_instance = void;
  template <class T> static std::vector<T> toList(const Act<Maybe, T> &a) {
    if (a.run())
      return {*a.run()};
    return {};
  }
};

template <> struct Traversable<Maybe> {
  using is_instance = void;
  // An empty t gives pure of nothing in F without calling g. Both returns must have the same type,
  // Act<F, Act<Maybe, B>>, for auto to be deduced.
  template <class F, class A, class G> static auto traverse(G g, const Act<Maybe, A> &t) {
    using B = ValueOf<std::invoke_result_t<G &, A>>;
    if (!t.run())
      return Monad<F>::pure(Act<Maybe, B>(std::nullopt));
    return Catch::fmap([](B b) { return Act<Maybe, B>(std::optional<B>(std::move(b))); },
                       g(*t.run()));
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

template <class T> class [[nodiscard]] Act<List, T> {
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
  // Calls k on the elements in order and joins the results: [1, 2] with k(x) = [x, 10x] gives [1,
  // 10, 2, 20]. An element for which k gives the empty list adds nothing.
  template <class A, class K> static auto bind(Act<List, A> m, K k) {
    using B = ValueOf<std::invoke_result_t<K &, A>>;
    std::vector<B> out;
    // run() on an rvalue returns the vector by value, and the loop keeps that temporary alive, so
    // the elements may be moved into k.
    for (A &a : std::move(m).run()) {
      std::vector<B> next = Act<List, B>(k(std::move(a))).run();
      out.insert(out.end(), std::make_move_iterator(next.begin()),
                 std::make_move_iterator(next.end()));
    }
    return Act<List, B>(std::move(out));
  }
  // Every branch is followed to its end, depth first, so the values come in
  // the order that binds would give them.
  template <class F, class A> static auto tailRecM(F f, A a) {
    using R = ValueOf<std::invoke_result_t<F &, A>>;
    using B = typename R::right_type;
    std::vector<B> out;
    // An explicit stack on the heap: an entry pairs the results of one call of f with the index of
    // the next one to read. With f(0) = [Left 1, Right 5] and f(1) = [Right 7], seed 0 gives [7,
    // 5], since Left 1 is expanded before Right 5 is read.
    std::vector<std::pair<std::vector<R>, std::size_t>> work;
    work.emplace_back(f(std::move(a)).run(), 0);
    while (!work.empty()) {
      auto &top = work.back();
      // A level read to its end is dropped; an empty one, from a branch that failed, goes the same
      // way at once.
      if (top.second == top.first.size()) {
        work.pop_back();
        continue;
      }
      // The element is moved out and the index advanced before the push below, which may
      // reallocate work and leave top dangling.
      R r = std::move(top.first[top.second++]);
      if (r.isRight())
        out.push_back(std::move(r.right()));
      else
        work.emplace_back(f(std::move(r.left())).run(), 0);
    }
    return Act<List, B>(std::move(out));
  }
};

template <> struct Foldable<List> {
  using is_instance = void;
  template <class T> static std::vector<T> toList(const Act<List, T> &a) { return a.run(); }
};

namespace detail {
// Appends a value to the vector it holds; moves the vector when it is the
// last use.
template <class B> struct PushBack {
  std::vector<B> v;
  // Copies v, so the same object can be applied to several values without one result showing in
  // the next.
  std::vector<B> operator()(B b) const & {
    std::vector<B> w = v;
    w.push_back(std::move(b));
    return w;
  }
  std::vector<B> operator()(B b) && {
    v.push_back(std::move(b));
    return std::move(v);
  }
};
} // namespace detail

template <> struct Traversable<List> {
  using is_instance = void;
  template <class F, class A, class G> static auto traverse(G g, const Act<List, A> &t) {
    using B = ValueOf<std::invoke_result_t<G &, A>>;
    Act<F, std::vector<B>> acc = Monad<F>::pure(std::vector<B>());
    // The binds are chained from the first element to the last, so effects of F come in list
    // order. g and x are captured by copy because F may run the continuation after this function
    // has returned. With F = Maybe, once g gives nothing for an element, it is not called for
    // later ones and the whole result is nothing.
    for (const A &x : t.run())
      acc = Catch::bind(std::move(acc), [g, x](std::vector<B> v) {
        return Catch::fmap(detail::PushBack<B>{std::move(v)}, g(x));
      });
    return Catch::fmap([](std::vector<B> v) { return Act<List, B>(std::move(v)); }, std::move(acc));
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

template <class T> class [[nodiscard]] Act<EitherEx, T> {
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
    Either<SomeException, A> a = std::move(m).run();
    if (a.isLeft())
      return R(Left<SomeException>{std::move(a.left())});
    return R(std::move(k)(std::move(a.right())));
  }
  // f gives an Either within an Either: an outer Left is a failure and ends the loop, an inner
  // Right is the final value, an inner Left the next seed.
  template <class F, class A> static auto tailRecM(F f, A a) {
    using B = typename ValueOf<std::invoke_result_t<F &, A>>::right_type;
    for (;;) {
      auto r = f(std::move(a)).run();
      if (r.isLeft())
        return Act<EitherEx, B>(Left<SomeException>{std::move(r.left())});
      if (r.right().isRight())
        return Act<EitherEx, B>(Right<B>{std::move(r.right().right())});
      a = std::move(r.right().left());
    }
  }
};

template <> struct Foldable<EitherEx> {
  using is_instance = void;
  template <class T> static std::vector<T> toList(const Act<EitherEx, T> &a) {
    if (a.run().isRight())
      return {a.run().right()};
    return {};
  }
};

template <> struct Traversable<EitherEx> {
  using is_instance = void;
  template <class F, class A, class G> static auto traverse(G g, const Act<EitherEx, A> &t) {
    using B = ValueOf<std::invoke_result_t<G &, A>>;
    // The failure of t is plain data to F: pure wraps it as a successful result in F, and g is not
    // called.
    if (t.run().isLeft())
      return Monad<F>::pure(Act<EitherEx, B>(Left<SomeException>{t.run().left()}));
    return Catch::fmap([](B b) { return Act<EitherEx, B>(Right<B>{std::move(b)}); },
                       g(t.run().right()));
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
  // The action is already computed, so this just inspects it. A Left whose exception is not an E
  // is returned unchanged, and a Left from the handler itself is not caught here.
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
  // If acquire is a Left, neither use nor release is called. Once there is a resource, release is
  // called whether use gives a value or a Left, and is told which. A Left from release wins: if
  // use fails with x and release with y, the result is Left y.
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
      // release succeeded, so its value is dropped and the failure of use becomes the result.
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
