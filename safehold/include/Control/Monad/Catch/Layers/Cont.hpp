// The continuation layer: ContT<Rr, M> is a function from a continuation
// (T -> Act<M, Rr>) to Act<M, Rr>. It has MonadThrow (throwM raises in M and
// never calls the continuation) but no MonadCatch and no MonadMask: catch or
// mask on it does not compile.
//
//   runContT(a, k) -> Act<M, Rr>; evalContT(a) when Rr is T
#pragma once

#include <Control/Monad/Catch/Class.hpp>

#include <functional>

namespace Control::Monad::Catch {

template <class Rr, class M> struct ContT {
  using inner = M;
  using final_type = Rr;
};

template <class Rr, class M, class T> class Act<ContT<Rr, M>, T> {
public:
  using Cont = std::function<Act<M, Rr>(T)>;
  using Fn = std::function<Act<M, Rr>(Cont)>;
  explicit Act(Fn f) : f_(std::move(f)) {}
  Act<M, Rr> run(Cont k) const { return f_(std::move(k)); }

private:
  Fn f_;
};

template <class Rr, class M, class T, class K>
Act<M, Rr> runContT(const Act<ContT<Rr, M>, T> &a, K k) {
  return a.run(std::move(k));
}
template <class M, class T> Act<M, T> evalContT(const Act<ContT<T, M>, T> &a) {
  return a.run([](T x) { return Monad<M>::pure(std::move(x)); });
}

template <class Rr, class M> struct Monad<ContT<Rr, M>> {
  using is_instance = void;
  using L = ContT<Rr, M>;
  template <class T> static auto pure(T &&x) {
    using V = std::decay_t<T>;
    return Act<L, V>([v = V(std::forward<T>(x))](typename Act<L, V>::Cont k) { return k(v); });
  }
  template <class A, class K> static auto bind(Act<L, A> m, K k) {
    if constexpr (!detail::isStdFunction<K>) {
      using B_ = ValueOf<std::invoke_result_t<K &, A>>;
      return bind(std::move(m), std::function<Act<L, B_>(A)>(std::move(k)));
    } else {
      using B = ValueOf<std::invoke_result_t<K &, A>>;
      return Act<L, B>([m = std::move(m), k = std::move(k)](typename Act<L, B>::Cont c) {
        return m.run([k, c](A a) { return k(std::move(a)).run(c); });
      });
    }
  }
};

template <class Rr, class M> struct Lift<ContT<Rr, M>> {
  template <class T> static Act<ContT<Rr, M>, T> lift(Act<M, T> m) {
    return Act<ContT<Rr, M>, T>(
        [m = std::move(m)](typename Act<ContT<Rr, M>, T>::Cont c) { return Monad<M>::bind(m, c); });
  }
};

template <class Rr, class M>
requires HasMonadThrow<M>
struct MonadThrow<ContT<Rr, M>> {
  using is_instance = void;
  template <class T, class E> static Act<ContT<Rr, M>, T> throwM(const CallStack &cs, E e) {
    return Act<ContT<Rr, M>, T>(
        [cs = cs.push("throwM"), e = std::move(e)](typename Act<ContT<Rr, M>, T>::Cont) {
          return MonadThrow<M>::template throwM<Rr>(cs, e);
        });
  }
};

} // namespace Control::Monad::Catch
