// The identity context: actions that compute a value and have no effect.
// Act<Identity, T> is deferred like the base I/O context's actions, so a
// chain of any length runs in constant stack depth; runIdentity(a) gives the
// value. It has MonadFix, Foldable and Traversable, and no MonadThrow: the
// pure exception context CatchT<Identity> adds exceptions to it.
#pragma once

#include <Control/Monad/Catch/Deferred.hpp>
#include <Control/Monad/Catch/Fix.hpp>
#include <Control/Monad/Catch/Foldable.hpp>

#include <vector>

namespace Control::Monad::Catch {

struct Identity {};

template <class T> class [[nodiscard]] Act<Identity, T> : public detail::Deferred<Identity, T> {
public:
  using detail::Deferred<Identity, T>::Deferred;
};

template <class T> T runIdentity(const Act<Identity, T> &a) {
  return a.run();
}

// The action that gives f() (computed when it runs).
template <class F> Act<Identity, detail::ResultU<F &>> identity(F f) {
  return detail::deferred<Identity>(std::move(f));
}

template <> struct Monad<Identity> : detail::DeferredMonad<Identity> {};

// Forcing the stand-for value before the value is there raises ErrorCall
// "<<loop>>".
template <> struct MonadFix<Identity> {
  using is_instance = void;
  template <class T, class F> static Act<Identity, T> mfix(F f) {
    return detail::deferredFix<Identity, T>(std::move(f), "<<loop>>");
  }
};

template <> struct Foldable<Identity> {
  using is_instance = void;
  template <class T> static std::vector<T> toList(const Act<Identity, T> &a) { return {a.run()}; }
};

template <> struct Traversable<Identity> {
  using is_instance = void;
  template <class F, class A, class G> static auto traverse(G g, const Act<Identity, A> &t) {
    using B = ValueOf<std::invoke_result_t<G &, A>>;
    return Catch::fmap([](B b) { return Monad<Identity>::pure(std::move(b)); }, g(t.run()));
  }
};

} // namespace Control::Monad::Catch
