// MonadFix<M>: the fixed point of an action. mfix<T>(f) runs f with a
// stand-for value of the action's own final result: a Kiln::Lazy<T> that may
// be kept in data the action builds, and forced only after the action has
// produced its value.
//
//   MonadFix<M>: template <class T, class F> static Act<M, T> mfix(F f);
//                  f: const Kiln::Lazy<T>& -> Act<M, T>
//
// Instances: the base I/O context and the identity context (forcing the value
// too early raises an ErrorCall), and CatchT over a context with one.
#pragma once

#include <Control/Monad/Catch/Context.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/Lazy.hpp>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace Control::Monad::Catch {

template <class M> struct MonadFix;

template <class M>
concept HasMonadFix = requires {
  typename MonadFix<M>::is_instance;
};

// The fixed point of f, which takes a const Kiln::Lazy<T>&.
template <class T, class F> auto mfix(F f) {
  using R = std::invoke_result_t<F &, const Kiln::Lazy<T> &>;
  using M = ContextOf<R>;
  static_assert(HasMonadFix<M>, "mfix needs a MonadFix instance for this context");
  return MonadFix<M>::template mfix<T>(std::move(f));
}

namespace detail {
// mfix of a deferred context: each run makes a cell for the result; the
// stand-for value reads it, and raises ErrorCall(early) when the run has not
// filled it yet.
template <class M, class T, class F> Act<M, T> deferredFix(F f, const char *early) {
  return Monad<M>::defer([f = std::move(f), early] {
    auto cell = std::make_shared<std::optional<T>>();
    const Kiln::Lazy<T> standFor([cell, early]() -> T {
      if (!*cell)
        throw Kiln::ErrorCall(early);
      return **cell;
    });
    Act<M, T> body = f(standFor);
    return Monad<M>::bind(std::move(body), [cell](T v) {
      *cell = v;
      return Monad<M>::pure(std::move(v));
    });
  });
}
} // namespace detail

} // namespace Control::Monad::Catch
