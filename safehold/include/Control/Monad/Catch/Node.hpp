// The nodes that actions are built from, shared by every context whose
// actions are deferred (the base I/O context, the local state thread,
// transactions, the identity context) and by the layers.
//
// A node is immutable once built and reference-counted; an action holds one
// reference, so copying an action is O(1) and a chain of n steps built from
// lvalues costs O(n). When the last reference to a node goes, the node is
// destroyed by a loop rather than by a recursion through its children, so a
// chain of any length is destroyed without stack depth.
//
// A node that only the running interpreter still refers to is its own: the
// interpreter may move a value out of it or call its continuation as an
// rvalue, since nobody can observe the node again.
#pragma once

#include "safehold_export.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace Control::Monad::Catch::detail {

enum class NodeKind : unsigned char {
  Leaf,  // gives a value (a pure value or an effect of the context)
  Bind,  // an action and the continuation that takes its value
  Defer, // computes the node to run when it is reached
  Prim,  // a primitive of a layer: runs in the context below
  Step,  // a primitive of a layer that only reads or changes what it threads
  Cell,  // a cell of a frame list; never run
};

class NodeBase {
public:
  explicit NodeBase(NodeKind k) noexcept : kind(k) {}
  NodeBase(const NodeBase &) = delete;
  NodeBase &operator=(const NodeBase &) = delete;
  virtual ~NodeBase() = default;

  const NodeKind kind;
  mutable std::atomic<std::size_t> refs{1};
};

// Destroys a node whose last reference went away. Nodes that lose their last
// reference while it runs are queued and destroyed by the same loop.
SAFEHOLD_EXPORT void destroyNode(const NodeBase *n) noexcept;

// An owning reference to a node.
class NodeRef {
public:
  NodeRef() noexcept = default;
  static NodeRef adopt(const NodeBase *p) noexcept {
    NodeRef r;
    r.p_ = p;
    return r;
  }
  static NodeRef share(const NodeBase *p) noexcept {
    if (p)
      p->refs.fetch_add(1, std::memory_order_relaxed);
    return adopt(p);
  }
  NodeRef(const NodeRef &o) noexcept : p_(o.p_) {
    if (p_)
      p_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  NodeRef(NodeRef &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  NodeRef &operator=(NodeRef o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~NodeRef() {
    if (p_ && p_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
      destroyNode(p_);
  }

  const NodeBase *get() const noexcept { return p_; }
  const NodeBase &operator*() const noexcept { return *p_; }
  const NodeBase *operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // True when this is the only reference to the node.
  bool sole() const noexcept { return p_ && p_->refs.load(std::memory_order_acquire) == 1; }

private:
  const NodeBase *p_ = nullptr;
};

template <class N, class... A> NodeRef makeNode(A &&...a) {
  return NodeRef::adopt(new N(std::forward<A>(a)...));
}

// A type-erased value, shared; the interpreters of the layers hand the final
// value of a run through it.
using Box = std::shared_ptr<void>;
template <class T> Box box(T &&x) {
  return std::make_shared<std::decay_t<T>>(std::forward<T>(x));
}
template <class T> T unbox(Box &&b) {
  T *p = static_cast<T *>(b.get());
  if (b.use_count() == 1)
    return std::move(*p);
  return *p;
}

struct LeafBase : NodeBase {
  LeafBase() noexcept : NodeBase(NodeKind::Leaf) {}
  // The value, boxed; taken when the caller owns the node alone.
  virtual Box boxed(bool sole) const = 0;
};

// A node that gives a value of type T.
template <class T> struct Leaf : LeafBase {
  // The value (a copy, or the effect run).
  virtual T produce() const = 0;
  // The value, moved out where the node keeps one; only for a sole owner.
  virtual T take() const { return produce(); }
  Box boxed(bool sole) const override { return box(sole ? take() : produce()); }
};

template <class T> struct ValueLeaf final : Leaf<T> {
  template <class... A>
  explicit ValueLeaf(std::in_place_t, A &&...a) : value(std::forward<A>(a)...) {}
  T produce() const override { return value; }
  T take() const override { return std::move(value); }
  mutable T value;
};

template <class T> T valueOf(const NodeBase &leaf, bool sole) {
  const auto &l = static_cast<const Leaf<T> &>(leaf);
  return sole ? l.take() : l.produce();
}

// A bind: the node of its first action, and a continuation that the
// interpreter feeds with that action's value.
struct BindBase : NodeBase {
  explicit BindBase(NodeRef f) noexcept : NodeBase(NodeKind::Bind), first(std::move(f)) {}
  // The node of the rest: the continuation applied to the value of `leaf`,
  // a Leaf of the first action's type. leafSole and selfSole tell whether the
  // interpreter owns the leaf and this node alone.
  virtual NodeRef feed(const NodeBase &leaf, bool leafSole, bool selfSole) const = 0;
  // The first action, moved out when the caller owns this node alone.
  NodeRef takeFirst(bool sole) const {
    if (sole)
      return std::move(first);
    return first;
  }
  mutable NodeRef first;
};

// Calls k with a, as an rvalue when its owner goes away after the call, so
// that a continuation may move what it captured.
template <class K, class A> decltype(auto) callOnce(K &k, bool sole, A &&a) {
  if (sole)
    return std::move(k)(std::forward<A>(a));
  return std::as_const(k)(std::forward<A>(a));
}

struct DeferBase : NodeBase {
  DeferBase() noexcept : NodeBase(NodeKind::Defer) {}
  virtual NodeRef next(bool selfSole) const = 0;
};

// Goes down through the binds and deferred nodes at hold: each bind is
// handed to push (its continuation now waits) and its first action taken;
// each deferred node is replaced by the node it computes. Stops at a node
// of any other kind, held by hold.
template <class Push> void descend(NodeRef &hold, Push &&push) {
  for (;;) {
    const NodeBase *cur = hold.get();
    if (cur->kind == NodeKind::Bind) {
      NodeRef first = static_cast<const BindBase *>(cur)->takeFirst(hold.sole());
      push(std::move(hold));
      hold = std::move(first);
    } else if (cur->kind == NodeKind::Defer) {
      hold = static_cast<const DeferBase *>(cur)->next(hold.sole());
    } else {
      return;
    }
  }
}

// A persistent stack of frames (bind nodes), newest first. The layers'
// interpreters keep their pending continuations in one, since an action of
// the context below may run the same continuation more than once.
struct FrameCell final : NodeBase {
  FrameCell(NodeRef f, NodeRef n) noexcept
      : NodeBase(NodeKind::Cell), frame(std::move(f)), next(std::move(n)) {}
  mutable NodeRef frame;
  mutable NodeRef next;
};

class Frames {
public:
  bool empty() const noexcept { return !top_; }
  void push(NodeRef f) { top_ = makeNode<FrameCell>(std::move(f), std::move(top_)); }
  // Removes the newest frame and gives it. Precondition: !empty().
  NodeRef pop() {
    const auto *c = static_cast<const FrameCell *>(top_.get());
    if (top_.sole()) {
      NodeRef f = std::move(c->frame);
      NodeRef rest = std::move(c->next);
      top_ = std::move(rest);
      return f;
    }
    NodeRef f = c->frame;
    top_ = c->next;
    return f;
  }

private:
  NodeRef top_;
};

} // namespace Control::Monad::Catch::detail
