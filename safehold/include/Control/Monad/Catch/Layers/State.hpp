// The state layers: StateT<S, M, Strict> and StateT<S, M, Lazy> thread a
// state S through actions of M. The two are distinct types that behave alike
// (every step is evaluated when it runs).
//
//   runStateT(a, s) -> Act<M, std::pair<T, S>>; evalStateT, execStateT
//   stateT<S, M>(f) makes an action from f(S) -> Act<M, std::pair<T, S>>
#pragma once

#include <Control/Monad/Catch/Layers/Threaded.hpp>

namespace Control::Monad::Catch {

template <class S, class M, class Strictness = Strict> struct StateT {
  using inner = M;
  using state_type = S;
};

template <class S, class M, class St> struct ThreadedTraits<StateT<S, M, St>> {
  using Env = Unit;
  using X = S;
};

template <class S, class M, class St, class T>
Act<M, std::pair<T, S>> runStateT(const Act<StateT<S, M, St>, T> &a, S s) {
  return a.run(Unit{}, std::move(s));
}
template <class S, class M, class St, class T>
Act<M, T> evalStateT(const Act<StateT<S, M, St>, T> &a, S s) {
  return fmap([](std::pair<T, S> p) { return std::move(p.first); }, runStateT(a, std::move(s)));
}
template <class S, class M, class St, class T>
Act<M, S> execStateT(const Act<StateT<S, M, St>, T> &a, S s) {
  return fmap([](std::pair<T, S> p) { return std::move(p.second); }, runStateT(a, std::move(s)));
}

} // namespace Control::Monad::Catch
