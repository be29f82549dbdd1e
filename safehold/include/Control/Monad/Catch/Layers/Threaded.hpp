// The representation and the instances shared by the reader, state, writer
// and reader-writer-state layers: an action runs with an environment Env and
// a threaded value X, and gives its value and the new X in the context below.
//
//   reader layer:              Env = the environment, X = Unit
//   state layer:               Env = Unit, X = the state
//   writer layer:              Env = Unit, X = the output written so far
//   reader-writer-state layer: Env = the environment, X = (state, output)
//
// An action is a reference to an immutable node (Catch/Node.hpp): a value, a
// bind, a step that reads Env or changes X (ask, get, put, tell: no action of
// the context below), or a primitive that runs in the context below
// (constructed from a function (const Env&, X) -> Act<M, std::pair<T, X>>).
// run(env, x) gives the action of the context below; it is a loop (the
// context below's tailRecM) that takes binds and steps without stack depth,
// so a chain of any length and nesting runs in constant stack depth over
// every context of this library. Copying an action is O(1).
//
// The writer layers carry the output written so far through each step (an
// action appends to it) rather than collecting it afterwards; runWriterT
// starts from the empty output, so the output is the same.
#pragma once

#include <Control/Monad/Catch/Class.hpp>
#include <Control/Monad/Catch/Deferred.hpp>
#include <Control/Monad/Catch/Node.hpp>

#include <exception>
#include <functional>
#include <utility>

namespace Control::Monad::Catch {

struct Strict {};
struct Lazy {};

// ThreadedTraits<L>: Env and X for each threaded layer.
template <class L> struct ThreadedTraits;

template <class L>
concept ThreadedLayer = requires {
  typename ThreadedTraits<L>::X;
};

namespace detail {

template <class L> struct Threaded {
  using Env = typename ThreadedTraits<L>::Env;
  using X = typename ThreadedTraits<L>::X;
  using M = typename L::inner;

  // Where a run stands: the node to run next, the continuations waiting for
  // its value, and the threaded value.
  struct LoopState {
    NodeRef cur;
    Frames frames;
    X x;
  };
  using Done = std::pair<Box, X>;
  using Step = Either<LoopState, Done>;

  using BoxX = std::pair<Box, X>;

  // A primitive gives its value boxed to the loop, so the loop and the
  // continuations instantiate nothing of the context below per value type.
  struct PrimBase : NodeBase {
    PrimBase() noexcept : NodeBase(NodeKind::Prim) {}
    virtual Act<M, BoxX> runBoxed(const Env &, X) const = 0;
  };
  template <class T> struct Prim : PrimBase {
    virtual Act<M, std::pair<T, X>> runPrim(const Env &, X) const = 0;
    Act<M, BoxX> runBoxed(const Env &env, X x) const override {
      return Catch::fmap(
          [](std::pair<T, X> r) { return BoxX(box(std::move(r.first)), std::move(r.second)); },
          runPrim(env, std::move(x)));
    }
  };
  template <class T, class F> struct PrimFn final : Prim<T> {
    explicit PrimFn(F g) : f(std::move(g)) {}
    Act<M, std::pair<T, X>> runPrim(const Env &env, X x) const override {
      return f(env, std::move(x));
    }
    F f;
  };

  struct StepBase : NodeBase {
    StepBase() noexcept : NodeBase(NodeKind::Step) {}
    virtual Box stepBoxed(const Env &, X &) const = 0;
  };
  template <class T> struct StepLeaf : StepBase {
    // Not pure: a body keeps the optimiser from treating a call on a step
    // type that no code makes as unreachable (and warning about it).
    virtual T step(const Env &, X &) const { std::terminate(); }
    Box stepBoxed(const Env &env, X &x) const override { return box(step(env, x)); }
  };
  template <class T, class F> struct StepFn final : StepLeaf<T> {
    explicit StepFn(F g) : f(std::move(g)) {}
    T step(const Env &env, X &x) const override { return f(env, x); }
    F f;
  };

  struct FrameBase : BindBase {
    using BindBase::BindBase;
    virtual NodeRef feedStep(const NodeBase &leaf, const Env &, X &, bool selfSole) const = 0;
    virtual NodeRef feedBox(Box b, bool selfSole) const = 0;
  };

  template <class A, class B, class K> struct BindFrame final : FrameBase {
    BindFrame(NodeRef m, K c) : FrameBase(std::move(m)), k(std::move(c)) {}
    NodeRef feed(const NodeBase &leaf, bool leafSole, bool selfSole) const override {
      return nodeOf<L, B>(callOnce(k, selfSole, valueOf<A>(leaf, leafSole)));
    }
    NodeRef feedStep(const NodeBase &leaf, const Env &env, X &x, bool selfSole) const override {
      A a = static_cast<const StepLeaf<A> &>(leaf).step(env, x);
      return nodeOf<L, B>(callOnce(k, selfSole, std::move(a)));
    }
    NodeRef feedBox(Box b, bool selfSole) const override {
      return nodeOf<L, B>(callOnce(k, selfSole, unbox<A>(std::move(b))));
    }
    mutable K k;
  };

  // Goes on after a primitive with the frame that waits for its value.
  struct Resume {
    NodeRef frame;
    Frames rest;
    Step operator()(BoxX r) const & {
      const auto &f = static_cast<const FrameBase &>(*frame);
      return Step(Left<LoopState>{
          LoopState{f.feedBox(std::move(r.first), false), rest, std::move(r.second)}});
    }
    Step operator()(BoxX r) && {
      const auto &f = static_cast<const FrameBase &>(*frame);
      NodeRef next = f.feedBox(std::move(r.first), frame.sole());
      return Step(
          Left<LoopState>{LoopState{std::move(next), std::move(rest), std::move(r.second)}});
    }
  };
  static Step done(BoxX r) { return Step(Right<Done>{std::move(r)}); }

  // Runs from s until a primitive must run in the context below, or the run
  // ends; gives that action.
  static Act<M, Step> advance(const Env &env, LoopState s) {
    NodeRef hold = std::move(s.cur);
    Frames frames = std::move(s.frames);
    X x = std::move(s.x);
    for (;;) {
      descend(hold, [&frames](NodeRef frame) { frames.push(std::move(frame)); });
      const NodeBase *cur = hold.get();
      switch (cur->kind) {
      case NodeKind::Leaf: {
        if (frames.empty())
          return Monad<M>::pure(Step(Right<Done>{
              Done(static_cast<const LeafBase *>(cur)->boxed(hold.sole()), std::move(x))}));
        NodeRef frame = frames.pop();
        hold = static_cast<const BindBase &>(*frame).feed(*cur, hold.sole(), frame.sole());
        break;
      }
      case NodeKind::Step: {
        if (frames.empty()) {
          Box b = static_cast<const StepBase *>(cur)->stepBoxed(env, x);
          return Monad<M>::pure(Step(Right<Done>{Done(std::move(b), std::move(x))}));
        }
        NodeRef frame = frames.pop();
        hold = static_cast<const FrameBase &>(*frame).feedStep(*cur, env, x, frame.sole());
        break;
      }
      default: {
        Act<M, BoxX> ran = static_cast<const PrimBase *>(cur)->runBoxed(env, std::move(x));
        if (frames.empty())
          return Catch::fmap(&done, std::move(ran));
        NodeRef frame = frames.pop();
        return Catch::fmap(Resume{std::move(frame), std::move(frames)}, std::move(ran));
      }
      }
    }
  }

  struct Advance {
    Env env;
    Act<M, Step> operator()(LoopState s) const { return advance(env, std::move(s)); }
  };

  template <class T> static Act<M, std::pair<T, X>> run(const NodeRef &node, const Env &env, X x) {
    if (node->kind == NodeKind::Prim)
      return static_cast<const Prim<T> &>(*node).runPrim(env, std::move(x));
    auto loop = Catch::tailRecM<M>(Advance{env}, LoopState{node, Frames{}, std::move(x)});
    return Catch::fmap(
        [](Done d) { return std::pair<T, X>(unbox<T>(std::move(d.first)), std::move(d.second)); },
        std::move(loop));
  }
};

} // namespace detail

template <class L, class T>
requires ThreadedLayer<L>
class [[nodiscard]] Act<L, T> {
public:
  using Env = typename ThreadedTraits<L>::Env;
  using X = typename ThreadedTraits<L>::X;
  using M = typename L::inner;

  explicit Act(detail::NodeRef n) noexcept : node_(std::move(n)) {}
  // A primitive: f(const Env&, X) -> Act<M, std::pair<T, X>>.
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, detail::NodeRef> &&
           std::is_invocable_v<const F &, const Env &, X>) explicit Act(F f)
      : node_(detail::makeNode<typename detail::Threaded<L>::template PrimFn<T, F>>(std::move(f))) {
  }
  // A primitive that reads the environment only: f(const Env&) -> Act<M, T>.
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, detail::NodeRef> &&
           !std::is_invocable_v<const F &, const Env &, X> &&
           std::is_invocable_v<const F &, const Env &>) explicit Act(F f)
      : Act([f = std::move(f)](const Env &env, X x) {
          return Catch::fmap([x = std::move(x)](T t) { return std::pair<T, X>(std::move(t), x); },
                             f(env));
        }) {}

  // The action of the context below, run with env from x.
  Act<M, std::pair<T, X>> run(const Env &env, X x) const {
    return detail::Threaded<L>::template run<T>(node_, env, std::move(x));
  }

  const detail::NodeRef &node() const &noexcept { return node_; }
  detail::NodeRef node() &&noexcept { return std::move(node_); }

private:
  detail::NodeRef node_;
};

// An action that reads the environment and reads or changes the threaded
// value, with no action of the context below: f(const Env&, X&) -> T.
template <class L, class T, class F> Act<L, T> stepAct(F f) {
  return Act<L, T>(
      detail::makeNode<typename detail::Threaded<L>::template StepFn<T, F>>(std::move(f)));
}

template <class L>
requires ThreadedLayer<L>
struct Monad<L> {
  using is_instance = void;
  using Env = typename ThreadedTraits<L>::Env;
  using X = typename ThreadedTraits<L>::X;
  using M = typename L::inner;

  template <class T> static auto pure(T &&x) {
    using V = std::decay_t<T>;
    return Act<L, V>(detail::makeNode<detail::ValueLeaf<V>>(std::in_place, std::forward<T>(x)));
  }
  // The continuation is erased, so the types a stack of layers instantiates
  // grow with the number of value types, not with every continuation.
  template <class A, class K> static auto bind(Act<L, A> m, K k) {
    using B = ValueOf<std::invoke_result_t<K &, A>>;
    using Fn = std::function<Act<L, B>(A)>;
    using Bound = typename detail::Threaded<L>::template BindFrame<A, B, Fn>;
    return Act<L, B>(detail::makeNode<Bound>(std::move(m).node(), Fn(std::move(k))));
  }
  template <class F> static auto defer(F f) {
    using T = ValueOf<std::invoke_result_t<F &>>;
    return Act<L, T>(detail::makeNode<detail::DeferNode<L, T, F>>(std::move(f)));
  }
  template <class T, class F> static Act<L, T> mapUnderlying(Act<L, T> a, F f) {
    return Act<L, T>([a = std::move(a), f = std::move(f)](const Env &env, X s) {
      return f(a.run(env, std::move(s)));
    });
  }
};

namespace detail {
// Pairs a value with the threaded value it holds; moves it on the last use.
template <class T, class X> struct WithX {
  X x;
  std::pair<T, X> operator()(T t) const & { return {std::move(t), x}; }
  std::pair<T, X> operator()(T t) && { return {std::move(t), std::move(x)}; }
};
} // namespace detail

template <class L>
requires ThreadedLayer<L>
struct Lift<L> {
  using Env = typename ThreadedTraits<L>::Env;
  using X = typename ThreadedTraits<L>::X;
  template <class T> static Act<L, T> lift(Act<typename L::inner, T> m) {
    return Act<L, T>([m = std::move(m)](const Env &, X s) {
      return Catch::fmap(detail::WithX<T, X>{std::move(s)}, m);
    });
  }
};

template <class L>
requires ThreadedLayer<L> && HasMonadThrow<typename L::inner>
struct MonadThrow<L> {
  using is_instance = void;
  using Env = typename ThreadedTraits<L>::Env;
  using X = typename ThreadedTraits<L>::X;
  using M = typename L::inner;
  template <class T, class E> static Act<L, T> throwM(const CallStack &cs, E e) {
    return Act<L, T>([cs = cs.push("throwM"), e = std::move(e)](const Env &, X) {
      return MonadThrow<M>::template throwM<std::pair<T, X>>(cs, e);
    });
  }
};

// The handler runs with the environment of the call and from the state and
// output at entry to catch; what the failed action did to them is dropped.
template <class L>
requires ThreadedLayer<L> && HasMonadCatch<typename L::inner>
struct MonadCatch<L> {
  using is_instance = void;
  using Env = typename ThreadedTraits<L>::Env;
  using X = typename ThreadedTraits<L>::X;
  using M = typename L::inner;
  template <class E, class A, class H>
  static Act<L, A> catch_(const CallStack &cs, Act<L, A> action, H handler) {
    if constexpr (!detail::isStdFunction<H>) {
      return catch_<E>(cs, std::move(action),
                       std::function<Act<L, A>(const E &)>(std::move(handler)));
    } else {
      return Act<L, A>([cs = cs.push("catch"), action = std::move(action),
                        handler = std::move(handler)](const Env &env, X s) {
        return MonadCatch<M>::template catch_<E>(
            cs, action.run(env, s),
            [handler, env, s](const E &e) { return handler(e).run(env, s); });
      });
    }
  }
};

// The restore function of a threaded layer: the inner restore around the
// action run from the state at the moment it runs.
template <class L, class IR> struct ThreadedRestore {
  IR inner;
  template <class T> Act<L, T> operator()(Act<L, T> a) const {
    using Env = typename ThreadedTraits<L>::Env;
    using X = typename ThreadedTraits<L>::X;
    return Act<L, T>([ir = inner, a = std::move(a)](const Env &env, X s) {
      return ir(a.run(env, std::move(s)));
    });
  }
};

template <class L>
requires ThreadedLayer<L> && HasMonadMask<typename L::inner>
struct MonadMask<L> {
  using is_instance = void;
  using Env = typename ThreadedTraits<L>::Env;
  using X = typename ThreadedTraits<L>::X;
  using M = typename L::inner;

  template <class F> static auto mask(const CallStack &cs, F body) {
    return masked(cs.push("mask"), std::move(body),
                  [](const CallStack &c, auto b) { return MonadMask<M>::mask(c, std::move(b)); });
  }
  template <class F> static auto uninterruptibleMask(const CallStack &cs, F body) {
    return masked(cs.push("uninterruptibleMask"), std::move(body), [](const CallStack &c, auto b) {
      return MonadMask<M>::uninterruptibleMask(c, std::move(b));
    });
  }

  // Release starts from the state use left when use gave a value, and from
  // the state acquire left otherwise (an exception, or an early end below);
  // the final state is the one release leaves.
  template <class A, class Rel, class Use>
  static auto generalBracket(const CallStack &cs, Act<L, A> acquire, Rel release, Use use) {
    if constexpr (!detail::isStdFunction<Rel> || !detail::isStdFunction<Use>) {
      using B_ = BracketUse<A, Use>;
      return generalBracket(cs, std::move(acquire),
                            detail::ReleaseFn<L, A, B_, Rel>(std::move(release)),
                            detail::UseFn<L, A, Use>(std::move(use)));
    } else {
      using B = BracketUse<A, Use>;
      using C = BracketRelease<A, B, Rel>;
      using AX = std::pair<A, X>;
      using BX = std::pair<B, X>;
      using CX = std::pair<C, X>;
      return Act<L, std::pair<B, C>>([cs = cs.push("generalBracket"), acquire = std::move(acquire),
                                      release = std::move(release),
                                      use = std::move(use)](const Env &env, X s0) {
        auto inner = MonadMask<M>::generalBracket(
            cs, acquire.run(env, std::move(s0)),
            [release, env](const AX &a1, const ExitCase<BX> &ec) -> Act<M, CX> {
              switch (ec.index()) {
              case 0: {
                const BX &b2 = std::get<0>(ec).value;
                return release(a1.first, ExitCase<B>(ExitCaseSuccess<B>{b2.first}))
                    .run(env, b2.second);
              }
              case 1:
                return release(a1.first, ExitCase<B>(std::get<1>(ec))).run(env, a1.second);
              default:
                return release(a1.first, ExitCase<B>(exitCaseAbort)).run(env, a1.second);
              }
            },
            [use, env](const AX &a1) { return use(a1.first).run(env, a1.second); });
        return Catch::fmap(
            [](std::pair<BX, CX> r) {
              return std::pair<std::pair<B, C>, X>(
                  {std::move(r.first.first), std::move(r.second.first)},
                  std::move(r.second.second));
            },
            std::move(inner));
      });
    }
  }

private:
  template <class F, class InnerMask>
  static auto masked(const CallStack &cs, F body, InnerMask innerMask) {
    using B = ValueOf<std::invoke_result_t<F &, const ThreadedRestore<L, IdentityRestore> &>>;
    return Act<L, B>([cs, body = std::move(body), innerMask](const Env &env, X s) {
      return innerMask(cs, [body, env, s](const auto &ir) {
        return body(ThreadedRestore<L, std::decay_t<decltype(ir)>>{ir}).run(env, s);
      });
    });
  }
};

} // namespace Control::Monad::Catch
