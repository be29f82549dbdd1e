// The base I/O context and the local state thread.
//
// Act<IO, T> is a deferred action: io(f) makes one from a callable, run()
// runs it. The struct IO is also the home of the direct-style forms, which
// run at once on plain callables:
//
//   IO::throwM(e)                          raise e now
//   IO::catch_<E>(action, handler)         handler(const E&) runs masked
//   IO::mask(body), IO::uninterruptibleMask(body)
//                                          body(restore); restore(f) runs f in
//                                          the masking state at entry
//   IO::generalBracket(acquire, release, use) -> std::pair<B, C>
//                                          release(A&, const ExitCase<B>&)
//   IO::bracket, bracket_, finally, bracketOnError, onException, onError,
//   IO::mask_, uninterruptibleMask_, catchAll, catchIOError, catchIf,
//   catchJust, handle, handleAll, handleIOError, handleIf, handleJust,
//   try_<E>, tryJust<E>, catches
//
// In this context acquire and release run with asynchronous exceptions masked
// and use in the caller's state; a catch handler runs masked; every operation
// leaves the thread in the masking state it entered with. Its raise drops the
// call-site record (the runtime's exceptions have no place for it), so the
// bracket family takes a record or a source location and builds nothing from
// it: entering and leaving a bracket costs only the masking changes.
//
// The direct-style forms run plain callables: a step that gives a deferred
// action (an Act) is rejected when it is compiled, since the action would
// only run after the operation had ended (after release, outside the catch,
// unmasked). Run it inside the step (.run()) or use the deferred form.
#pragma once

#include <Control/Monad/Catch/Class.hpp>
#include <Control/Monad/Catch/Deferred.hpp>
#include <Control/Monad/Catch/Either.hpp>
#include <Control/Monad/Catch/Fix.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/Mask.hpp>

#include <Control/Monad/Catch/SourceLocation.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace Control::Monad::Catch {

using Kiln::MaskingState;

template <class M, class A> class Handler;

namespace detail {

// The raise of the base I/O context. The record has no place to go in the
// runtime's exceptions, so it ends here.
template <class E> [[noreturn]] void raiseIO(const CallStack &, const E &e) {
  if constexpr (std::is_same_v<E, SomeException>)
    e.rethrow();
  else
    throw e;
}

// The result of a step of a direct-style operation, which must not be a
// deferred action.
template <class R> struct DirectStep {
  static_assert(!AnAct<R>,
                "a direct-style IO operation was given a step that gives a deferred action (an "
                "Act), which would run only after the operation has ended: run it inside the step "
                "(.run()) or use the deferred form of the operation");
  using type = R;
};
template <class F, class... A> using DirectResult = typename DirectStep<ResultU<F, A...>>::type;

// Runs f as the base I/O catch runs a handler: masked interruptibly when the
// thread is unmasked, otherwise in the current state.
template <class F> decltype(auto) runHandler(F &&f) {
  if (Kiln::getMaskingState() == MaskingState::Unmasked)
    return Kiln::maskAsyncExceptions(std::forward<F>(f));
  return std::forward<F>(f)();
}

} // namespace detail

struct IO;

// The restore function of the base I/O context: runs an action (deferred, or
// a plain callable at once) in the masking state it holds.
struct IORestore {
  MaskingState state;

  template <class T> Act<IO, T> operator()(Act<IO, T> a) const;
  template <class F>
  requires std::invocable<F &> &&(!AnAct<F>)detail::DirectResult<F &> operator()(F &&f) const {
    return Kiln::withMaskingState(state, [&] { return detail::invokeU(f); });
  }
};

namespace detail {

// The base I/O generalBracket. When use raises, its exception is raised again
// as the base I/O throwM raises (raiseIO), which drops the call-site record:
// so the record the caller hands in is not needed here, and a bracket builds
// and keeps none.
template <class Acq, class Rel, class Use>
auto ioGeneralBracket(Acq &acquire, Rel &release, Use &use) {
  using A = DirectResult<Acq &>;
  using B = DirectResult<Use &, A &>;
  using C = DirectResult<Rel &, A &, const ExitCase<B> &>;
  auto steps = [&](IORestore restore) -> std::pair<B, C> {
    A resource = invokeU(acquire);
    // Use's value leaves the try block as the lambda's result: the handler
    // never returns.
    auto used = [&]() -> B {
      try {
        return restore([&]() -> B { return invokeU(use, resource); });
      } catch (...) {
        const SomeException x = SomeException::current();
        // Release runs in this handler, which is masked as the state of the
        // steps is; an exception from it leaves in place of x.
        invokeU(release, resource, ExitCase<B>(ExitCaseException{x}));
        x.rethrow();
      }
    };
    ExitCase<B> outcome(std::in_place_index<0>, ExitCaseSuccess<B>{used()});
    // The alternative just built; release sees it const.
    B &value = std::get_if<0>(&outcome)->value;
    C c = invokeU(release, resource, std::as_const(outcome));
    return {std::move(value), std::move(c)};
  };
  switch (Kiln::getMaskingState()) {
  case MaskingState::Unmasked:
    return Kiln::maskAsyncExceptions([&] { return steps(IORestore{MaskingState::Unmasked}); });
  case MaskingState::MaskedInterruptible:
    return steps(IORestore{MaskingState::MaskedInterruptible});
  default:
    return steps(IORestore{MaskingState::MaskedUninterruptible});
  }
}

} // namespace detail

struct IO {
  // -- direct style: the interface operations -------------------------------

  template <ExceptionType E>
  [[noreturn]] static void throwM(const E &e, SourceLocation loc = SourceLocation::current()) {
    detail::raiseIO(CallStack::at("throwM", loc).push("throwIO"), e);
  }
  template <ExceptionType E> [[noreturn]] static void throwM(const CallStack &cs, const E &e) {
    detail::raiseIO(cs.push("throwIO"), e);
  }

  // Runs action; when it raises an E, runs handler on it (masked) instead.
  template <class E, class F, class H>
  static detail::DirectResult<F &> catch_(F action, H handler) {
    return catchJust<E>([](const E &e) { return &e; }, std::move(action), std::move(handler));
  }

  template <class F> static auto mask(F body) {
    using B [[maybe_unused]] = detail::DirectResult<F &, IORestore>;
    switch (Kiln::getMaskingState()) {
    case MaskingState::Unmasked:
      return Kiln::maskAsyncExceptions(
          [&] { return detail::invokeU(body, IORestore{MaskingState::Unmasked}); });
    case MaskingState::MaskedInterruptible:
      return detail::invokeU(body, IORestore{MaskingState::MaskedInterruptible});
    default:
      return detail::invokeU(body, IORestore{MaskingState::MaskedUninterruptible});
    }
  }

  template <class F> static auto uninterruptibleMask(F body) {
    using B [[maybe_unused]] = detail::DirectResult<F &, IORestore>;
    switch (Kiln::getMaskingState()) {
    case MaskingState::Unmasked:
      return Kiln::maskUninterruptible(
          [&] { return detail::invokeU(body, IORestore{MaskingState::Unmasked}); });
    case MaskingState::MaskedInterruptible:
      return Kiln::maskUninterruptible(
          [&] { return detail::invokeU(body, IORestore{MaskingState::MaskedInterruptible}); });
    default:
      return detail::invokeU(body, IORestore{MaskingState::MaskedUninterruptible});
    }
  }

  // acquire() -> A; use(A&) -> B; release(A&, const ExitCase<B>&) -> C.
  // Gives (B, C). Acquire and release run masked, use in the caller's state.
  template <class Acq, class Rel, class Use>
  static auto generalBracket(const CallStack &, Acq acquire, Rel release, Use use) {
    return detail::ioGeneralBracket(acquire, release, use);
  }
  template <class Acq, class Rel, class Use>
  requires detail::NotCallStack<Acq>
  static auto generalBracket(Acq acquire, Rel release, Use use,
                             SourceLocation = SourceLocation::current()) {
    return detail::ioGeneralBracket(acquire, release, use);
  }

  // -- direct style: the derived combinators --------------------------------

  template <class F> static auto mask_(F body) {
    return mask([&](const IORestore &) { return detail::invokeU(body); });
  }
  template <class F> static auto uninterruptibleMask_(F body) {
    return uninterruptibleMask([&](const IORestore &) { return detail::invokeU(body); });
  }

  template <class F, class H> static auto catchAll(F action, H handler) {
    return catch_<SomeException>(std::move(action), std::move(handler));
  }
  template <class F, class H> static auto catchIOError(F action, H handler) {
    return catch_<Kiln::IOError>(std::move(action), std::move(handler));
  }
  // Catches an E for which test gives true; any other exception leaves
  // unchanged (the very object that was raised).
  template <class E, class P, class F, class H>
  static detail::DirectResult<F &> catchIf(P test, F action, H handler) {
    return catchJust<E>([&test](const E &e) -> const E * { return test(e) ? &e : nullptr; },
                        std::move(action), std::move(handler));
  }
  // select(const E&) gives an optional X (or a pointer to one); handler(X)
  // runs when it has a value, otherwise the exception leaves unchanged.
  template <class E, class S, class F, class H>
  static detail::DirectResult<F &> catchJust(S select, F action, H handler) {
    try {
      return detail::invokeU(action);
    } catch (...) {
      const SomeException se = SomeException::current();
      const E *e = Kiln::fromException<E>(se);
      if (!e)
        throw;
      auto chosen = select(*e);
      if (!chosen)
        throw;
      using HandlerResult [[maybe_unused]] =
          detail::DirectResult<H &, decltype(std::move(*chosen))>;
      return detail::runHandler([&]() -> detail::DirectResult<F &> {
        return detail::invokeU(handler, std::move(*chosen));
      });
    }
  }
  template <class E, class H, class F> static auto handle(H handler, F action) {
    return catch_<E>(std::move(action), std::move(handler));
  }
  template <class H, class F> static auto handleAll(H handler, F action) {
    return catchAll(std::move(action), std::move(handler));
  }
  template <class H, class F> static auto handleIOError(H handler, F action) {
    return catchIOError(std::move(action), std::move(handler));
  }
  template <class E, class P, class H, class F> static auto handleIf(P test, H handler, F action) {
    return catchIf<E>(std::move(test), std::move(action), std::move(handler));
  }
  template <class E, class S, class H, class F>
  static auto handleJust(S select, H handler, F action) {
    return catchJust<E>(std::move(select), std::move(action), std::move(handler));
  }

  // Right with the action's value, or Left with an E that it raised.
  template <class E, class F> static Either<E, detail::DirectResult<F &>> try_(F action) {
    using R = detail::DirectResult<F &>;
    return catch_<E>([&]() -> Either<E, R> { return Right<R>{detail::invokeU(action)}; },
                     [](const E &e) -> Either<E, R> { return Left<E>{e}; });
  }
  template <class E, class S, class F> static auto tryJust(S select, F action) {
    using R = detail::DirectResult<F &>;
    using X = typename std::invoke_result_t<S &, const E &>::value_type;
    return catchJust<E>(
        std::move(select), [&]() -> Either<X, R> { return Right<R>{detail::invokeU(action)}; },
        [](X x) -> Either<X, R> { return Left<X>{std::move(x)}; });
  }

  // Offers an exception of action to the handlers in order; the first whose
  // type matches runs. Without one the exception leaves unchanged.
  template <class F, class A> static A catches(F action, const std::vector<Handler<IO, A>> &hs);

  template <class Acq, class Rel, class Use>
  static auto bracket(Acq acquire, Rel release, Use use,
                      SourceLocation = SourceLocation::current()) {
    using A = detail::DirectResult<Acq &>;
    using B = detail::DirectResult<Use &, A &>;
    using C [[maybe_unused]] = detail::DirectResult<Rel &, A &>;
    auto releaseStep = [&](A &a, const ExitCase<B> &) { detail::invokeU(release, a); };
    return detail::ioGeneralBracket(acquire, releaseStep, use).first;
  }
  template <class Before, class After, class Thing>
  static auto bracket_(Before before, After after, Thing thing,
                       SourceLocation = SourceLocation::current()) {
    using A = detail::DirectResult<Before &>;
    using B = detail::DirectResult<Thing &>;
    using C [[maybe_unused]] = detail::DirectResult<After &>;
    auto releaseStep = [&](A &, const ExitCase<B> &) { detail::invokeU(after); };
    auto useStep = [&](A &) { return detail::invokeU(thing); };
    return detail::ioGeneralBracket(before, releaseStep, useStep).first;
  }
  template <class F, class Fin>
  static auto finally(F action, Fin finaliser, SourceLocation = SourceLocation::current()) {
    using B = detail::DirectResult<F &>;
    using C [[maybe_unused]] = detail::DirectResult<Fin &>;
    auto acquireStep = [] { return Unit{}; };
    auto releaseStep = [&](Unit &, const ExitCase<B> &) { detail::invokeU(finaliser); };
    auto useStep = [&](Unit &) { return detail::invokeU(action); };
    return detail::ioGeneralBracket(acquireStep, releaseStep, useStep).first;
  }
  template <class Acq, class Rel, class Use>
  static auto bracketOnError(Acq acquire, Rel release, Use use,
                             SourceLocation = SourceLocation::current()) {
    using A = detail::DirectResult<Acq &>;
    using B = detail::DirectResult<Use &, A &>;
    using C [[maybe_unused]] = detail::DirectResult<Rel &, A &>;
    auto releaseStep = [&](A &a, const ExitCase<B> &ec) {
      if (ec.index() != 0)
        detail::invokeU(release, a);
    };
    return detail::ioGeneralBracket(acquire, releaseStep, use).first;
  }
  // Runs handler when action raises, then raises the same exception again.
  template <class F, class H> static auto onException(F action, H handler) {
    using C [[maybe_unused]] = detail::DirectResult<H &>;
    return catchAll(std::move(action), [&](const SomeException &e) -> detail::DirectResult<F &> {
      detail::invokeU(handler);
      e.rethrow();
    });
  }
  template <class F, class H>
  static auto onError(F action, H handler, SourceLocation loc = SourceLocation::current()) {
    using C [[maybe_unused]] = detail::DirectResult<H &>;
    return bracketOnError([] { return Unit{}; }, [&](Unit &) { detail::invokeU(handler); },
                          [&](Unit &) { return detail::invokeU(action); }, loc);
  }
};

// ---------------------------------------------------------------------------
// Deferred actions of the base I/O context

template <class T> class [[nodiscard]] Act<IO, T> : public detail::Deferred<IO, T> {
public:
  using detail::Deferred<IO, T>::Deferred;
};

// The action that runs f when it runs.
template <class F> Act<IO, detail::ResultU<F &>> io(F f) {
  return detail::deferred<IO>(std::move(f));
}

template <class T> Act<IO, T> IORestore::operator()(Act<IO, T> a) const {
  return io(
      [s = state, a = std::move(a)] { return Kiln::withMaskingState(s, [&] { return a.run(); }); });
}

template <> struct Monad<IO> : detail::DeferredMonad<IO> {};

template <> struct MonadThrow<IO> {
  using is_instance = void;
  template <class T, class E> static Act<IO, T> throwM(const CallStack &cs, E e) {
    return io([cs = cs.push("throwIO"), e = std::move(e)]() -> T { detail::raiseIO(cs, e); });
  }
};

template <> struct MonadCatch<IO> {
  using is_instance = void;
  template <class E, class A, class H>
  static Act<IO, A> catch_(const CallStack &, Act<IO, A> action, H handler) {
    return io([action = std::move(action), handler = std::move(handler)] {
      return IO::catch_<E>([&] { return action.run(); },
                           [&](const E &e) { return handler(e).run(); });
    });
  }
};

template <> struct MonadMask<IO> {
  using is_instance = void;
  template <class F> static auto mask(const CallStack &, F body) {
    using B = ValueOf<std::invoke_result_t<F &, const IORestore &>>;
    return io([body = std::move(body)]() -> B {
      return IO::mask([&](const IORestore &restore) { return body(restore).run(); });
    });
  }
  template <class F> static auto uninterruptibleMask(const CallStack &, F body) {
    using B = ValueOf<std::invoke_result_t<F &, const IORestore &>>;
    return io([body = std::move(body)]() -> B {
      return IO::uninterruptibleMask([&](const IORestore &restore) { return body(restore).run(); });
    });
  }
  template <class A, class Rel, class Use>
  static auto generalBracket(const CallStack &cs, Act<IO, A> acquire, Rel release, Use use) {
    if constexpr (!detail::isStdFunction<Rel> || !detail::isStdFunction<Use>) {
      using B_ = BracketUse<A, Use>;
      return generalBracket(cs, std::move(acquire),
                            detail::ReleaseFn<IO, A, B_, Rel>(std::move(release)),
                            detail::UseFn<IO, A, Use>(std::move(use)));
    } else {
      using B = BracketUse<A, Use>;
      using C = BracketRelease<A, B, Rel>;
      return io([cs, acquire = std::move(acquire), release = std::move(release),
                 use = std::move(use)]() -> std::pair<B, C> {
        return IO::generalBracket(
            cs, [&] { return acquire.run(); },
            [&](const A &a, const ExitCase<B> &ec) { return release(a, ec).run(); },
            [&](const A &a) { return use(a).run(); });
      });
    }
  }
};

// The fixed point in the base I/O context: forcing the stand-for value before
// the action has given its value raises ErrorCall "cyclic evaluation in
// fixIO".
template <> struct MonadFix<IO> {
  using is_instance = void;
  template <class T, class F> static Act<IO, T> mfix(F f) {
    return detail::deferredFix<IO, T>(std::move(f), "cyclic evaluation in fixIO");
  }
};

template <class F, class A> A IO::catches(F action, const std::vector<Handler<IO, A>> &hs) {
  using R [[maybe_unused]] = detail::DirectResult<F &>;
  try {
    return detail::invokeU(action);
  } catch (...) {
    const SomeException se = SomeException::current();
    for (const auto &h : hs)
      if (auto act = h(se))
        return detail::runHandler([&] { return act->run(); });
    throw;
  }
}

// ---------------------------------------------------------------------------
// The local state thread: deferred actions like the base I/O context's, run
// by runST; S keeps one thread's actions apart from another's.

template <class S> struct ST {};

template <class S, class T> class [[nodiscard]] Act<ST<S>, T> : public detail::Deferred<ST<S>, T> {
public:
  using detail::Deferred<ST<S>, T>::Deferred;
};

template <class S, class F> Act<ST<S>, detail::ResultU<F &>> st(F f) {
  return detail::deferred<ST<S>>(std::move(f));
}
template <class S, class T> T runST(const Act<ST<S>, T> &a) {
  return a.run();
}

template <class S> struct Monad<ST<S>> : detail::DeferredMonad<ST<S>> {};

// Raises exactly as the base I/O context does.
template <class S> struct MonadThrow<ST<S>> {
  using is_instance = void;
  template <class T, class E> static Act<ST<S>, T> throwM(const CallStack &cs, E e) {
    return st<S>([cs = cs.push("throwIO"), e = std::move(e)]() -> T { detail::raiseIO(cs, e); });
  }
};

} // namespace Control::Monad::Catch
