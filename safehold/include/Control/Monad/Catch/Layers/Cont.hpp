// The continuation layer: ContT<Rr, M> is a function from a continuation
// (T -> Act<M, Rr>) to Act<M, Rr>. It has MonadThrow (throwM raises in M and
// never calls the continuation) but no MonadCatch and no MonadMask: catch or
// mask on it does not compile.
//
//   runContT(a, k) -> Act<M, Rr>; evalContT(a) when Rr is T
//   Act<ContT<Rr, M>, T>(f) from f(std::function<Act<M, Rr>(T)>) -> Act<M, Rr>
//
// An action is a reference to an immutable node: a value, a bind, or a
// primitive made from such a function. Running takes binds and values with a
// loop over a persistent stack of pending continuations; the continuation a
// primitive is given goes on through the context below's defer, so a chain
// of any length runs in constant stack depth over a deferred context below
// (the base I/O context, the identity context).
#pragma once

#include <Control/Monad/Catch/Class.hpp>
#include <Control/Monad/Catch/Deferred.hpp>
#include <Control/Monad/Catch/Node.hpp>

#include <functional>

namespace Control::Monad::Catch {

template <class Rr, class M> struct ContT {
  using inner = M;
  using final_type = Rr;
};

namespace detail {

template <class Rr, class M> struct ContCore {
  struct PrimBase : NodeBase {
    PrimBase() noexcept : NodeBase(NodeKind::Prim) {}
    // Runs the primitive with the continuation made of the frames waiting
    // for its value.
    virtual Act<M, Rr> runWith(Frames rest) const = 0;
  };

  // The bottom frame: the continuation the whole action was run with.
  struct FinalBase : NodeBase {
    FinalBase() noexcept : NodeBase(NodeKind::Cell) {}
    virtual Act<M, Rr> finish(const NodeBase &leaf, bool sole) const = 0;
  };
  template <class T> struct Final final : FinalBase {
    explicit Final(std::function<Act<M, Rr>(T)> c) : k(std::move(c)) {}
    Act<M, Rr> finish(const NodeBase &leaf, bool sole) const override {
      return k(valueOf<T>(leaf, sole));
    }
    std::function<Act<M, Rr>(T)> k;
  };

  static Act<M, Rr> resume(NodeRef hold, Frames frames) {
    for (;;) {
      descend(hold, [&frames](NodeRef frame) { frames.push(std::move(frame)); });
      const NodeBase *cur = hold.get();
      if (cur->kind == NodeKind::Prim)
        return static_cast<const PrimBase *>(cur)->runWith(std::move(frames));
      NodeRef frame = frames.pop();
      if (frame->kind != NodeKind::Bind)
        return static_cast<const FinalBase &>(*frame).finish(*cur, hold.sole());
      hold = static_cast<const BindBase &>(*frame).feed(*cur, hold.sole(), frame.sole());
    }
  }

  template <class T, class F> struct PrimFn final : PrimBase {
    explicit PrimFn(F g) : f(std::move(g)) {}
    Act<M, Rr> runWith(Frames rest) const override {
      return f(std::function<Act<M, Rr>(T)>([rest = std::move(rest)](T a) {
        return Catch::defer<M>([rest, a = std::move(a)] {
          return resume(makeNode<ValueLeaf<T>>(std::in_place, a), rest);
        });
      }));
    }
    F f;
  };
};

} // namespace detail

template <class Rr, class M, class T> class [[nodiscard]] Act<ContT<Rr, M>, T> {
public:
  using Cont = std::function<Act<M, Rr>(T)>;

  explicit Act(detail::NodeRef n) noexcept : node_(std::move(n)) {}
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, detail::NodeRef> &&
           std::is_invocable_v<const F &, Cont>) explicit Act(F f)
      : node_(detail::makeNode<typename detail::ContCore<Rr, M>::template PrimFn<T, F>>(
            std::move(f))) {}

  Act<M, Rr> run(Cont k) const {
    using Core = detail::ContCore<Rr, M>;
    detail::Frames frames;
    frames.push(detail::makeNode<typename Core::template Final<T>>(std::move(k)));
    return Core::resume(node_, std::move(frames));
  }

  const detail::NodeRef &node() const &noexcept { return node_; }
  detail::NodeRef node() &&noexcept { return std::move(node_); }

private:
  detail::NodeRef node_;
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
    return Act<L, V>(detail::makeNode<detail::ValueLeaf<V>>(std::in_place, std::forward<T>(x)));
  }
  template <class A, class K> static auto bind(Act<L, A> m, K k) {
    using B = ValueOf<std::invoke_result_t<K &, A>>;
    using Fn = std::function<Act<L, B>(A)>;
    return Act<L, B>(
        detail::makeNode<detail::BindNode<L, A, B, Fn>>(std::move(m).node(), Fn(std::move(k))));
  }
  template <class F> static auto defer(F f) {
    using T = ValueOf<std::invoke_result_t<F &>>;
    return Act<L, T>(detail::makeNode<detail::DeferNode<L, T, F>>(std::move(f)));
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
