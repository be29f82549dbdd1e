// Command trees and key maps: the language every editing command is written in.
//
// A command tree CmdM<A> is an immutable value with four alternatives:
//   GetKey    wait for a key and continue with the tree a key map gives for it
//   DoEffect  ask the screen for an Effect, then continue with the rest
//   CmdM      run an action of the context (a callable on Ctx, see Monads.hpp)
//             and continue with the tree it gives (CmdM<A>::Action in view())
//   Result    finished, with a value of type A
// They are built with getKey, doEffect (doEffectThen), cmdM and pure, and seen
// by an interpreter through view().
// Children are built only when demanded: a key map is a function consulted
// one key at a time, the rest of a DoEffect is a Kiln::Lazy. A tree that
// repeats itself is unbounded and costs only what the keys reach. Trees share
// their nodes, so copying a tree, a key map or a command is O(1); sequencing
// is kept as data and taken apart by an explicit loop, so a chain of any
// length (left- or right-nested) costs heap, never stack depth per step.
//
// Commands never draw: they emit Effects, which the command loop
// (RunCommand.hpp) carries out.
//
// A key map may also answer for a run of character keys at once
// (KeyMap::lookupRun, withRuns, useChars): the loop then uses up keys that are
// already waiting, such as a paste, in one step and one line change. choiceCmd, andThen,
// keyCommand and deferKeyMap keep the runs of the maps they are made of;
// fmap and doBefore drop them.
//
//   Command<S, T>     a function from a line state S to a CmdM<T>
//   KeyCommand<S, T>  KeyMap<Command<S, T>>
//
// Operators are spelled as named functions:
//   k +> x      bindKey(k, x)        a map binding exactly k, consuming it
//   kc >+> g    andThen(kc, g)       every bound command followed by g
//   c >|> g     seqCmd(c, g)         c, then g on c's result
//   try kc      tryCmd(kc)           an optional key command
//   t >>= f     bindCmd(t, f)
//   <$>, <$     fmap(g, t), replaceResult(x, t)
//   <*>         ap(tf, tx)
//   *>, >>      seqRight(a, b)
//   <*          seqLeft(a, b)
//   lift act    lift(act)            act: Ctx -> R (void gives Kiln::Unit)
//
// How commands are usually written:
//
//   // A key map: the first map that binds a key wins; catch-alls go last.
//   // A loop is a map whose bound commands are followed by the map again.
//   KeyCommand<InsertMode, std::optional<Kiln::Text>> editing() {
//     const KeyCommand<InsertMode, InsertMode> edits =
//         choiceCmd({changeFromChar(insertChar),
//                    bindKey(simpleKey(LeftKey), change<InsertMode>(goLeft))});
//     return fixKeyMap<Command<InsertMode, std::optional<Kiln::Text>>>([edits](auto self) {
//       return choiceCmd({bindKey(simpleChar(U'\n'), finish<InsertMode>),
//                         andThen(edits, keyCommand(self))});
//     });
//   }
//   // A command that reaches the context: an action node.
//   CmdM<InsertMode> remember(const InsertMode &s) {
//     return cmdM([s](Ctx c) { modify<Undo>(c, [&](Undo u) { return saveToUndo(s, u); });
//                              return setState(s); });
//   }
//
// A command, a bound entry or a loop body may be a function pointer or a
// lambda with a typed parameter; the state and result types are read from
// its signature (give them explicitly for generic lambdas: change<S>(f)).
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/Key.hpp>
#include <System/Console/Pelorin/LineState.hpp>
#include <System/Console/Pelorin/Monads.hpp>

#include <Control/Monad/Catch/Either.hpp>

#include <Kiln/Lazy.hpp>
#include <Kiln/List.hpp>
#include <Kiln/Text.hpp>
#include <Kiln/Unicode.hpp>
#include <Kiln/Unit.hpp>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace System::Console::Pelorin::Command {

using Key::Key;
using LineState::LineChars;
using LineState::Prefix;
using LineState::ShownLine;
using Monads::Ctx;

// ---------------------------------------------------------------------------
// Effects

// The line to draw, as a function of the prompt (which only the loop knows).
// A function giving a LineChars serves too.
struct LineChange {
  std::function<ShownLine(const Prefix &)> change;
  // Set for one grapheme typed before the cursor (typedThen): the list
  // before the cursor that it was typed onto. The line the change gives has
  // that list with the grapheme in front, and the same list after the
  // cursor; where the line on the screen is the one typed onto, the loop
  // draws the grapheme alone (Term::drawTyped), comparing no lines.
  std::optional<LineState::GraphemeList> typedOnto = std::nullopt;
};
// Texts printed as lines above the edited line.
struct PrintLines {
  std::vector<Kiln::Text> lines;
};
struct ClearScreen {};
struct RingBell {};

using Effect = std::variant<LineChange, PrintLines, ClearScreen, RingBell>;

// ---------------------------------------------------------------------------
// Key maps

enum class Consumption { NotConsumed, Consumed };

// The outcome of looking up a key: the entry, and whether the key is used up
// (Consumed) or offered again to what comes next (NotConsumed).
template <class T> struct KeyConsumed {
  Consumption consumption;
  T value;
};

template <class T> KeyConsumed<std::decay_t<T>> NotConsumed(T &&x) {
  return {Consumption::NotConsumed, std::forward<T>(x)};
}
template <class T> KeyConsumed<std::decay_t<T>> Consumed(T &&x) {
  return {Consumption::Consumed, std::forward<T>(x)};
}

template <class F, class T>
auto fmap(F &&g, const KeyConsumed<T> &kc)
    -> KeyConsumed<std::decay_t<std::invoke_result_t<F &, const T &>>> {
  return {kc.consumption, g(kc.value)};
}

namespace detail {

// Deletes p with destroy, unless another object of the command language is
// being deleted on this thread: then p is deleted after it, in a loop. Trees,
// commands and key maps hold one another through shared pointers made by
// makeShared, so releasing a long chain of them takes no stack depth.
PELORIN_EXPORT void deleteLater(void *p, void (*destroy)(void *)) noexcept;

template <class T> std::shared_ptr<const T> makeShared(T x) {
  return std::shared_ptr<const T>(new T(std::move(x)), [](const T *p) {
    deleteLater(const_cast<T *>(p), [](void *q) { delete static_cast<T *>(q); });
  });
}

} // namespace detail

// What a map gives for a run of keys: the entry, and how many keys it uses
// up (at least two).
template <class T> struct KeyRun {
  std::size_t count;
  T value;
};

// A function from a key to an optional outcome; it can bind infinitely many
// keys and is consulted one key at a time. Copies share the function.
//
// A map may also answer for a run of keys (lookupRun), so that the command
// loop can hand it the keys that are waiting in one step. The run is given as
// the characters of the waiting character keys without modifiers (up to the
// first other key; a paste is such a run): {n, x} says that the entry x,
// using up the first n keys, does what looking up the first key and then
// feeding the next n - 1 keys one at a time to the maps that its entry waits
// in would do, except that the line changes between them are not emitted. The keys after the first
// are used inside x's own tree, so x followed by more commands (andThen, keyCommand) keeps the
// promise. A map without a run lookup, or one that gives nothing, is consulted one key at a time.
template <class T> class KeyMap {
public:
  using entry_type = T;
  using Lookup = std::function<std::optional<KeyConsumed<T>>(const Key &)>;
  using RunLookup = std::function<std::optional<KeyRun<T>>(Kiln::TextView)>;

  // The map that binds nothing.
  KeyMap() = default;
  template <class F>
  requires(
      !std::same_as<std::decay_t<F>, KeyMap> &&
      std::is_invocable_r_v<std::optional<KeyConsumed<T>>, F &, const Key &>) explicit KeyMap(F f)
      : f_(detail::makeShared(FnsOf<F, NoRuns>(std::move(f), NoRuns{}))) {}
  // A map with a run lookup as well (see above).
  template <class F, class R>
  requires(std::is_invocable_r_v<std::optional<KeyConsumed<T>>, F &, const Key &>
               &&std::is_invocable_r_v<std::optional<KeyRun<T>>, R &, Kiln::TextView>)
      KeyMap(F f, R run)
      : f_(detail::makeShared(FnsOf<F, R>(std::move(f), std::move(run)))) {}

  std::optional<KeyConsumed<T>> lookupKM(const Key &k) const {
    if (!f_)
      return std::nullopt;
    return f_->lookup(k);
  }
  // Whether the map may answer for runs of keys.
  bool hasRuns() const noexcept { return f_ && f_->hasRuns; }
  // cs: the characters of the waiting character keys without modifiers.
  std::optional<KeyRun<T>> lookupRun(Kiln::TextView cs) const {
    if (!hasRuns() || cs.size() < 2)
      return std::nullopt;
    std::optional<KeyRun<T>> r = f_->run(cs);
    if (r && (r->count < 2 || r->count > cs.size()))
      return std::nullopt;
    return r;
  }

private:
  // Both lookups in one object, so that a map made per key takes one block
  // (and its count) rather than one for each function as well.
  struct Fns {
    explicit Fns(bool runs) noexcept : hasRuns(runs) {}
    virtual ~Fns() = default;
    virtual std::optional<KeyConsumed<T>> lookup(const Key &k) const = 0;
    virtual std::optional<KeyRun<T>> run(Kiln::TextView cs) const = 0;
    bool hasRuns;
  };
  struct NoRuns {};
  template <class F, class R> struct FnsOf final : Fns {
    FnsOf(F f, R r)
        : Fns(!std::is_same_v<R, NoRuns>), lookupFn(std::move(f)), runFn(std::move(r)) {}
    std::optional<KeyConsumed<T>> lookup(const Key &k) const override {
      return std::invoke(lookupFn, k);
    }
    std::optional<KeyRun<T>> run(Kiln::TextView cs) const override {
      if constexpr (std::is_same_v<R, NoRuns>)
        return std::nullopt;
      else
        return std::invoke(runFn, cs);
    }
    // mutable: the functions are called as the std::function that held them
    // before were, through a non-const call operator where they have one.
    mutable F lookupFn;
    mutable R runFn;
  };
  std::shared_ptr<const Fns> f_;
};

template <class T> std::optional<KeyConsumed<T>> lookupKM(const KeyMap<T> &km, const Key &k) {
  return km.lookupKM(k);
}

namespace detail {
// The map whose entries are g of km's, runs included. Only for a g that
// runs its argument first and uses no key before it (a command followed by
// another, a command applied to a state), which keeps the run promise.
template <class U, class T, class G> KeyMap<U> mapAfter(G g, const KeyMap<T> &km) {
  auto lookup = [g, km](const Key &k) -> std::optional<KeyConsumed<U>> {
    auto r = km.lookupKM(k);
    if (!r)
      return std::nullopt;
    return KeyConsumed<U>{r->consumption, g(r->value)};
  };
  if (!km.hasRuns())
    return KeyMap<U>(std::move(lookup));
  return KeyMap<U>(std::move(lookup),
                   [g = std::move(g), km](Kiln::TextView cs) -> std::optional<KeyRun<U>> {
                     auto r = km.lookupRun(cs);
                     if (!r)
                       return std::nullopt;
                     return KeyRun<U>{r->count, g(r->value)};
                   });
}
} // namespace detail

// km with the run lookup run (see KeyMap); km's own run lookup is replaced.
template <class T, class R> KeyMap<T> withRuns(KeyMap<T> km, R run) {
  return KeyMap<T>([km](const Key &k) { return km.lookupKM(k); }, std::move(run));
}

// The map whose lookup maps g over the outcome (absent stays absent).
template <class F, class T> auto fmap(F g, const KeyMap<T> &km) {
  using U = std::decay_t<std::invoke_result_t<F &, const T &>>;
  return KeyMap<U>([g = std::move(g), km](const Key &k) -> std::optional<KeyConsumed<U>> {
    auto r = km.lookupKM(k);
    if (!r)
      return std::nullopt;
    return KeyConsumed<U>{r->consumption, g(r->value)};
  });
}

// Every entry replaced by x (`<$`).
template <class U, class T> KeyMap<U> replaceEntries(U x, const KeyMap<T> &km) {
  return fmap([x = std::move(x)](const T &) { return x; }, km);
}

template <class A> class CmdM;

// ---------------------------------------------------------------------------
// The untyped core of command trees. CmdM<A> is a typed view of it; the
// command loop walks the core directly.

namespace detail {

struct Node;
using Tree = std::shared_ptr<const Node>;
// A result value of some type, fixed by the typed view.
using Value = std::shared_ptr<const void>;
using Cont = std::shared_ptr<const std::function<Tree(const Value &)>>;

// The continuations still to apply: a persistent stack whose frames are
// single continuations or whole stacks captured earlier, so pushing,
// popping and capturing are O(1).
struct Frame;
using ContStack = Kiln::List<Frame>;
struct Frame {
  Cont k;           // set, or else:
  ContStack nested; // a captured stack, applied in its order
};

using KeyMapU = KeyMap<Tree>;

struct GetKeyU {
  KeyMapU keyMap;
};
struct DoEffectU {
  Effect effect;
  Kiln::Lazy<Tree> rest;
};
struct ActionU {
  std::function<Tree(Ctx)> action;
};
struct PureU {
  Value value;
};
// inner, followed by the continuations of conts.
struct BindU {
  Tree inner;
  ContStack conts;
};

using NodeBody = std::variant<GetKeyU, DoEffectU, ActionU, PureU, BindU>;

struct Node {
  NodeBody v;
};

// A tree in one of its four public forms: sequencing resolved, iteratively.
using ViewU = std::variant<GetKeyU, DoEffectU, ActionU, PureU>;
PELORIN_EXPORT ViewU view(const Tree &t);
// t followed by the continuations of stack, with sequencing resolved as
// view() resolves it, but the continuations still to apply after the node it
// gives are left in stack rather than built into it: the node's trees (a key
// map's entries, the rest of an effect, an action's result) continue on
// stack. The node is a GetKeyU, DoEffectU or ActionU, or a PureU when stack
// is empty, and is given as the tree that holds it, not copied. The command
// loop keeps the stack this way, so a step makes no trees or maps to carry it.
PELORIN_EXPORT Tree viewNode(const Tree &t, ContStack &stack);

template <class Alt> Tree node(Alt a) {
  return makeShared(Node{NodeBody(std::move(a))});
}
PELORIN_EXPORT Tree bindTree(Tree t, Cont k);
// t followed by the continuations of conts (a stack made once and shared).
PELORIN_EXPORT Tree bindTreeOn(Tree t, ContStack conts);

template <class A> const A &valueAs(const Value &v) {
  return *static_cast<const A *>(v.get());
}

// The value of v, moved out where v is its only holder (a finished line's
// text is not copied on its way out), else copied. pure() makes the object
// itself mutable; the trees only ever see it as const.
template <class A> A takeValue(Value v) {
  if (v.use_count() == 1)
    return std::move(*const_cast<A *>(static_cast<const A *>(v.get())));
  return valueAs<A>(v);
}

// Call signatures of function pointers and non-generic lambdas.
template <class F> struct Signature;
template <class R, class... A> struct Signature<R (*)(A...)> {
  using result = R;
  using args = std::tuple<std::decay_t<A>...>;
};
template <class R, class... A> struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class R, class... A> struct Signature<R(A...)> : Signature<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...)> : Signature<R (*)(A...)> {};
template <class F>
requires requires {
  &F::operator();
}
struct Signature<F> : Signature<decltype(&F::operator())> {};

template <class F>
concept HasSignature = requires {
  typename Signature<std::decay_t<F>>::result;
};

template <class F, std::size_t I>
using ArgOf = std::tuple_element_t<I, typename Signature<std::decay_t<F>>::args>;
template <class F> using ResultOf = typename Signature<std::decay_t<F>>::result;

template <class T> struct IsCmdM : std::false_type {};
template <class A> struct IsCmdM<CmdM<A>> : std::true_type { using value_type = A; };
template <class T>
concept ACmdM = IsCmdM<std::decay_t<T>>::value;

} // namespace detail

// ---------------------------------------------------------------------------
// Command trees

template <class A> class CmdM {
public:
  using value_type = A;

  // The alternatives, as an interpreter sees them (view()).
  struct GetKey {
    KeyMap<CmdM> keyMap;
  };
  struct DoEffect {
    Effect effect;
    Kiln::Lazy<detail::Tree> restTree;
    // The rest of the tree, built on first demand.
    CmdM rest() const { return CmdM(restTree.force()); }
  };
  // The alternative `CmdM`: an action of the context giving the rest.
  struct Action {
    std::function<detail::Tree(Ctx)> action;
    CmdM run(Ctx c) const { return CmdM(action(c)); }
  };
  struct Result {
    A value;
  };
  using View = std::variant<GetKey, DoEffect, Action, Result>;

  explicit CmdM(detail::Tree t) noexcept : t_(std::move(t)) {}

  View view() const {
    detail::ViewU v = detail::view(t_);
    switch (v.index()) {
    case 0:
      return GetKey{fmap([](const detail::Tree &t) { return CmdM(t); }, std::get<0>(v).keyMap)};
    case 1:
      return DoEffect{std::move(std::get<1>(v).effect), std::move(std::get<1>(v).rest)};
    case 2:
      return Action{std::move(std::get<2>(v).action)};
    default:
      return Result{detail::valueAs<A>(std::get<3>(v).value)};
    }
  }

  const detail::Tree &tree() const noexcept { return t_; }

private:
  detail::Tree t_;
};

// Result x (also `return x`).
template <class A> CmdM<std::decay_t<A>> pure(A &&x) {
  using V = std::decay_t<A>;
  return CmdM<V>(detail::node(detail::PureU{std::make_shared<V>(std::forward<A>(x))}));
}
template <class A> CmdM<std::decay_t<A>> result(A &&x) {
  return pure(std::forward<A>(x));
}

template <class A> CmdM<A> getKey(const KeyMap<CmdM<A>> &km) {
  return CmdM<A>(
      detail::node(detail::GetKeyU{fmap([](const CmdM<A> &t) { return t.tree(); }, km)}));
}

template <class A> CmdM<A> doEffect(Effect e, CmdM<A> rest) {
  return CmdM<A>(detail::node(
      detail::DoEffectU{std::move(e), Kiln::Lazy<detail::Tree>::ready(std::move(rest).tree())}));
}

// DoEffect whose rest is makeRest(), built when the loop reaches it.
template <class F, class A = typename detail::IsCmdM<std::invoke_result_t<F &>>::value_type>
CmdM<A> doEffectThen(Effect e, F makeRest) {
  return CmdM<A>(detail::node(detail::DoEffectU{
      std::move(e),
      Kiln::Lazy<detail::Tree>([f = std::move(makeRest)]() mutable { return f().tree(); })}));
}

// The alternative `CmdM`: f(ctx) runs when the loop reaches the node and
// gives the rest of the tree.
template <class F, class A = typename detail::IsCmdM<std::invoke_result_t<F &, Ctx>>::value_type>
CmdM<A> cmdM(F f) {
  return CmdM<A>(detail::node(
      detail::ActionU{[f = std::move(f)](Ctx c) -> detail::Tree { return f(c).tree(); }}));
}

// An action of the context as a tree: runs f(ctx) and finishes with its
// value (Kiln::Unit for a void f).
template <class F> auto lift(F f) {
  using R = std::invoke_result_t<F &, Ctx>;
  if constexpr (std::is_void_v<R>) {
    return cmdM([f = std::move(f)](Ctx c) {
      f(c);
      return pure(Kiln::unit);
    });
  } else {
    return cmdM([f = std::move(f)](Ctx c) { return pure(f(c)); });
  }
}

// t >>= f, with f(const A&) giving a CmdM<B>.
namespace detail {
// f(const A&), giving a CmdM, as a continuation of the untyped trees.
template <class A, class F> Cont contOf(F f) {
  return makeShared(std::function<Tree(const Value &)>(
      [f = std::move(f)](const Value &v) { return f(valueAs<A>(v)).tree(); }));
}
} // namespace detail

template <class A, class F,
          class B = typename detail::IsCmdM<std::invoke_result_t<F &, const A &>>::value_type>
CmdM<B> bindCmd(const CmdM<A> &t, F f) {
  return CmdM<B>(detail::bindTree(t.tree(), detail::contOf<A>(std::move(f))));
}

template <class F, class A> auto fmap(F g, const CmdM<A> &t) {
  return bindCmd(t, [g = std::move(g)](const A &x) { return pure(g(x)); });
}
// `<$`: every result replaced by x.
template <class B, class A> CmdM<std::decay_t<B>> replaceResult(B &&x, const CmdM<A> &t) {
  return bindCmd(t, [x = std::decay_t<B>(std::forward<B>(x))](const A &) { return pure(x); });
}
// `<*>`: the function tree first, then the argument tree.
template <class G, class A> auto ap(const CmdM<G> &tf, const CmdM<A> &tx) {
  return bindCmd(tf, [tx](const G &g) { return fmap(g, tx); });
}
template <class H, class A, class B> auto liftA2(H h, const CmdM<A> &a, const CmdM<B> &b) {
  return bindCmd(a, [h = std::move(h), b](const A &x) {
    return fmap([h, x](const B &y) { return h(x, y); }, b);
  });
}
// `*>` and `>>`: a then b, b's result.
template <class A, class B> CmdM<B> seqRight(const CmdM<A> &a, CmdM<B> b) {
  return bindCmd(a, [b = std::move(b)](const A &) { return b; });
}
// `<*`: a then b, a's result.
template <class A, class B> CmdM<A> seqLeft(const CmdM<A> &a, CmdM<B> b) {
  return bindCmd(a, [b = std::move(b)](const A &x) { return replaceResult(x, b); });
}

// ---------------------------------------------------------------------------
// Commands

template <class S, class T> class Command {
public:
  using state_type = S;
  using result_type = T;
  using Fn = std::function<CmdM<T>(const S &)>;

  template <class F>
  requires(!std::same_as<std::decay_t<F>, Command> &&
           std::is_invocable_r_v<CmdM<T>, F &, const S &>) Command(F f)
      : f_(detail::makeShared(FnOf<F>(std::move(f)))) {}

  CmdM<T> operator()(const S &s) const { return f_->call(s); }

private:
  // The function in the block that the command's copies share: one
  // allocation (and its count) for a command made per key.
  struct Body {
    virtual ~Body() = default;
    virtual CmdM<T> call(const S &s) const = 0;
  };
  template <class F> struct FnOf final : Body {
    explicit FnOf(F fn) : f(std::move(fn)) {}
    CmdM<T> call(const S &s) const override { return std::invoke(f, s); }
    mutable F f; // called as a std::function would call it
  };
  std::shared_ptr<const Body> f_;
};

template <class F>
requires detail::HasSignature<F> Command(F)
->Command<detail::ArgOf<F, 0>, typename detail::IsCmdM<detail::ResultOf<F>>::value_type>;

template <class S, class T> using KeyCommand = KeyMap<Command<S, T>>;

namespace detail {
// What bindKey stores for an entry x: a function with a typed state
// parameter giving a tree becomes a Command; anything else stays as it is.
template <class X> struct EntryOf { using type = std::decay_t<X>; };
template <class X>
requires HasSignature<X> && IsCmdM<ResultOf<X>>::value &&
    (std::tuple_size_v<typename Signature<std::decay_t<X>>::args> == 1) struct EntryOf<X> {
  using type = Command<ArgOf<X, 0>, typename IsCmdM<ResultOf<X>>::value_type>;
};
template <class F>
using CommandOf = Command<typename std::invoke_result_t<F &, char32_t>::state_type,
                          typename std::invoke_result_t<F &, char32_t>::result_type>;
} // namespace detail

// `+>`: a map binding exactly k (all three flags and the base key equal),
// consuming it.
template <class X> auto bindKey(const Key &k, X &&x) {
  using E = typename detail::EntryOf<X>::type;
  return KeyMap<E>([k, e = E(std::forward<X>(x))](const Key &key) -> std::optional<KeyConsumed<E>> {
    if (key == k)
      return Consumed(e);
    return std::nullopt;
  });
}

// Given s: wait for a key and run the command kc binds to it on s, with the
// same consumption kind.
// The waiting node's map is built in one step (not as a map of a map), as it
// is made again for every key a loop reads.
template <class S, class T> Command<S, T> keyCommand(KeyCommand<S, T> kc) {
  return Command<S, T>([kc = std::move(kc)](const S &s) {
    return CmdM<T>(detail::node(detail::GetKeyU{
        detail::mapAfter<detail::Tree>([s](const Command<S, T> &c) { return c(s).tree(); }, kc)}));
  });
}

// The character of a key whose base is a printable character and whose three
// flags are false: the keys useChar binds.
inline std::optional<char32_t> plainChar(const Key &k) {
  using Tag = ::System::Console::Pelorin::Key::BaseKey::Tag;
  if (k.baseKey.tag() != Tag::KeyChar || !Kiln::isPrint(k.baseKey.character()))
    return std::nullopt;
  if (k.modifier != ::System::Console::Pelorin::Key::noModifier)
    return std::nullopt;
  return k.baseKey.character();
}

// The printable characters at the start of cs, the characters of character
// keys without modifiers: the keys useChar binds.
inline Kiln::TextView plainChars(Kiln::TextView cs) {
  std::size_t n = 0;
  while (n < cs.size() && Kiln::isPrint(cs[n]))
    ++n;
  return cs.substr(0, n);
}

// Binds every key whose base is a printable character c and whose three
// flags are false to act(c), consuming it; every other key is unbound.
template <class F> auto useChar(F act) -> KeyMap<detail::CommandOf<F>> {
  using C = detail::CommandOf<F>;
  return KeyMap<C>([act = std::move(act)](const Key &k) -> std::optional<KeyConsumed<C>> {
    if (const std::optional<char32_t> c = plainChar(k))
      return Consumed(C(act(*c)));
    return std::nullopt;
  });
}

// A run lookup (see KeyMap) that answers for a run of two or more plain
// character keys with the entry C(actRun(cs)), cs their characters in order.
template <class C, class G> auto plainCharRuns(G actRun) {
  return [actRun = std::move(actRun)](Kiln::TextView waiting) -> std::optional<KeyRun<C>> {
    const Kiln::TextView cs = plainChars(waiting);
    if (cs.size() < 2)
      return std::nullopt;
    return KeyRun<C>{cs.size(), C(actRun(Kiln::Text(cs)))};
  };
}

// useChar(act) that also answers for a run of two or more plain character
// keys with actRun(cs), cs their characters in order. actRun(cs) must do what
// act(c1) does when the other characters follow as keys (see KeyMap).
template <class F, class G> auto useChars(F act, G actRun) -> KeyMap<detail::CommandOf<F>> {
  using C = detail::CommandOf<F>;
  return withRuns(useChar(std::move(act)), plainCharRuns<C>(std::move(actRun)));
}

// Binds every key, without consuming it, to c.
template <class S, class T> KeyCommand<S, T> withoutConsuming(Command<S, T> c) {
  return KeyCommand<S, T>(
      [c = std::move(c)](const Key &) -> std::optional<KeyConsumed<Command<S, T>>> {
        return NotConsumed(c);
      });
}
template <class F>
requires detail::HasSignature<F>
auto withoutConsuming(F f) {
  return withoutConsuming(Command(std::move(f)));
}

// One map: a key is looked up in the maps in order and the first that binds
// it decides, its consumption kind included. The empty list binds nothing.
template <class T> KeyMap<T> choiceCmd(std::vector<KeyMap<T>> maps) {
  if (maps.empty())
    return KeyMap<T>();
  auto ms = detail::makeShared(std::move(maps));
  auto lookup = [ms](const Key &k) -> std::optional<KeyConsumed<T>> {
    for (const KeyMap<T> &m : *ms)
      if (auto r = m.lookupKM(k))
        return r;
    return std::nullopt;
  };
  // Runs come from the first map that has them, for a first key that no map
  // before it binds (the keys after the first are that map's entry's).
  std::size_t first = 0;
  while (first < ms->size() && !(*ms)[first].hasRuns())
    ++first;
  if (first == ms->size())
    return KeyMap<T>(std::move(lookup));
  return KeyMap<T>(std::move(lookup), [ms, first](Kiln::TextView cs) -> std::optional<KeyRun<T>> {
    auto r = (*ms)[first].lookupRun(cs);
    if (!r)
      return std::nullopt;
    const Key front = ::System::Console::Pelorin::Key::simpleChar(cs.front());
    for (std::size_t i = 0; i < first; ++i)
      if ((*ms)[i].lookupKM(front))
        return std::nullopt;
    return r;
  });
}
template <class T> KeyMap<T> choiceCmd(std::initializer_list<KeyMap<T>> maps) {
  return choiceCmd(std::vector<KeyMap<T>>(maps));
}

template <class S, class T> Command<S, T> keyChoiceCmd(std::vector<KeyCommand<S, T>> kcs) {
  return keyCommand(choiceCmd(std::move(kcs)));
}
template <class S, class T>
Command<S, T> keyChoiceCmd(std::initializer_list<KeyCommand<S, T>> kcs) {
  return keyCommand(choiceCmd(kcs));
}

template <class A> CmdM<A> keyChoiceCmdM(std::vector<KeyMap<CmdM<A>>> maps) {
  return getKey(choiceCmd(std::move(maps)));
}
template <class A> CmdM<A> keyChoiceCmdM(std::initializer_list<KeyMap<CmdM<A>>> maps) {
  return getKey(choiceCmd(maps));
}

// `try`: given s, wait for a key; if kc binds it, run the bound command on s;
// otherwise the key is not consumed and the command ends with s.
template <class S> Command<S, S> tryCmd(KeyCommand<S, S> kc) {
  return Command<S, S>([kc = std::move(kc)](const S &s) {
    return getKey(KeyMap<CmdM<S>>([kc, s](const Key &k) -> std::optional<KeyConsumed<CmdM<S>>> {
      if (auto r = kc.lookupKM(k))
        return KeyConsumed<CmdM<S>>{r->consumption, r->value(s)};
      return NotConsumed(pure(s));
    }));
  });
}

// `>|>`: c on s, then g on c's result.
// The continuation g is made once, not once per state: a key map's entries
// followed by another command (andThen) are made again for every key.
namespace detail {
// g as the one continuation of a stack.
template <class T, class U> ContStack thenStack(Command<T, U> g) {
  return ContStack{Frame{contOf<T>(std::move(g)), {}}};
}
// c on s, then the continuations of then (a stack whose result type is U).
template <class U, class S, class T> Command<S, U> seqOn(Command<S, T> c, ContStack then) {
  return Command<S, U>([c = std::move(c), then = std::move(then)](const S &s) {
    return CmdM<U>(bindTreeOn(c(s).tree(), then));
  });
}
} // namespace detail

template <class S, class T, class U> Command<S, U> seqCmd(Command<S, T> c, Command<T, U> g) {
  return detail::seqOn<U>(std::move(c), detail::thenStack(std::move(g)));
}
template <class C, class G>
requires(!detail::ACmdM<C>) && (!detail::ACmdM<G>)auto seqCmd(C c, G g) {
  return seqCmd(Command(std::move(c)), Command(std::move(g)));
}

// `>+>`: every bound command c replaced by seqCmd(c, g).
template <class S, class T, class U>
KeyCommand<S, U> andThen(KeyCommand<S, T> kc, Command<T, U> g) {
  return detail::mapAfter<Command<S, U>>(
      [then = detail::thenStack(std::move(g))](const Command<S, T> &c) {
        return detail::seqOn<U>(c, then);
      },
      kc);
}
template <class S, class T, class G>
requires detail::HasSignature<G>
auto andThen(KeyCommand<S, T> kc, G g) {
  return andThen(std::move(kc), Command(std::move(g)));
}

// Every bound command c replaced by seqCmd(g, c).
template <class S, class T, class U>
KeyCommand<S, U> doBefore(Command<S, T> g, KeyCommand<T, U> kc) {
  return fmap([g = std::move(g)](const Command<T, U> &c) { return seqCmd(g, c); }, kc);
}
template <class G, class T, class U>
requires detail::HasSignature<G>
auto doBefore(G g, KeyCommand<T, U> kc) {
  return doBefore(Command(std::move(g)), std::move(kc));
}

// A key map built by make() at each lookup, for maps that refer to
// themselves through a function: make() may call the function that made this
// map again, which gives a new map that is built only when a key reaches it.
// Its runs are those of the map make() gives.
template <class T, class F> KeyMap<T> deferKeyMap(F make) {
  return KeyMap<T>([make](const Key &k) { return make().lookupKM(k); },
                   [make](Kiln::TextView cs) { return make().lookupRun(cs); });
}

namespace detail {
template <class T, class P> KeyMap<T> fixFrom(P f) {
  return KeyMap<T>([f](const Key &k) { return (*f)(fixFrom<T>(f)).lookupKM(k); });
}
} // namespace detail

// The fixed point of f: the map f(self), where self is this same map again.
// f runs once for each key that reaches the map (levels are not kept, so a
// loop over any number of keys holds one level at a time and nothing refers
// to itself); build the parts that do not depend on self outside f:
//
//   const auto editing = choiceCmd({...});   // built once
//   const auto loop = fixKeyMap<Command<S, T>>([editing, done](const auto &self) {
//     return choiceCmd({done, andThen(editing, keyCommand(self))});
//   });
template <class T, class F> KeyMap<T> fixKeyMap(F f) {
  return detail::fixFrom<T>(detail::makeShared(std::move(f)));
}

// ---------------------------------------------------------------------------
// Finishing and drawing

// Result of the finished line.
template <LineState::HasResult S> CmdM<std::optional<Kiln::Text>> finish(const S &s) {
  return pure(std::optional<Kiln::Text>(LineState::toResult(s)));
}

// Result of the absent value: the request ends without a line.
template <class R = Kiln::Text, class S> CmdM<std::optional<R>> failCmd(const S &) {
  return pure(std::optional<R>());
}

inline CmdM<Kiln::Unit> effect(Effect e) {
  return doEffect(std::move(e), pure(Kiln::unit));
}

template <class S> CmdM<S> clearScreenCmd(const S &s) {
  return doEffect(Effect(ClearScreen{}), pure(s));
}

// One LineChange drawing s (also when s equals the line on the screen), then
// Result s.
// One LineChange drawing s, then rest: setState(s) followed by a command on
// s, without the tree of its result between them.
template <LineState::HasLineState S, class A> CmdM<A> setStateThen(const S &s, CmdM<A> rest) {
  return doEffect(Effect(LineChange{[s](const Prefix &p) { return LineState::shownLine(p, s); }}),
                  std::move(rest));
}
// setStateThen(typed, rest) where typed is from with one character typed
// at its cursor (LineState::insertChar): a character that makes a grapheme
// of its own says so to the loop (LineChange::typedOnto); a combining mark,
// which changes the grapheme before the cursor, does not.
template <class A>
CmdM<A> typedThen(const LineState::InsertMode &from, const LineState::InsertMode &typed,
                  CmdM<A> rest) {
  std::optional<LineState::GraphemeList> onto;
  if (typed.before.size() == from.before.size() + 1)
    onto = from.before;
  return doEffect(
      Effect(LineChange{[typed](const Prefix &p) { return LineState::shownLine(p, typed); },
                        std::move(onto)}),
      std::move(rest));
}
template <LineState::HasLineState S> CmdM<S> setState(const S &s) {
  return setStateThen(s, pure(s));
}

template <class F, class S> auto change(F &&f, const S &s) {
  return setState(f(s));
}
// change as a command: setState of f(s).
template <class S> Command<S, S> change(S (*f)(const S &)) {
  return Command<S, S>([f](const S &s) { return setState(f(s)); });
}
template <class S, class F> Command<S, S> change(F f) {
  return Command<S, S>([f = std::move(f)](const S &s) { return setState(S(f(s))); });
}
template <class F>
requires detail::HasSignature<F>
auto change(F f) {
  return change<detail::ArgOf<F, 0>>(std::move(f));
}

// useChar of c -> change(s -> f(c, s)).
template <class S> KeyCommand<S, S> changeFromChar(S (*f)(char32_t, const S &)) {
  return useChar(
      [f](char32_t c) { return Command<S, S>([f, c](const S &s) { return setState(f(c, s)); }); });
}
template <class S, class F> KeyCommand<S, S> changeFromChar(F f) {
  return useChar([f = std::move(f)](char32_t c) {
    return Command<S, S>([f, c](const S &s) { return setState(S(f(c, s))); });
  });
}
template <class F>
requires detail::HasSignature<F>
auto changeFromChar(F f) {
  return changeFromChar<detail::ArgOf<F, 1>>(std::move(f));
}

// f(s, ctx) gives an Effect (Left: performed, the state stays s, no line
// change) or a new state (Right: set with setState).
template <class S> using EffectOr = Control::Monad::Catch::Either<Effect, S>;

template <class S, class F> CmdM<S> simpleCommand(const F &f, const S &s) {
  return cmdM([f, s](Ctx c) -> CmdM<S> {
    EffectOr<S> r = f(s, c);
    if (r.isLeft())
      return doEffect(r.left(), pure(s));
    return setState(r.right());
  });
}
template <class S, class F> Command<S, S> simpleCommand(F f) {
  return Command<S, S>([f = std::move(f)](const S &s) { return simpleCommand(f, s); });
}
template <class F>
requires detail::HasSignature<F>
auto simpleCommand(F f) {
  return simpleCommand<detail::ArgOf<F, 0>>(std::move(f));
}

// useChar of c -> simpleCommand((s, ctx) -> f(c, s, ctx)).
template <class S, class F> KeyCommand<S, S> charCommand(F f) {
  return useChar([f = std::move(f)](char32_t c) {
    return simpleCommand<S>([f, c](const S &s, Ctx ctx) { return f(c, s, ctx); });
  });
}
template <class F>
requires detail::HasSignature<F>
auto charCommand(F f) {
  return charCommand<detail::ArgOf<F, 1>>(std::move(f));
}

} // namespace System::Console::Pelorin::Command
