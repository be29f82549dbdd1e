// The throw, catch and mask interfaces.
//
// Each interface is a table specialised per context; a missing
// specialisation is a missing instance, and the concepts below name "has an
// instance", so using a missing one is a compile error:
//
//   MonadThrow<M>:  template <class T, class E>
//                   static Act<M, T> throwM(const CallStack&, E e);
//   MonadCatch<M>:  template <class E, class A, class H>
//                   static Act<M, A> catch_(const CallStack&, Act<M, A>, H handler);
//                     handler: const E& -> Act<M, A>
//   MonadMask<M>:   template <class F> static auto mask(const CallStack&, F body);
//                   template <class F> static auto uninterruptibleMask(const CallStack&, F body);
//                     body: restore -> Act<M, B>; restore turns an Act<M, X> into
//                     one that runs in the masking state at entry
//                   template <class A, class Rel, class Use>
//                   static Act<M, std::pair<B, C>> generalBracket(const CallStack&,
//                       Act<M, A> acquire, Rel release, Use use);
//                     release: (const A&, const ExitCase<B>&) -> Act<M, C>
//                     use:     const A& -> Act<M, B>
//
// Every operation takes the caller's call-site record first; each also has a
// form without it, whose record is the one frame of the call itself.
//
// A context of its own gets the instances by specialising, for its tag,
// Act<Tag, T>, Monad<Tag> (pure, bind) and the tables above; each table
// says `using is_instance = void;`.
#pragma once

#include <Control/Monad/Catch/CallStack.hpp>
#include <Control/Monad/Catch/Context.hpp>
#include <Control/Monad/Catch/ExitCase.hpp>

#include <Kiln/Exception.hpp>

#include <Control/Monad/Catch/SourceLocation.hpp>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace Control::Monad::Catch {

using Kiln::SomeException;

template <class M> struct MonadThrow;
template <class M> struct MonadCatch;
template <class M> struct MonadMask;

template <class M>
concept HasMonadThrow = HasMonad<M> && requires {
  typename MonadThrow<M>::is_instance;
};
// The interface's own table is tested first, so a context without it is
// reported as missing that interface (not the one it requires).
template <class M>
concept HasMonadCatch = requires {
  typename MonadCatch<M>::is_instance;
}
&&HasMonadThrow<M>;
template <class M>
concept HasMonadMask = requires {
  typename MonadMask<M>::is_instance;
}
&&HasMonadCatch<M>;

// An exception type: any copyable object type that can be thrown.
template <class E>
concept ExceptionType = std::is_object_v<E> && std::copy_constructible<E> && !std::is_array_v<E>;

namespace detail {
template <class X>
concept NotCallStack = !std::is_same_v<std::remove_cvref_t<X>, CallStack>;
}

// ---------------------------------------------------------------------------
// throwM

// The result of throwM(e): an action of any context and any result type that
// raises e. It converts to Act<M, T> for every context M with MonadThrow.
template <class E> struct [[nodiscard]] Thrown {
  CallStack callStack;
  E exception;

  template <class M, class T>
  requires HasMonadThrow<M>
  operator Act<M, T>() const { return MonadThrow<M>::template throwM<T>(callStack, exception); }
};

template <ExceptionType E> Thrown<E> throwM(const CallStack &cs, E e) {
  return Thrown<E>{cs, std::move(e)};
}
// The result of throwM(e) without a record: the record is the one frame of
// the call, built when the action is made. A context whose table offers
// throwHere (the compile-time context) takes the location alone, so this
// works in constant evaluation too.
template <class E> struct [[nodiscard]] ThrownHere {
  E exception;
  SourceLocation location;

  template <class M, class T>
  requires HasMonadThrow<M>
  constexpr operator Act<M, T>() const {
    if constexpr (requires { MonadThrow<M>::template throwHere<T>(location, exception); })
      return MonadThrow<M>::template throwHere<T>(location, exception);
    else
      return MonadThrow<M>::template throwM<T>(CallStack::at("throwM", location), exception);
  }
};

template <ExceptionType E>
requires detail::NotCallStack<E>
constexpr ThrownHere<E> throwM(E e, SourceLocation loc = SourceLocation::current()) {
  return ThrownHere<E>{std::move(e), loc};
}

// throwM at a known context and result type.
template <class M, class T, class E>
requires HasMonadThrow<M> Act<M, T> throwAt(const CallStack &cs, E e) {
  return MonadThrow<M>::template throwM<T>(cs, std::move(e));
}

// ---------------------------------------------------------------------------
// catch

template <class E, class M, class A, class H>
requires HasMonadCatch<M> Act<M, A> catch_(const CallStack &cs, Act<M, A> action, H handler) {
  static_assert(std::is_same_v<detail::ActResult<H &, const E &>, Act<M, A>>,
                "the handler must take the exception and give an action like the caught one");
  return MonadCatch<M>::template catch_<E>(cs, std::move(action), std::move(handler));
}
template <class E, class M, class A, class H>
requires HasMonadCatch<M> Act<M, A> catch_(Act<M, A> action, H handler,
                                           SourceLocation loc = SourceLocation::current()) {
  return catch_<E>(CallStack::at("catch", loc), std::move(action), std::move(handler));
}

// ---------------------------------------------------------------------------
// mask, uninterruptibleMask, generalBracket

template <class M, class F>
requires HasMonadMask<M>
auto mask(const CallStack &cs, F body) {
  return MonadMask<M>::mask(cs, std::move(body));
}
template <class M, class F>
requires HasMonadMask<M> && detail::NotCallStack<F>
auto mask(F body, SourceLocation loc = SourceLocation::current()) {
  return MonadMask<M>::mask(CallStack::at("mask", loc), std::move(body));
}

template <class M, class F>
requires HasMonadMask<M>
auto uninterruptibleMask(const CallStack &cs, F body) {
  return MonadMask<M>::uninterruptibleMask(cs, std::move(body));
}
template <class M, class F>
requires HasMonadMask<M> && detail::NotCallStack<F>
auto uninterruptibleMask(F body, SourceLocation loc = SourceLocation::current()) {
  return MonadMask<M>::uninterruptibleMask(CallStack::at("uninterruptibleMask", loc),
                                           std::move(body));
}

template <class M, class A, class Rel, class Use>
requires HasMonadMask<M>
auto generalBracket(const CallStack &cs, Act<M, A> acquire, Rel release, Use use) {
  return MonadMask<M>::generalBracket(cs, std::move(acquire), std::move(release), std::move(use));
}
template <class M, class A, class Rel, class Use>
requires HasMonadMask<M>
auto generalBracket(Act<M, A> acquire, Rel release, Use use,
                    SourceLocation loc = SourceLocation::current()) {
  return MonadMask<M>::generalBracket(CallStack::at("generalBracket", loc), std::move(acquire),
                                      std::move(release), std::move(use));
}

// The restore function of a context without asynchronous exceptions: the
// identity on actions of every result type.
struct IdentityRestore {
  template <class X> X operator()(X x) const { return x; }
};

// The use result type B and the release result type C of a generalBracket.
template <class A, class Use> using BracketUse = ValueOf<std::invoke_result_t<Use &, const A &>>;
template <class A, class B, class Rel>
using BracketRelease = ValueOf<std::invoke_result_t<Rel &, const A &, const ExitCase<B> &>>;

namespace detail {
// The layers erase the functions they are given before they build their own
// around them, so the types a stack of layers instantiates grow with the
// depth of the stack, not exponentially.
template <class F> inline constexpr bool isStdFunction = false;
template <class S> inline constexpr bool isStdFunction<std::function<S>> = true;
template <class M, class A, class Use>
using UseFn = std::function<Act<M, BracketUse<A, Use>>(const A &)>;
template <class M, class A, class B, class Rel>
using ReleaseFn = std::function<Act<M, BracketRelease<A, B, Rel>>(const A &, const ExitCase<B> &)>;
} // namespace detail

// ---------------------------------------------------------------------------
// Handler: a handler for exceptions of one type, chosen when it is made and
// not part of the Handler's type.

template <class M, class A> class Handler {
public:
  // Offers the exception to the handler: an action when the exception is of
  // the handler's type, nothing otherwise.
  std::optional<Act<M, A>> operator()(const SomeException &e) const { return try_(e); }

  template <class E, class F> static Handler of(F f) {
    return Handler([f = std::move(f)](const SomeException &se) -> std::optional<Act<M, A>> {
      if (const E *p = Kiln::fromException<E>(se))
        return std::optional<Act<M, A>>(f(*p));
      return std::nullopt;
    });
  }

  // The handler whose action is this one's, followed by f on its value; the
  // exception type stays the same.
  template <class F> auto fmap(F f) const {
    using B = detail::ResultU<F &, A>;
    return Handler<M, B>::fromFunction(
        [h = try_, f = std::move(f)](const SomeException &se) -> std::optional<Act<M, B>> {
          if (auto act = h(se))
            return std::optional<Act<M, B>>(Catch::fmap(f, std::move(*act)));
          return std::nullopt;
        });
  }
  // The handler whose action is this one's with its value replaced by x.
  template <class B> Handler<M, B> replaceWith(B x) const {
    return fmap([x = std::move(x)](const A &) { return x; });
  }

  static Handler fromFunction(std::function<std::optional<Act<M, A>>(const SomeException &)> f) {
    return Handler(std::move(f));
  }

private:
  explicit Handler(std::function<std::optional<Act<M, A>>(const SomeException &)> f)
      : try_(std::move(f)) {}
  std::function<std::optional<Act<M, A>>(const SomeException &)> try_;
};

// A Handler for exceptions of type E: handler(E) -> Act<M, A>.
template <class E, class F> auto handler(F f) {
  using R = std::invoke_result_t<F &, const E &>;
  return Handler<ContextOf<R>, ValueOf<R>>::template of<E>(std::move(f));
}

} // namespace Control::Monad::Catch
