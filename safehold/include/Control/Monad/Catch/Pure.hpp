// The pure exception context: CatchT<M> gives any context M (the identity
// context among them) throwing, catching and masking without the base I/O
// context. An exception thrown with throwM is a failure value, Left holding
// it as a SomeException, in the result of M; catch tests it by type. Every
// combinator of Catch/Combinators.hpp works in it.
//
//   Act<CatchT<M>, T> wraps Act<M, Either<SomeException, T>>
//   runCatchT(a) -> Act<M, Either<SomeException, T>>
//   runCatch(a)  -> Either<SomeException, T>   (a over the identity context)
//   mapCatchT(f, a): f applied to the action of M underneath
//
// Besides MonadThrow, MonadCatch and MonadMask (mask and uninterruptibleMask
// hand the body the identity as restore function): MonadFail (fail<Ctx,
// T>(text): a user error with that description), MonadPlus and Alternative
// (mzero and empty: a user error with the empty description; mplus and alt,
// which spells <|>, run the second action when the first fails; many and
// some run as loops), MonadFix (over a context with one), Foldable and
// Traversable (over a context with them; failures count as no value),
// lifting (lift, liftIO) and the reader, state and writer operations of the
// context below (listen and pass keep a failure as it is).
//
// Not for real resources over the base I/O context: an exception that M
// itself raises at run time (a lifted I/O action that throws) is not a
// failure value. It passes through every CatchT operation, catch included,
// so a generalBracket whose use step raises one does not run its release
// step; and mask does not mask. Use the base I/O context's bracket for
// resources.
#pragma once

#include <Control/Monad/Catch/Class.hpp>
#include <Control/Monad/Catch/Fix.hpp>
#include <Control/Monad/Catch/Foldable.hpp>
#include <Control/Monad/Catch/Identity.hpp>
#include <Control/Monad/Catch/Layers.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/Lazy.hpp>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Control::Monad::Catch::Pure {

template <class M> struct CatchT { using inner = M; };

template <class Ctx> struct MonadFail;
template <class Ctx> struct MonadPlus;

} // namespace Control::Monad::Catch::Pure

namespace Control::Monad::Catch {

template <class M, class T> class [[nodiscard]] Act<Pure::CatchT<M>, T> {
public:
  using Result = Either<SomeException, T>;
  explicit Act(Act<M, Result> m) : m_(std::move(m)) {}
  const Act<M, Result> &runCatchT() const &noexcept { return m_; }
  const Act<M, Result> &inner() const &noexcept { return m_; }
  Act<M, Result> inner() &&noexcept { return std::move(m_); }

private:
  Act<M, Result> m_;
};

template <class M>
struct Monad<Pure::CatchT<M>> : detail::EitherLayerMonad<Pure::CatchT<M>, SomeException> {};
template <class M>
struct Lift<Pure::CatchT<M>> : detail::EitherLayerLift<Pure::CatchT<M>, SomeException> {};

namespace detail {
template <class M, class T> Act<Pure::CatchT<M>, T> failWith(SomeException e) {
  return Act<Pure::CatchT<M>, T>(
      Monad<M>::pure(Either<SomeException, T>(Left<SomeException>{std::move(e)})));
}
} // namespace detail

// ---------------------------------------------------------------------------
// throw, catch, mask

template <class M> struct MonadThrow<Pure::CatchT<M>> {
  using is_instance = void;
  template <class T, class E> static Act<Pure::CatchT<M>, T> throwM(const CallStack &, E e) {
    return detail::failWith<M, T>(Kiln::toException(std::move(e)));
  }
};

template <class M> struct MonadCatch<Pure::CatchT<M>> {
  using is_instance = void;
  template <class E, class A, class H>
  static Act<Pure::CatchT<M>, A> catch_(const CallStack &, Act<Pure::CatchT<M>, A> action,
                                        H handler) {
    using R = Either<SomeException, A>;
    using Fn = std::function<Act<Pure::CatchT<M>, A>(const E &)>;
    return Act<Pure::CatchT<M>, A>(
        Monad<M>::bind(std::move(action).inner(), [h = Fn(std::move(handler))](R r) -> Act<M, R> {
          if (r.isLeft())
            if (const E *e = Kiln::fromException<E>(r.left()))
              return h(*e).inner();
          return Monad<M>::pure(std::move(r));
        }));
  }
};

template <class M> struct MonadMask<Pure::CatchT<M>> {
  using is_instance = void;
  template <class F> static auto mask(const CallStack &, F body) { return body(IdentityRestore{}); }
  template <class F> static auto uninterruptibleMask(const CallStack &, F body) {
    return body(IdentityRestore{});
  }
  // A failure of release wins over the use step's outcome; ExitCaseAbort
  // never arises.
  template <class A, class Rel, class Use>
  static auto generalBracket(const CallStack &, Act<Pure::CatchT<M>, A> acquire, Rel release,
                             Use use) {
    using B = BracketUse<A, Use>;
    using C = BracketRelease<A, B, Rel>;
    using RA = Either<SomeException, A>;
    using RB = Either<SomeException, B>;
    using RC = Either<SomeException, C>;
    using RP = Either<SomeException, std::pair<B, C>>;
    using ReleaseFn = std::function<Act<Pure::CatchT<M>, C>(const A &, const ExitCase<B> &)>;
    using UseFn = std::function<Act<Pure::CatchT<M>, B>(const A &)>;
    return Act<Pure::CatchT<M>, std::pair<B, C>>(Monad<M>::bind(
        std::move(acquire).inner(),
        [release = ReleaseFn(std::move(release)), use = UseFn(std::move(use))](RA a) -> Act<M, RP> {
          if (a.isLeft())
            return Monad<M>::pure(RP(Left<SomeException>{std::move(a.left())}));
          A r = std::move(a.right());
          return Monad<M>::bind(use(r).inner(), [release, r](RB b) -> Act<M, RP> {
            if (b.isLeft()) {
              SomeException x = b.left();
              return Catch::fmap(
                  [x](RC c) {
                    return RP(Left<SomeException>{c.isLeft() ? std::move(c.left()) : x});
                  },
                  release(r, ExitCase<B>(ExitCaseException{x})).inner());
            }
            B bv = std::move(b.right());
            return Catch::fmap(
                [bv](RC c) -> RP {
                  if (c.isLeft())
                    return Left<SomeException>{std::move(c.left())};
                  return Right<std::pair<B, C>>{{bv, std::move(c.right())}};
                },
                release(r, ExitCase<B>(ExitCaseSuccess<B>{bv})).inner());
          });
        }));
  }
};

// ---------------------------------------------------------------------------
// fixed point, folding, traversal

// The stand-for value is the value of the final value alternative; forcing
// it when the result is a failure raises ErrorCall "empty mfix argument".
template <HasMonadFix M> struct MonadFix<Pure::CatchT<M>> {
  using is_instance = void;
  template <class T, class F> static Act<Pure::CatchT<M>, T> mfix(F f) {
    using R = Either<SomeException, T>;
    return Act<Pure::CatchT<M>, T>(
        MonadFix<M>::template mfix<R>([f = std::move(f)](const Kiln::Lazy<R> &result) {
          const Kiln::Lazy<T> standFor([result]() -> T {
            const R &r = result.force();
            if (r.isLeft())
              throw Kiln::ErrorCall("empty mfix argument");
            return r.right();
          });
          return Act<Pure::CatchT<M>, T>(f(standFor)).inner();
        }));
  }
};

template <HasFoldable M> struct Foldable<Pure::CatchT<M>> {
  using is_instance = void;
  template <class T> static std::vector<T> toList(const Act<Pure::CatchT<M>, T> &a) {
    std::vector<T> out;
    for (auto &r : Foldable<M>::toList(a.inner()))
      if (r.isRight())
        out.push_back(std::move(r.right()));
    return out;
  }
};

template <HasTraversable M> struct Traversable<Pure::CatchT<M>> {
  using is_instance = void;
  template <class F, class A, class G> static auto traverse(G g, const Act<Pure::CatchT<M>, A> &t) {
    using B = ValueOf<std::invoke_result_t<G &, A>>;
    using RA = Either<SomeException, A>;
    using RB = Either<SomeException, B>;
    auto inner = Traversable<M>::template traverse<F>(
        [g = std::move(g)](RA r) -> Act<F, RB> {
          if (r.isLeft())
            return Monad<F>::pure(RB(Left<SomeException>{std::move(r.left())}));
          return Catch::fmap([](B b) { return RB(Right<B>{std::move(b)}); },
                             g(std::move(r.right())));
        },
        t.inner());
    return Catch::fmap([](Act<M, RB> m) { return Act<Pure::CatchT<M>, B>(std::move(m)); },
                       std::move(inner));
  }
};

// ---------------------------------------------------------------------------
// the reader, state and writer operations of the context below

namespace detail {
template <class M> inline constexpr bool passesReader<Pure::CatchT<M>> = true;
template <class M> inline constexpr bool passesState<Pure::CatchT<M>> = true;
} // namespace detail

template <class M>
requires HasMonadWriter<M>
struct MonadWriter<Pure::CatchT<M>> {
  using output_type = typename MonadWriter<M>::output_type;
  using W = output_type;
  static Act<Pure::CatchT<M>, Unit> tell(W w) {
    return Lift<Pure::CatchT<M>>::lift(MonadWriter<M>::tell(std::move(w)));
  }
  // A failure is given unchanged; the output it wrote stays written below.
  template <class T>
  static Act<Pure::CatchT<M>, std::pair<T, W>> listen(Act<Pure::CatchT<M>, T> c) {
    using R = Either<SomeException, std::pair<T, W>>;
    return Act<Pure::CatchT<M>, std::pair<T, W>>(Catch::fmap(
        [](std::pair<Either<SomeException, T>, W> p) -> R {
          if (p.first.isLeft())
            return Left<SomeException>{std::move(p.first.left())};
          return Right<std::pair<T, W>>{{std::move(p.first.right()), std::move(p.second)}};
        },
        MonadWriter<M>::listen(std::move(c).inner())));
  }
  // f is applied to the output c wrote when c gives (v, f); a failure
  // leaves the output as it is.
  template <class T, class F>
  static Act<Pure::CatchT<M>, T> pass(Act<Pure::CatchT<M>, std::pair<T, F>> c) {
    using Fn = std::function<W(W)>;
    using R = Either<SomeException, T>;
    auto withFn = Catch::fmap(
        [](Either<SomeException, std::pair<T, F>> e) -> std::pair<R, Fn> {
          if (e.isLeft())
            return {R(Left<SomeException>{std::move(e.left())}), Fn([](W w) { return w; })};
          return {R(Right<T>{std::move(e.right().first)}), Fn(std::move(e.right().second))};
        },
        std::move(c).inner());
    return Act<Pure::CatchT<M>, T>(MonadWriter<M>::pass(std::move(withFn)));
  }
};

} // namespace Control::Monad::Catch

namespace Control::Monad::Catch::Pure {

template <class M, class T> Act<M, Either<SomeException, T>> runCatchT(const Act<CatchT<M>, T> &a) {
  return a.runCatchT();
}
template <class T> Either<SomeException, T> runCatch(const Act<CatchT<Identity>, T> &a) {
  return runIdentity(a.runCatchT());
}
// f: Act<M, Either<SomeException, A>> -> Act<N, Either<SomeException, B>>.
template <class M, class T, class F> auto mapCatchT(F f, const Act<CatchT<M>, T> &a) {
  using R = std::invoke_result_t<F &, const Act<M, Either<SomeException, T>> &>;
  using B = typename ValueOf<R>::right_type;
  return Act<CatchT<ContextOf<R>>, B>(f(a.runCatchT()));
}

// ---------------------------------------------------------------------------
// failure with a message, and choice

namespace detail {
// The step of many: a value is appended and the loop goes on; a failure
// stops it with the values so far. Moves them on the last use.
template <class T, class Next> struct AppendOrStop {
  std::vector<T> vs;
  Next operator()(Either<SomeException, T> r) const & { return AppendOrStop{vs}(std::move(r)); }
  Next operator()(Either<SomeException, T> r) && {
    using Done = typename Next::right_type;
    if (r.isLeft())
      return Right<Done>{Right<std::vector<T>>{std::move(vs)}};
    vs.push_back(std::move(r.right()));
    return Left<std::vector<T>>{std::move(vs)};
  }
};
} // namespace detail

template <class M> struct MonadFail<CatchT<M>> {
  using is_instance = void;
  template <class T> static Act<CatchT<M>, T> fail(std::string text) {
    return Catch::detail::failWith<M, T>(Kiln::toException(Kiln::userError(std::move(text))));
  }
};

template <class M> struct MonadPlus<CatchT<M>> {
  using is_instance = void;
  template <class T> static Act<CatchT<M>, T> mzero() {
    return MonadFail<CatchT<M>>::template fail<T>("");
  }
  // The first action's value, or, when it fails, the second action's
  // outcome (the first failure is dropped).
  template <class T> static Act<CatchT<M>, T> mplus(Act<CatchT<M>, T> a, Act<CatchT<M>, T> b) {
    using R = Either<SomeException, T>;
    return Act<CatchT<M>, T>(
        Monad<M>::bind(std::move(a).inner(), [b = std::move(b)](R r) -> Act<M, R> {
          if (r.isLeft())
            return b.inner();
          return Monad<M>::pure(std::move(r));
        }));
  }
  // Runs a until it fails; gives the values before the failure, after
  // those in acc.
  template <class T>
  static Act<CatchT<M>, std::vector<T>> manyFrom(Act<CatchT<M>, T> a, std::vector<T> acc) {
    using V = std::vector<T>;
    using Next = Either<V, Either<SomeException, V>>;
    return Act<CatchT<M>, V>(Catch::tailRecM<M>(
        [a = std::move(a)](V vs) {
          return Catch::fmap(detail::AppendOrStop<T, Next>{std::move(vs)}, a.inner());
        },
        std::move(acc)));
  }
};

template <class Ctx>
concept HasMonadFail = requires {
  typename MonadFail<Ctx>::is_instance;
};
template <class Ctx>
concept HasMonadPlus = requires {
  typename MonadPlus<Ctx>::is_instance;
};

template <HasMonadFail Ctx, class T> Act<Ctx, T> fail(std::string text) {
  return MonadFail<Ctx>::template fail<T>(std::move(text));
}
template <HasMonadPlus Ctx, class T> Act<Ctx, T> mzero() {
  return MonadPlus<Ctx>::template mzero<T>();
}
template <HasMonadPlus Ctx, class T> Act<Ctx, T> empty() {
  return mzero<Ctx, T>();
}
template <class Ctx, class T>
requires HasMonadPlus<Ctx> Act<Ctx, T> mplus(Act<Ctx, T> a, Act<Ctx, T> b) {
  return MonadPlus<Ctx>::mplus(std::move(a), std::move(b));
}
// <|>
template <class Ctx, class T>
requires HasMonadPlus<Ctx> Act<Ctx, T> alt(Act<Ctx, T> a, Act<Ctx, T> b) {
  return mplus(std::move(a), std::move(b));
}
// The values of a run again and again until it fails (none when it fails at
// once); never fails itself.
template <class Ctx, class T>
requires HasMonadPlus<Ctx> Act<Ctx, std::vector<T>> many(Act<Ctx, T> a) {
  return MonadPlus<Ctx>::manyFrom(std::move(a), {});
}
// As many, but a failure of the first run is the result.
template <class Ctx, class T>
requires HasMonadPlus<Ctx> Act<Ctx, std::vector<T>> some(Act<Ctx, T> a) {
  return bind(a, [a](T x) {
    std::vector<T> first;
    first.push_back(std::move(x));
    return MonadPlus<Ctx>::manyFrom(a, std::move(first));
  });
}

} // namespace Control::Monad::Catch::Pure
