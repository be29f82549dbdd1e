// Instances for the types of C++ and of the runtime.
#pragma once

#include <Control/Skelder/Class.hpp>
#include <Control/Skelder/Con.hpp>
#include <Control/Skelder/Instances/Parts.hpp>
#include <Control/Skelder/Walk.hpp>

#include <Kiln/IORef.hpp>
#include <Kiln/Lazy.hpp>
#include <Kiln/List.hpp>
#include <Kiln/MVar.hpp>
#include <Kiln/Thread.hpp>
#include <Kiln/Unit.hpp>

#include <compare>
#include <complex>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace Control::Skelder {

// ---------------------------------------------------------------------------
// Outermost constructor only

template <class T>
requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) struct NFData<T> : Outermost<T> {
};
// T may be a const type or a function type, so pointers to const and function pointers match here
// too. What the pointer refers to is not followed.
template <class T> struct NFData<T *> : Outermost<T *> {};
// std::nullptr_t is neither arithmetic nor a T *, so none of the templates above matches it.
template <> struct NFData<std::nullptr_t> : Outermost<std::nullptr_t> {};
template <> struct NFData<Kiln::Unit> : Outermost<Kiln::Unit> {};
template <> struct NFData<std::monostate> : Outermost<std::monostate> {};
// The three ordering types are classes and not enums, so the enum instance does not cover them.
template <> struct NFData<std::strong_ordering> : Outermost<std::strong_ordering> {};
template <> struct NFData<std::weak_ordering> : Outermost<std::weak_ordering> {};
template <> struct NFData<std::partial_ordering> : Outermost<std::partial_ordering> {};
template <> struct NFData<Kiln::ThreadId> : Outermost<Kiln::ThreadId> {};
template <> struct NFData<std::type_index> : Outermost<std::type_index> {};
template <> struct NFData<std::type_info> : Outermost<std::type_info> {};
template <> struct NFData<std::FILE> : Outermost<std::FILE> {};
// Where the platform makes std::fpos_t an integer type, this full specialization is chosen over
// the arithmetic template, with the same kind of base.
template <> struct NFData<std::fpos_t> : Outermost<std::fpos_t> {};
template <> struct NFData<std::jmp_buf> : Outermost<std::jmp_buf> {};
// A function is never applied.
template <class S> struct NFData<std::function<S>> : Outermost<std::function<S>> {};
// Characters are values as they stand.
template <class C, class Tr, class Al>
struct NFData<std::basic_string<C, Tr, Al>> : Outermost<std::basic_string<C, Tr, Al>> {};
// Only floating-point parts, already values.
template <class T> struct NFData<std::complex<T>> : Outermost<std::complex<T>> {};

// Cells and mailboxes: what they hold is not read.
template <class T> struct NFData<Kiln::IORef<T>> : Outermost<Kiln::IORef<T>> {};
template <class T> struct NFData<Kiln::MVar<T>> : Outermost<Kiln::MVar<T>> {};
template <> struct NFData1<Con<Kiln::IORef>> : Outermost1<Con<Kiln::IORef>> {};
template <> struct NFData1<Con<Kiln::MVar>> : Outermost1<Con<Kiln::MVar>> {};
template <> struct NFData1<PtrCon> : Outermost1<PtrCon> {};

// ---------------------------------------------------------------------------
// Lazy values: forced, then their value

template <> struct NFData1<Con<Kiln::Lazy>> : Lifted1<Con<Kiln::Lazy>> {
  // Forcing happens during this step, and the result is handed to W as the next thing to run. With
  // a Lazy inside a Lazy, this step removes the outer layer and leaves the inner one to W.
  template <class W, class A>
  static void liftStep(detail::Walk &w, const Kiln::Lazy<A> &x, const void *ctx) {
    detail::scheduleNext<W>(w, x.force(), ctx);
  }
};
template <HasNFData A> struct NFData<Kiln::Lazy<A>> : Via1<Con<Kiln::Lazy>, A> {
  // False even for an inert A, because the value may still have to be computed and skipping it
  // would leave it unforced.
  static constexpr bool inert() { return false; }
  // Forcing adds no task of its own, so the answer is that of A, with D passed on unchanged.
  template <unsigned D> static constexpr bool terminalWithin() {
    return detail::terminalWithin<A, D>;
  }
};

// ---------------------------------------------------------------------------
// Lists: cell by cell from the head, the element before the rest

namespace detail {
// Declared ahead because listTask and listFrom call each other.
template <class W, class A>
void listFrom(Walk &w, typename Kiln::List<A>::const_iterator it, const void *ctx);
// The task for the rest of a list. Its position travels in aux, so the object argument is unused
// and is pushed as null.
template <class W, class A>
void listTask(Walk &w, const void *, const void *ctx, std::uintptr_t aux) {
  listFrom<W, A>(w, fromAux<typename Kiln::List<A>::const_iterator>(aux), ctx);
}
// Handles one cell per call: it pushes a task for the rest, then steps into the element. For a
// list [a, b], the first call pushes the position of b and steps a, the task at b pushes the end
// position and steps b, and the last task finds the end and returns.
template <class W, class A>
void listFrom(Walk &w, typename Kiln::List<A>::const_iterator it, const void *ctx) {
  // A default-constructed iterator stands for the end, so neither the list nor an end iterator has
  // to travel with the task. An empty list stops here at once.
  if (it == typename Kiln::List<A>::const_iterator())
    return;
  // Bound before the increment below moves the iterator to the next cell.
  const A &x = *it;
  // The rest must be pushed before the element is stepped: what the element pushes then lies above
  // it and finishes first, which keeps the order from head to end.
  w.push(&listTask<W, A>, nullptr, ctx, toAux(++it));
  W::step(w, x, ctx);
}

// Handles element i, with the index carried in aux. For three elements, the call with 0 pushes 1,
// the task for 1 pushes 2, and the task for 2 pushes nothing. The tasks keep the vector's address,
// so it must stay in place and keep its size until the last one has run.
template <class W, class A>
void vectorTask(Walk &w, const void *obj, const void *ctx, std::uintptr_t i) {
  const auto &v = *static_cast<const std::vector<A> *>(obj);
  // Reached for an empty vector, through the direct call with index 0; the indices pushed below
  // are less than the size.
  if (i == v.size())
    return;
  // Pushed before the element is stepped, so that the element's own tasks run first. The last
  // element leaves no task behind it.
  if (i + 1 < v.size())
    w.push(&vectorTask<W, A>, obj, ctx, i + 1);
  W::step(w, v[i], ctx);
}
} // namespace detail

template <> struct NFData1<Con<Kiln::List>> : Lifted1<Con<Kiln::List>> {
  template <class W, class A>
  static void liftStep(detail::Walk &w, const Kiln::List<A> &xs, const void *ctx) {
    // When W has nothing to do for an element, the cells are not visited at all.
    if constexpr (detail::SkipsAll<W>::value) {
    } else if constexpr (detail::IsTerminal<W>::value) {
      // A terminal W needs no task, so a plain loop keeps the order without pushing anything.
      for (const A &x : xs)
        W::step(w, x, ctx);
    } else {
      detail::listFrom<W, A>(w, xs.begin(), ctx);
    }
  }
};
template <HasNFData A> struct NFData<Kiln::List<A>> : Via1<Con<Kiln::List>, A> {
  static constexpr bool inert() { return false; }
  template <unsigned D> static constexpr bool terminalWithin() {
    return detail::terminalWithin<A, D>;
  }
};

// A lazy list's spine is forced cell by cell even when its elements need
// nothing more.
template <> struct NFData1<Con<Kiln::LazyList>> : Lifted1<Con<Kiln::LazyList>> {
  template <class W, class A>
  static void liftStep(detail::Walk &w, const Kiln::LazyList<A> &xs, const void *ctx) {
    if constexpr (detail::SkipsAll<W>::value) {
      // The body is empty because the calls to empty() and tail() do the forcing. This loop, like
      // the one below, ends only if the list is finite.
      for (const Kiln::LazyList<A> *p = &xs; !p->empty(); p = &p->tail()) {
      }
    } else if constexpr (detail::IsTerminal<W>::value) {
      // Each head is finished before the next cell is asked for.
      for (const Kiln::LazyList<A> *p = &xs; !p->empty(); p = &p->tail())
        W::step(w, p->head(), ctx);
    } else {
      if (xs.empty())
        return;
      // The tail goes back through this liftStep with the same W and ctx as a task of its own, so
      // a long list does not turn into deep C++ recursion. It is scheduled before the head is
      // stepped, so that the head's tasks run first.
      detail::schedule<detail::LiftFn<Con<Kiln::LazyList>, W>>(w, xs.tail(), ctx);
      W::step(w, xs.head(), ctx);
    }
  }
};
template <HasNFData A> struct NFData<Kiln::LazyList<A>> : Via1<Con<Kiln::LazyList>, A> {
  static constexpr bool inert() { return false; }
  template <unsigned D> static constexpr bool terminalWithin() {
    return detail::terminalWithin<A, D>;
  }
};

template <> struct NFData1<Con<std::vector>> : Lifted1<Con<std::vector>> {
  template <class W, class A>
  static void liftStep(detail::Walk &w, const std::vector<A> &v, const void *ctx) {
    // With nothing to do per element, the cost does not depend on the size of the vector.
    if constexpr (detail::SkipsAll<W>::value) {
    } else if constexpr (std::is_same_v<A, bool>) {
      // The elements of a vector<bool> are not objects: run on copies now
      // (the only kinds for bool are terminal).
      static_assert(detail::IsTerminal<W>::value);
      // b lives for one pass of the loop, so a W that kept it for a later task would refer to a
      // dead object; the assertion above excludes that.
      for (const bool b : v)
        W::step(w, b, ctx);
    } else if constexpr (detail::IsTerminal<W>::value) {
      for (const A &x : v)
        W::step(w, x, ctx);
    } else {
      // Called directly, so the first element is stepped now and only later indices become tasks.
      detail::vectorTask<W, A>(w, &v, ctx, 0);
    }
  }
};
template <HasNFData A> struct NFData<std::vector<A>> : Via1<Con<std::vector>, A> {
  static constexpr bool inert() { return false; }
  template <unsigned D> static constexpr bool terminalWithin() {
    return detail::terminalWithin<A, D>;
  }
};

// ---------------------------------------------------------------------------
// Optional values

template <> struct NFData1<Con<std::optional>> : Lifted1<Con<std::optional>> {
  // An empty optional schedules nothing. A present value is passed by reference, so the optional
  // must outlive the task that may be made for it.
  template <class W, class A>
  static void liftStep(detail::Walk &w, const std::optional<A> &x, const void *ctx) {
    if (x)
      detail::scheduleNext<W>(w, *x, ctx);
  }
};
template <HasNFData A> struct NFData<std::optional<A>> : Via1<Con<std::optional>, A> {
  // Unlike a lazy value, an optional has nothing to force itself, so it is inert as soon as its
  // content is.
  static constexpr bool inert() { return Inert<A>; }
  template <unsigned D> static constexpr bool terminalWithin() {
    return detail::terminalWithin<A, D>;
  }
};

// ---------------------------------------------------------------------------
// Pairs and tuples: the components from the first to the last

template <HasNFData A, HasNFData B> struct NFData<std::pair<A, B>> : Walked<std::pair<A, B>> {
  static constexpr bool inert() { return Inert<A> && Inert<B>; }
  template <unsigned D> static constexpr bool terminalWithin() {
    // Both components must qualify, each with the full D; the second does not get less because of
    // the first.
    return detail::terminalWithin<A, D> && detail::terminalWithin<B, D>;
  }
  // tupleParts accepts a pair because std::tuple_size_v and std::get work on it. If only the first
  // component is terminal, the second is pushed and the first runs at once; if only the second is
  // terminal, both are pushed, the second one first.
  static void step(detail::Walk &w, const std::pair<A, B> &x) {
    detail::tupleParts(w, x, detail::OwnAll{});
  }
};
template <HasNFData A> struct NFData1<Con<std::pair, A>> : Via2<Con<std::pair>, A> {};
template <> struct NFData2<Con<std::pair>> : Lifted2<Con<std::pair>> {
  // With N = 2, component 0 gets W1 with c1 and component 1 gets W2 with c2. No component falls
  // back to its own instance, so A and B are left unconstrained.
  template <class W1, class W2, class A, class B>
  static void liftStep2(detail::Walk &w, const std::pair<A, B> &x, const void *c1, const void *c2) {
    detail::tupleParts(w, x, detail::LastTwoWith<W1, W2>{c1, c2});
  }
};

template <HasNFData... Ts> struct NFData<std::tuple<Ts...>> : Walked<std::tuple<Ts...>> {
  // The fold over no types is true, so std::tuple<> counts as inert; its step also pushes and runs
  // nothing.
  static constexpr bool inert() { return (Inert<Ts> && ...); }
  template <unsigned D> static constexpr bool terminalWithin() {
    return (detail::terminalWithin<Ts, D> && ...);
  }
  static void step(detail::Walk &w, const std::tuple<Ts...> &x) {
    detail::tupleParts(w, x, detail::OwnAll{});
  }
};
// std::tuple<Fixed..., A>: A is the parameter.
template <HasNFData... Fixed>
struct NFData1<Con<std::tuple, Fixed...>> : Lifted1<Con<std::tuple, Fixed...>> {
  // For two Fixed types, N is 3: components 0 and 1 use their own instances, and component 2 gets
  // W with ctx. That is why Fixed is constrained and A is not.
  template <class W, class A>
  static void liftStep(detail::Walk &w, const std::tuple<Fixed..., A> &x, const void *ctx) {
    detail::tupleParts(w, x, detail::LastWith<W>{ctx});
  }
};
// std::tuple<Fixed..., A, B>.
template <HasNFData... Fixed>
struct NFData2<Con<std::tuple, Fixed...>> : Lifted2<Con<std::tuple, Fixed...>> {
  // For one Fixed type, N is 3: component 0 uses its own instance, component 1 gets W1 with c1 and
  // component 2 gets W2 with c2.
  template <class W1, class W2, class A, class B>
  static void liftStep2(detail::Walk &w, const std::tuple<Fixed..., A, B> &x, const void *c1,
                        const void *c2) {
    detail::tupleParts(w, x, detail::LastTwoWith<W1, W2>{c1, c2});
  }
};

// ---------------------------------------------------------------------------
// Variants (a two-alternative variant is an either value): the present
// alternative

template <HasNFData... Ts> struct NFData<std::variant<Ts...>> : Walked<std::variant<Ts...>> {
  // Which alternative is present is known only at run time, so all of them must be inert. The same
  // holds for terminalWithin below.
  static constexpr bool inert() { return (Inert<Ts> && ...); }
  template <unsigned D> static constexpr bool terminalWithin() {
    return (detail::terminalWithin<Ts, D> && ...);
  }
  static void step(detail::Walk &w, const std::variant<Ts...> &x) {
    detail::variantPart(w, x, detail::OwnAll{});
  }
};
// std::variant<Fixed..., A>: A is the parameter.
template <HasNFData... Fixed>
struct NFData1<Con<std::variant, Fixed...>> : Lifted1<Con<std::variant, Fixed...>> {
  // The choice goes by position and not by type. In std::variant<int, A> with A = int, index 0
  // uses the instance of int and index 1 uses W.
  template <class W, class A>
  static void liftStep(detail::Walk &w, const std::variant<Fixed..., A> &x, const void *ctx) {
    detail::variantPart(w, x, detail::LastWith<W>{ctx});
  }
};
// std::variant<Fixed..., A, B>.
template <HasNFData... Fixed>
struct NFData2<Con<std::variant, Fixed...>> : Lifted2<Con<std::variant, Fixed...>> {
  // At most one of W1 and W2 runs. With no Fixed types, index 0 selects W1 with c1 and index 1
  // selects W2 with c2; alternatives in Fixed use their own instances.
  template <class W1, class W2, class A, class B>
  static void liftStep2(detail::Walk &w, const std::variant<Fixed..., A, B> &x, const void *c1,
                        const void *c2) {
    detail::variantPart(w, x, detail::LastTwoWith<W1, W2>{c1, c2});
  }
};

} // namespace Control::Skelder
