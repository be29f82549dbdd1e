// Combinators built once over the interfaces, for every context with the
// instances they need:
//
//   mask_, uninterruptibleMask_                       (MonadMask)
//   catchAll, catchIOError, catchIf<E>, catchJust<E>, handle<E>, handleAll,
//   handleIOError, handleIf<E>, handleJust<E>, try_<E>, tryJust<E>, catches
//                                                      (MonadCatch)
//   bracket, bracket_, finally, bracketOnError, onError (MonadMask)
//   onException                                       (MonadCatch)
//
// Each takes the caller's call-site record first (or builds it from the call
// site) and hands it on frozen to the operation it is built on; a rethrow
// gets the record with a "throwM" frame pushed. A rethrow raises the very
// exception object that was caught. None of them masks anything itself.
#pragma once

#include <Control/Monad/Catch/Class.hpp>
#include <Control/Monad/Catch/Either.hpp>

#include <Kiln/Exception.hpp>

#include <Control/Monad/Catch/SourceLocation.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace Control::Monad::Catch {

// Reduces the combinators to catch_, mask, uninterruptibleMask or generalBracket of the context's
// table, directly or through one another: finally goes through bracket_ and bracket, onError
// through bracketOnError. Forms without a record make one from a name and the caller's location,
// then forward to the form that takes it. Freezing keeps operations further down from adding
// frames, so the record shows the name the caller used. Combinators that can refuse an exception
// catch SomeException and decide inside the handler. The macro has to stay a default argument,
// because only there does current() give the caller's location.
#define SAFEHOLD_HERE SourceLocation loc = SourceLocation::current()

// ---------------------------------------------------------------------------
// masking without a restore function

template <class M, class B>
requires HasMonadMask<M> Act<M, B> mask_(const CallStack &cs, Act<M, B> body) {
  // The restore function is ignored, so body cannot return to the masking state at entry through
  // this call. The lambda is not mutable, so it returns a copy of body and can be called again.
  return MonadMask<M>::mask(cs.freeze(), [body = std::move(body)](const auto &) { return body; });
}
template <class M, class B>
requires HasMonadMask<M> Act<M, B> mask_(Act<M, B> body, SAFEHOLD_HERE) {
  return mask_(CallStack::at("mask_", loc), std::move(body));
}

template <class M, class B>
requires HasMonadMask<M> Act<M, B> uninterruptibleMask_(const CallStack &cs, Act<M, B> body) {
  // Drops restore as mask_ does; when part of the body must run in the entry state,
  // uninterruptibleMask with a body that takes restore is the form to use.
  return MonadMask<M>::uninterruptibleMask(cs.freeze(),
                                           [body = std::move(body)](const auto &) { return body; });
}
template <class M, class B>
requires HasMonadMask<M> Act<M, B> uninterruptibleMask_(Act<M, B> body, SAFEHOLD_HERE) {
  return uninterruptibleMask_(CallStack::at("uninterruptibleMask_", loc), std::move(body));
}

// ---------------------------------------------------------------------------
// catching

template <class M, class A, class H>
requires HasMonadCatch<M> Act<M, A> catchAll(const CallStack &cs, Act<M, A> action, H handler) {
  // Asking for SomeException matches whatever was raised. handler gets the wrapper, not the
  // exception inside it, and needs fromException to look for a particular type.
  return MonadCatch<M>::template catch_<SomeException>(cs.freeze(), std::move(action),
                                                       std::move(handler));
}
template <class M, class A, class H>
requires HasMonadCatch<M> Act<M, A> catchAll(Act<M, A> action, H handler, SAFEHOLD_HERE) {
  return catchAll(CallStack::at("catchAll", loc), std::move(action), std::move(handler));
}

template <class M, class A, class H>
requires HasMonadCatch<M> Act<M, A> catchIOError(const CallStack &cs, Act<M, A> action, H handler) {
  // The table does the selection by type, so other exceptions pass without being caught and no
  // rethrow is needed here.
  return MonadCatch<M>::template catch_<Kiln::IOError>(cs.freeze(), std::move(action),
                                                       std::move(handler));
}
template <class M, class A, class H>
requires HasMonadCatch<M> Act<M, A> catchIOError(Act<M, A> action, H handler, SAFEHOLD_HERE) {
  return catchIOError(CallStack::at("catchIOError", loc), std::move(action), std::move(handler));
}

// test(const E&) -> bool; handler(const E&) -> Act<M, A>.
template <class E, class M, class A, class P, class H>
requires HasMonadCatch<M> Act<M, A> catchIf(const CallStack &cs, P test, Act<M, A> action,
                                            H handler) {
  // freeze returns a frozen copy, so the cs captured below can still take a frame. Called without
  // a record, a refused exception is raised again with two frames, throwM and catchIf; through
  // handleIf, cs arrives frozen, push returns it unchanged and handleIf is the only frame. cs is
  // captured by copy because the handler can run after this call has returned.
  return MonadCatch<M>::template catch_<SomeException>(
      cs.freeze(), std::move(action),
      [cs, test = std::move(test), handler = std::move(handler)](const SomeException &se) {
        // e is null when the exception is of another type, so it is checked before test reads it.
        // With E = int and a test for x > 3, a 5 goes to handler, while a 2 or a std::string is
        // raised again.
        const E *e = Kiln::fromException<E>(se);
        if (e && test(*e))
          return handler(*e);
        // Passing se rather than *e keeps the caught object. The lambda's result type is deduced,
        // so both returns must be exactly Act<M, A>; a handler that returns a bare throwM(...)
        // does not compile here.
        return throwAt<M, A>(cs.push("throwM"), se);
      });
}
template <class E, class M, class A, class P, class H>
requires HasMonadCatch<M> Act<M, A> catchIf(P test, Act<M, A> action, H handler, SAFEHOLD_HERE) {
  return catchIf<E>(CallStack::at("catchIf", loc), std::move(test), std::move(action),
                    std::move(handler));
}

// select(const E&) -> std::optional<X>; handler(X) -> Act<M, A>.
template <class E, class M, class A, class S, class H>
requires HasMonadCatch<M> Act<M, A> catchJust(const CallStack &cs, S select, Act<M, A> action,
                                              H handler) {
  return MonadCatch<M>::template catch_<SomeException>(
      cs.freeze(), std::move(action),
      [cs, select = std::move(select), handler = std::move(handler)](const SomeException &se) {
        // Two cases lead to the rethrow: the exception is not an E, or select gives an empty
        // optional. If select turns 7 into an optional 70, handler runs with 70 and never sees the
        // 7. The chosen value is moved into handler.
        if (const E *e = Kiln::fromException<E>(se))
          if (auto chosen = select(*e))
            return handler(std::move(*chosen));
        return throwAt<M, A>(cs.push("throwM"), se);
      });
}
template <class E, class M, class A, class S, class H>
requires HasMonadCatch<M> Act<M, A> catchJust(S select, Act<M, A> action, H handler,
                                              SAFEHOLD_HERE) {
  return catchJust<E>(CallStack::at("catchJust", loc), std::move(select), std::move(action),
                      std::move(handler));
}

template <class E, class M, class A, class H>
requires HasMonadCatch<M> Act<M, A> handle(const CallStack &cs, H handler, Act<M, A> action) {
  return MonadCatch<M>::template catch_<E>(cs.freeze(), std::move(action), std::move(handler));
}
// NotCallStack rules this form out when the first argument is a record; without it, H would accept
// a CallStack as the handler. The other forms below that start with a function and take no record
// carry the same constraint.
template <class E, class M, class A, class H>
requires HasMonadCatch<M> && detail::NotCallStack<H> Act<M, A> handle(H handler, Act<M, A> action,
                                                                      SAFEHOLD_HERE) {
  return handle<E>(CallStack::at("handle", loc), std::move(handler), std::move(action));
}

template <class M, class A, class H>
requires HasMonadCatch<M> Act<M, A> handleAll(const CallStack &cs, H handler, Act<M, A> action) {
  // The record is frozen here and again in catchAll; freezing a frozen record changes nothing.
  return catchAll(cs.freeze(), std::move(action), std::move(handler));
}
template <class M, class A, class H>
requires HasMonadCatch<M> && detail::NotCallStack<H> Act<M, A>
handleAll(H handler, Act<M, A> action, SAFEHOLD_HERE) {
  return handleAll(CallStack::at("handleAll", loc), std::move(handler), std::move(action));
}

template <class M, class A, class H>
requires HasMonadCatch<M> Act<M, A> handleIOError(const CallStack &cs, H handler,
                                                  Act<M, A> action) {
  return catchIOError(cs.freeze(), std::move(action), std::move(handler));
}
template <class M, class A, class H>
requires HasMonadCatch<M> && detail::NotCallStack<H> Act<M, A>
handleIOError(H handler, Act<M, A> action, SAFEHOLD_HERE) {
  return handleIOError(CallStack::at("handleIOError", loc), std::move(handler), std::move(action));
}

template <class E, class M, class A, class P, class H>
requires HasMonadCatch<M> Act<M, A> handleIf(const CallStack &cs, P test, H handler,
                                             Act<M, A> action) {
  return catchIf<E>(cs.freeze(), std::move(test), std::move(action), std::move(handler));
}
template <class E, class M, class A, class P, class H>
requires HasMonadCatch<M> && detail::NotCallStack<P> Act<M, A>
handleIf(P test, H handler, Act<M, A> action, SAFEHOLD_HERE) {
  return handleIf<E>(CallStack::at("handleIf", loc), std::move(test), std::move(handler),
                     std::move(action));
}

template <class E, class M, class A, class S, class H>
requires HasMonadCatch<M> Act<M, A> handleJust(const CallStack &cs, S select, H handler,
                                               Act<M, A> action) {
  // cs is frozen before catchJust captures it, so an exception that select refuses is raised again
  // without a throwM frame.
  return catchJust<E>(cs.freeze(), std::move(select), std::move(action), std::move(handler));
}
template <class E, class M, class A, class S, class H>
requires HasMonadCatch<M> && detail::NotCallStack<S> Act<M, A>
handleJust(S select, H handler, Act<M, A> action, SAFEHOLD_HERE) {
  return handleJust<E>(CallStack::at("handleJust", loc), std::move(select), std::move(handler),
                       std::move(action));
}

// Right with the action's value, or Left with an E that escaped it; other
// exceptions pass.
template <class E, class M, class A>
requires HasMonadCatch<M> Act<M, Either<E, A>> try_(const CallStack &cs, Act<M, A> action) {
  // The mapping is applied inside the catch, so action and handler agree on the type Either<E, A>:
  // a value 5 becomes Right 5, a caught e becomes Left e. The wrappers tell the two apart even
  // where E and A are the same type.
  return MonadCatch<M>::template catch_<E>(
      cs.freeze(),
      fmap([](A a) { return Either<E, A>(Right<A>{std::move(a)}); }, std::move(action)),
      [](const E &e) { return Monad<M>::pure(Either<E, A>(Left<E>{e})); });
}
template <class E, class M, class A>
requires HasMonadCatch<M> Act<M, Either<E, A>> try_(Act<M, A> action, SAFEHOLD_HERE) {
  // The frame is named try, without the underscore that the C++ keyword forces on the function.
  return try_<E>(CallStack::at("try", loc), std::move(action));
}

// select(const E&) -> std::optional<X>: Left with the X, or, for none, the
// same exception again.
template <class E, class M, class A, class S>
requires HasMonadCatch<M>
auto tryJust(const CallStack &cs, S select, Act<M, A> action) {
  using X = typename std::invoke_result_t<S &, const E &>::value_type;
  using R = Either<X, A>;
  // Catching E alone would not do, because select may refuse an E and the rethrow needs the
  // wrapper. X comes from the value_type of select's result, so select has to return an optional,
  // not a bare value.
  return MonadCatch<M>::template catch_<SomeException>(
      cs.freeze(), fmap([](A a) { return R(Right<A>{std::move(a)}); }, std::move(action)),
      [cs, select = std::move(select)](const SomeException &se) {
        if (const E *e = Kiln::fromException<E>(se))
          if (auto chosen = select(*e))
            return Monad<M>::pure(R(Left<X>{std::move(*chosen)}));
        // The result type is R, not A: the caught action has already been mapped to Either<X, A>,
        // and both returns of the lambda must agree.
        return throwAt<M, R>(cs.push("throwM"), se);
      });
}
template <class E, class M, class A, class S>
requires HasMonadCatch<M> && detail::NotCallStack<S>
auto tryJust(S select, Act<M, A> action, SAFEHOLD_HERE) {
  return tryJust<E>(CallStack::at("tryJust", loc), std::move(select), std::move(action));
}

// Catches every exception and offers it to the handlers in order: the first
// whose type it has runs; without one, the same exception leaves again.
template <class M, class A, class Handlers>
requires HasMonadCatch<M> Act<M, A> catches(const CallStack &cs, Act<M, A> action,
                                            const Handlers &handlers) {
  // The handlers are copied because the caller's range may be gone by the time an exception
  // arrives. A range works if std::begin and std::end accept it and its elements convert to
  // Handler<M, A>.
  std::vector<Handler<M, A>> hs(std::begin(handlers), std::end(handlers));
  return MonadCatch<M>::template catch_<SomeException>(
      cs.freeze(), std::move(action), [cs, hs = std::move(hs)](const SomeException &se) {
        // Order decides, so a handler for a broad type hides later ones for narrower types. With
        // handlers for std::string and then int, a raised 3 gets nothing from the first and the
        // action of the second. An empty range goes straight to the rethrow.
        for (const Handler<M, A> &h : hs)
          if (auto act = h(se))
            return std::move(*act);
        return throwAt<M, A>(cs.push("throwM"), se);
      });
}
template <class M, class A, class Handlers>
requires HasMonadCatch<M> Act<M, A> catches(Act<M, A> action, const Handlers &handlers,
                                            SAFEHOLD_HERE) {
  return catches(CallStack::at("catches", loc), std::move(action), handlers);
}
// A braced list gives the compiler nothing to deduce Handlers from, so lists written at the call
// need this overload.
template <class M, class A>
requires HasMonadCatch<M> Act<M, A>
catches(Act<M, A> action, std::initializer_list<Handler<M, A>> handlers, SAFEHOLD_HERE) {
  return catches(CallStack::at("catches", loc), std::move(action),
                 std::vector<Handler<M, A>>(handlers));
}

// ---------------------------------------------------------------------------
// acquire, use, release

// release(const A&) -> Act<M, C>; use(const A&) -> Act<M, B>. Gives use's value.
template <class M, class A, class Rel, class Use>
requires HasMonadMask<M>
auto bracket(const CallStack &cs, Act<M, A> acquire, Rel release, Use use) {
  using B = BracketUse<A, Use>;
  // The wrapper takes the exit case that generalBracket passes and drops it, so release is called
  // alike after a value, an exception or an early end. A release that must tell them apart needs
  // generalBracket itself.
  auto pair = MonadMask<M>::generalBracket(
      cs.freeze(), std::move(acquire),
      [release = std::move(release)](const A &a, const ExitCase<B> &) { return release(a); },
      std::move(use));
  // The pair holds use's value and release's value, and only the first is kept: (5, Unit) becomes
  // 5. When use raises there is no pair, and this step is not reached.
  return fmap([](auto p) { return std::move(p.first); }, std::move(pair));
}
template <class M, class A, class Rel, class Use>
requires HasMonadMask<M>
auto bracket(Act<M, A> acquire, Rel release, Use use, SAFEHOLD_HERE) {
  return bracket(CallStack::at("bracket", loc), std::move(acquire), std::move(release),
                 std::move(use));
}

template <class M, class A, class C, class B>
requires HasMonadMask<M> Act<M, B> bracket_(const CallStack &cs, Act<M, A> before, Act<M, C> after,
                                            Act<M, B> thing) {
  // The acquired value reaches neither after nor thing, so before matters for its effect alone.
  // Both lambdas return copies of the stored actions.
  return bracket(
      cs.freeze(), std::move(before), [after = std::move(after)](const A &) { return after; },
      [thing = std::move(thing)](const A &) { return thing; });
}
template <class M, class A, class C, class B>
requires HasMonadMask<M> Act<M, B> bracket_(Act<M, A> before, Act<M, C> after, Act<M, B> thing,
                                            SAFEHOLD_HERE) {
  return bracket_(CallStack::at("bracket_", loc), std::move(before), std::move(after),
                  std::move(thing));
}

template <class M, class B, class C>
requires HasMonadMask<M> Act<M, B> finally(const CallStack &cs, Act<M, B> action,
                                           Act<M, C> finaliser) {
  // pure(Unit{}) acquires nothing, which leaves just the action and its release. Mind the order:
  // finaliser is passed before action here, although finally takes it last.
  return bracket_(cs.freeze(), Monad<M>::pure(Unit{}), std::move(finaliser), std::move(action));
}
template <class M, class B, class C>
requires HasMonadMask<M> Act<M, B> finally(Act<M, B> action, Act<M, C> finaliser, SAFEHOLD_HERE) {
  return finally(CallStack::at("finally", loc), std::move(action), std::move(finaliser));
}

// release runs only when use did not give a value.
template <class M, class A, class Rel, class Use>
requires HasMonadMask<M>
auto bracketOnError(const CallStack &cs, Act<M, A> acquire, Rel release, Use use) {
  using B = BracketUse<A, Use>;
  auto pair = MonadMask<M>::generalBracket(
      cs.freeze(), std::move(acquire),
      [release = std::move(release)](const A &a, const ExitCase<B> &ec) -> Act<M, Unit> {
        // Index 0 means that use gave a value. release is then not called at all, not even to
        // build its action.
        if (ec.index() == 0)
          return Monad<M>::pure(Unit{});
        // void_ drops release's value, so both branches give Act<M, Unit> whatever release
        // returns.
        return void_(release(a));
      },
      std::move(use));
  return fmap([](auto p) { return std::move(p.first); }, std::move(pair));
}
template <class M, class A, class Rel, class Use>
requires HasMonadMask<M>
auto bracketOnError(Act<M, A> acquire, Rel release, Use use, SAFEHOLD_HERE) {
  return bracketOnError(CallStack::at("bracketOnError", loc), std::move(acquire),
                        std::move(release), std::move(use));
}

// Runs handler when an exception escapes action, then raises it again.
template <class M, class A, class C>
requires HasMonadCatch<M> Act<M, A> onException(const CallStack &cs, Act<M, A> action,
                                                Act<M, C> handler) {
  return catchAll(cs.freeze(), std::move(action),
                  [cs, handler = std::move(handler)](const SomeException &se) {
                    // The rethrow follows handler, so if handler itself raises, its exception
                    // leaves in place of se. handler is a ready action and cannot inspect the
                    // exception; catchAll is the form for that. An early end is not an exception
                    // and does not run it.
                    return then(handler, throwAt<M, A>(cs.push("throwM"), se));
                  });
}
template <class M, class A, class C>
requires HasMonadCatch<M> Act<M, A> onException(Act<M, A> action, Act<M, C> handler,
                                                SAFEHOLD_HERE) {
  return onException(CallStack::at("onException", loc), std::move(action), std::move(handler));
}

// Runs handler when action ends without a value: an exception or an early end.
template <class M, class A, class C>
requires HasMonadMask<M> Act<M, A> onError(const CallStack &cs, Act<M, A> action,
                                           Act<M, C> handler) {
  // Unit takes the place of a resource, with handler as the release and action as the use.
  // Building on generalBracket instead of a catch is what covers an early end, and is why this
  // needs MonadMask where onException needs only MonadCatch.
  return bracketOnError(
      cs.freeze(), Monad<M>::pure(Unit{}), [handler = std::move(handler)](Unit) { return handler; },
      [action = std::move(action)](Unit) { return action; });
}
template <class M, class A, class C>
requires HasMonadMask<M> Act<M, A> onError(Act<M, A> action, Act<M, C> handler, SAFEHOLD_HERE) {
  return onError(CallStack::at("onError", loc), std::move(action), std::move(handler));
}

#undef SAFEHOLD_HERE

} // namespace Control::Monad::Catch
