// The representation shared by the contexts whose actions are deferred
// callables (the base I/O context, the local state thread, transactions).
//
// An action is a shared, immutable node: a function to run, a value, or a
// bind of an action and a continuation. run() is a loop: a bind node runs its
// first action and asks the continuation for the next action, which replaces
// it, so a chain of binds (a loop written as a recursion) runs in constant
// stack depth.
#pragma once

#include <Control/Monad/Catch/Context.hpp>

#include <memory>
#include <type_traits>
#include <utility>

namespace Control::Monad::Catch::detail {

template <class Tag, class T> struct DNode {
  virtual ~DNode() = default;
  virtual bool isBind() const noexcept { return false; }
  // A leaf gives its value.
  virtual T run() const = 0;
  // A bind runs its first action and gives the next one.
  virtual std::shared_ptr<const DNode> step() const { return nullptr; }
};

template <class Tag, class T> class Deferred {
public:
  using Node = DNode<Tag, T>;
  using value_type = T;

  explicit Deferred(std::shared_ptr<const Node> n) : node_(std::move(n)) {}

  // Runs the action now.
  T run() const {
    const Node *n = node_.get();
    std::shared_ptr<const Node> hold;
    while (n->isBind()) {
      hold = n->step();
      n = hold.get();
    }
    return n->run();
  }

  const std::shared_ptr<const Node> &node() const noexcept { return node_; }

private:
  std::shared_ptr<const Node> node_;
};

template <class Tag, class T, class F> struct FnNode final : DNode<Tag, T> {
  explicit FnNode(F g) : f(std::move(g)) {}
  T run() const override { return invokeU(f); }
  F f;
};

template <class Tag, class T> struct ValueNode final : DNode<Tag, T> {
  explicit ValueNode(T x) : v(std::move(x)) {}
  T run() const override { return v; }
  T v;
};

template <class Tag, class A, class T, class K> struct BindNode final : DNode<Tag, T> {
  BindNode(Act<Tag, A> a, K c) : m(std::move(a)), k(std::move(c)) {}
  bool isBind() const noexcept override { return true; }
  std::shared_ptr<const DNode<Tag, T>> step() const override { return k(m.run()).node(); }
  T run() const override { return Act<Tag, T>(step()).run(); }
  Act<Tag, A> m;
  K k;
};

// Act<Tag, T> from a callable that gives T (or nothing, for T = Unit).
template <class Tag, class F> Act<Tag, ResultU<F &>> deferred(F f) {
  using T = ResultU<F &>;
  return Act<Tag, T>(std::make_shared<const FnNode<Tag, T, F>>(std::move(f)));
}

// The sequencing table of a deferred context.
template <class Tag> struct DeferredMonad {
  using is_instance = void;
  template <class T> static Act<Tag, std::decay_t<T>> pure(T &&x) {
    using V = std::decay_t<T>;
    return Act<Tag, V>(std::make_shared<const ValueNode<Tag, V>>(std::forward<T>(x)));
  }
  template <class A, class K> static auto bind(Act<Tag, A> m, K k) {
    using R = std::invoke_result_t<K &, A>;
    using B = ValueOf<R>;
    return Act<Tag, B>(std::make_shared<const BindNode<Tag, A, B, K>>(std::move(m), std::move(k)));
  }
};

} // namespace Control::Monad::Catch::detail
