// The representation shared by the contexts whose actions are deferred
// callables (the base I/O context, the local state thread, transactions,
// the identity context).
//
// An action is a reference to an immutable node (Catch/Node.hpp): a value,
// an effect to run, a bind of an action and a continuation, or a deferred
// node. run() is a loop over an explicit stack of pending continuations, so a
// chain of binds of any length and any nesting (left-nested as
// `acc = bind(acc, k)`, or right-nested as a loop written as a recursion)
// runs in constant stack depth.
#pragma once

#include <Control/Monad/Catch/Context.hpp>
#include <Control/Monad/Catch/Either.hpp>
#include <Control/Monad/Catch/Node.hpp>

#include <type_traits>
#include <utility>

namespace Control::Monad::Catch::detail {

// Runs the nodes from root on until a leaf is left with no continuation
// pending; gives that leaf, owned by the result.
SAFEHOLD_EXPORT NodeRef runToLeaf(const NodeRef &root);

template <class Tag, class T> class Deferred {
public:
  using value_type = T;

  explicit Deferred(NodeRef n) noexcept : node_(std::move(n)) {}

  // Runs the action now.
  T run() const {
    NodeRef leaf = runToLeaf(node_);
    return valueOf<T>(*leaf, leaf.sole());
  }

  const NodeRef &node() const &noexcept { return node_; }
  NodeRef node() &&noexcept { return std::move(node_); }

private:
  NodeRef node_;
};

template <class T, class F> struct FnLeaf final : Leaf<T> {
  explicit FnLeaf(F g) : f(std::move(g)) {}
  T produce() const override { return invokeU(f); }
  F f;
};

// The node of the action that x (an action, or something that converts to
// one, such as the result of throwM) stands for.
template <class Tag, class T, class X> NodeRef nodeOf(X &&x) {
  if constexpr (std::is_same_v<std::remove_cvref_t<X>, Act<Tag, T>>)
    return std::forward<X>(x).node();
  else
    return Act<Tag, T>(std::forward<X>(x)).node();
}

template <class Tag, class A, class B, class K> struct BindNode final : BindBase {
  BindNode(NodeRef m, K c) : BindBase(std::move(m)), k(std::move(c)) {}
  NodeRef feed(const NodeBase &leaf, bool leafSole, bool selfSole) const override {
    return nodeOf<Tag, B>(callOnce(k, selfSole, valueOf<A>(leaf, leafSole)));
  }
  mutable K k;
};

template <class Tag, class T, class F> struct DeferNode final : DeferBase {
  explicit DeferNode(F g) : f(std::move(g)) {}
  NodeRef next(bool selfSole) const override {
    if (selfSole)
      return nodeOf<Tag, T>(std::move(f)());
    return nodeOf<Tag, T>(std::as_const(f)());
  }
  mutable F f;
};

// Act<Tag, T> from a callable that gives T (or nothing, for T = Unit).
template <class Tag, class F> Act<Tag, ResultU<F &>> deferred(F f) {
  using T = ResultU<F &>;
  return Act<Tag, T>(makeNode<FnLeaf<T, F>>(std::move(f)));
}

// The continuation of a tailRecM step: another step, or the final value.
template <class Tag, class A, class B, class F> struct LoopK {
  F f;
  Act<Tag, B> operator()(Either<A, B> r) const & { return again(f, std::move(r)); }
  Act<Tag, B> operator()(Either<A, B> r) && { return again(std::move(f), std::move(r)); }
  template <class G> static Act<Tag, B> again(G &&g, Either<A, B> r);
};

template <class Tag, class A, class B, class F> struct LoopStart;

// The sequencing table of a deferred context.
template <class Tag> struct DeferredMonad {
  using is_instance = void;
  template <class T> static Act<Tag, std::decay_t<T>> pure(T &&x) {
    using V = std::decay_t<T>;
    return Act<Tag, V>(makeNode<ValueLeaf<V>>(std::in_place, std::forward<T>(x)));
  }
  template <class A, class K> static auto bind(Act<Tag, A> m, K k) {
    using B = ValueOf<std::invoke_result_t<K &, A>>;
    return Act<Tag, B>(makeNode<BindNode<Tag, A, B, K>>(std::move(m).node(), std::move(k)));
  }
  // The action that f() gives, computed when the action runs.
  template <class F> static auto defer(F f) {
    using T = ValueOf<std::invoke_result_t<F &>>;
    return Act<Tag, T>(makeNode<DeferNode<Tag, T, F>>(std::move(f)));
  }
  // Runs f from a, then from each Left it gives, until it gives Right b.
  template <class F, class A> static auto tailRecM(F f, A a) {
    using R = ValueOf<std::invoke_result_t<F &, A>>;
    using B = typename R::right_type;
    return defer(LoopStart<Tag, A, B, F>{std::move(f), std::move(a)});
  }
};

// The first step of a tailRecM loop, run when the loop is reached.
template <class Tag, class A, class B, class F> struct LoopStart {
  F f;
  A a;
  Act<Tag, B> operator()() const & {
    return DeferredMonad<Tag>::bind(f(a), LoopK<Tag, A, B, F>{f});
  }
  Act<Tag, B> operator()() && {
    auto first = f(std::move(a));
    return DeferredMonad<Tag>::bind(std::move(first), LoopK<Tag, A, B, F>{std::move(f)});
  }
};

template <class Tag, class A, class B, class F>
template <class G>
Act<Tag, B> LoopK<Tag, A, B, F>::again(G &&g, Either<A, B> r) {
  if (r.isLeft())
    return DeferredMonad<Tag>::tailRecM(std::forward<G>(g), std::move(r.left()));
  return DeferredMonad<Tag>::pure(std::move(r.right()));
}

} // namespace Control::Monad::Catch::detail
