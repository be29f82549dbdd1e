// The reader, state and writer operations of the layers, passed through the
// layers that do not own them:
//
//   MonadReader<Ctx>: ask, local      owned by ReaderT and RWST
//   MonadState<Ctx>:  get, put, state owned by StateT and RWST
//   MonadWriter<Ctx>: tell, listen, pass
//                                     owned by WriterT and RWST
//
// A layer that does not own an interface offers it when the context below it
// does (ask, get, put, state and tell are lifted; local maps the action
// below). Free functions: ask<Ctx>(), asks<Ctx>(f), reader<Ctx>(f),
// local(f, a), get<Ctx>(), gets<Ctx>(f), put<Ctx>(s), modify<Ctx>(f),
// state<Ctx>(f), tell<Ctx>(w), writer<Ctx>(pair), listen(a), pass(a),
// liftIO<Ctx>(io action).
#pragma once

#include <Control/Monad/Catch/IO.hpp>
#include <Control/Monad/Catch/Layers/Cont.hpp>
#include <Control/Monad/Catch/Layers/Except.hpp>
#include <Control/Monad/Catch/Layers/Identity.hpp>
#include <Control/Monad/Catch/Layers/Maybe.hpp>
#include <Control/Monad/Catch/Layers/RWS.hpp>
#include <Control/Monad/Catch/Layers/Reader.hpp>
#include <Control/Monad/Catch/Layers/State.hpp>
#include <Control/Monad/Catch/Layers/Writer.hpp>

namespace Control::Monad::Catch {

// ---------------------------------------------------------------------------
// which layers pass which interface through

namespace detail {
// Picks, at compile time, the layer of a stack that answers a reader, state or writer request. A
// free function calls the MonadReader, MonadState or MonadWriter instance of its context. An
// owning layer's instance builds an action on its environment or threaded value, while a
// pass-through instance asks the context below and lifts the answer, layer by layer until an owner
// is reached. The flags here say which layers may pass a request on. The nearest owner answers, so
// an outer ReaderT hides one below it.
template <class L> inline constexpr bool passesReader = false;
template <class L> inline constexpr bool passesState = false;
// WriterT and RWST must stay false here. Their owning instance and the pass-through one are both
// constrained templates over L, and if both matched, neither would be preferred and the use would
// be ambiguous.
template <class L> inline constexpr bool passesWriter = false;

template <class M> inline constexpr bool passesReader<IdentityT<M>> = true;
template <class M> inline constexpr bool passesState<IdentityT<M>> = true;
template <class M> inline constexpr bool passesWriter<IdentityT<M>> = true;
template <class M> inline constexpr bool passesReader<MaybeT<M>> = true;
template <class M> inline constexpr bool passesState<MaybeT<M>> = true;
template <class M> inline constexpr bool passesWriter<MaybeT<M>> = true;
template <class E, class M> inline constexpr bool passesReader<ExceptT<E, M>> = true;
template <class E, class M> inline constexpr bool passesState<ExceptT<E, M>> = true;
template <class E, class M> inline constexpr bool passesWriter<ExceptT<E, M>> = true;
// ReaderT has no passesReader entry because it answers ask and local itself. StateT and WriterT
// leave out their own interface in the same way, and RWST has no entries at all since it owns all
// three.
template <class R, class M> inline constexpr bool passesState<ReaderT<R, M>> = true;
template <class R, class M> inline constexpr bool passesWriter<ReaderT<R, M>> = true;
template <class S, class M, class St> inline constexpr bool passesReader<StateT<S, M, St>> = true;
template <class S, class M, class St> inline constexpr bool passesWriter<StateT<S, M, St>> = true;
template <class W, class M, class St> inline constexpr bool passesReader<WriterT<W, M, St>> = true;
template <class W, class M, class St> inline constexpr bool passesState<WriterT<W, M, St>> = true;
template <class Rr, class M> inline constexpr bool passesReader<ContT<Rr, M>> = true;
template <class Rr, class M> inline constexpr bool passesState<ContT<Rr, M>> = true;
template <class Rr, class M> inline constexpr bool passesWriter<ContT<Rr, M>> = true;
} // namespace detail

// Declared without a definition, so a context with no instance gives an incomplete type. The
// concepts below then turn out false instead of causing a hard error.
template <class Ctx> struct MonadReader;
template <class Ctx> struct MonadState;
template <class Ctx> struct MonadWriter;

template <class Ctx>
concept HasMonadReader = requires {
  typename MonadReader<Ctx>::environment;
};
template <class Ctx>
concept HasMonadState = requires {
  typename MonadState<Ctx>::state_type;
};
template <class Ctx>
concept HasMonadWriter = requires {
  typename MonadWriter<Ctx>::output_type;
};

// ---------------------------------------------------------------------------
// owners

template <class R, class M> struct MonadReader<ReaderT<R, M>> {
  using environment = R;
  using L = ReaderT<R, M>;
  static Act<L, R> ask() {
    return stepAct<L, R>([](const R &r, Unit &) { return r; });
  }
  template <class F, class T> static Act<L, T> local(F f, Act<L, T> a) {
    // The changed environment is an argument of this one run, so it ends with a. If r is 10 and f
    // adds 1, a reads 11 and whatever follows reads 10 again.
    return Act<L, T>(
        [f = std::move(f), a = std::move(a)](const R &r, Unit u) { return a.run(f(r), u); });
  }
};

template <class R, class W, class S, class M, class St> struct MonadReader<RWST<R, W, S, M, St>> {
  using environment = R;
  using L = RWST<R, W, S, M, St>;
  using X = std::pair<S, W>;
  static Act<L, R> ask() {
    return stepAct<L, R>([](const R &r, X &) { return r; });
  }
  template <class F, class T> static Act<L, T> local(F f, Act<L, T> a) {
    // Just the environment is local: the state and output in x go through a, and its changes to
    // them remain afterwards.
    return Act<L, T>([f = std::move(f), a = std::move(a)](const R &r, X x) {
      return a.run(f(r), std::move(x));
    });
  }
};

template <class S, class M, class St> struct MonadState<StateT<S, M, St>> {
  using state_type = S;
  using L = StateT<S, M, St>;
  // f takes the current state and gives a pair of the result and the next state. The result type
  // is read from first_type, so f has to return a std::pair or something shaped like it.
  template <class F> static auto state(F f) {
    using T = typename std::invoke_result_t<F &, S>::first_type;
    return stepAct<L, T>([f = std::move(f)](const Unit &, S &s) {
      // s is moved into f and holds no useful value until the next line stores the new state.
      auto [t, s2] = f(std::move(s));
      s = std::move(s2);
      // t names a part of the pair and is not a local variable of its own, so without std::move it
      // would be copied.
      return std::move(t);
    });
  }
};

template <class R, class W, class S, class M, class St> struct MonadState<RWST<R, W, S, M, St>> {
  using state_type = S;
  using L = RWST<R, W, S, M, St>;
  using X = std::pair<S, W>;
  template <class F> static auto state(F f) {
    using T = typename std::invoke_result_t<F &, S>::first_type;
    return stepAct<L, T>([f = std::move(f)](const R &, X &x) {
      // Works on the state half of x and leaves the output in x.second as it was.
      auto [t, s2] = f(std::move(x.first));
      x.first = std::move(s2);
      return std::move(t);
    });
  }
};

namespace detail {
// The writer output inside the threaded value of an owning layer.
template <class L> struct WriterSlot;
template <class W, class M, class St> struct WriterSlot<WriterT<W, M, St>> {
  static W &of(W &x) { return x; }
};
template <class R, class W, class S, class M, class St> struct WriterSlot<RWST<R, W, S, M, St>> {
  static W &of(std::pair<S, W> &x) { return x.second; }
};
} // namespace detail

template <class L>
requires ThreadedLayer<L> && requires {
  typename L::output_type;
}
struct MonadWriter<L> {
  using output_type = typename L::output_type;
  using W = output_type;
  using M = typename L::inner;
  using Env = typename ThreadedTraits<L>::Env;
  using X = typename ThreadedTraits<L>::X;
  using Slot = detail::WriterSlot<L>;

  static Act<L, Unit> tell(W w) {
    return stepAct<L, Unit>([w = std::move(w)](const Env &, X &x) {
      // w stays in the node and is not moved from, since the same action may run more than once.
      appendTo(Slot::of(x), w);
      return Unit{};
    });
  }
  // The action's value beside the output it wrote.
  template <class T> static Act<L, std::pair<T, W>> listen(Act<L, T> a) {
    return Act<L, std::pair<T, W>>([a = std::move(a)](const Env &env, X x) {
      // The earlier output is set aside and the slot emptied, so that after the run the slot holds
      // just what a wrote.
      W acc = Slot::of(x);
      Slot::of(x) = mempty<W>();
      return fmap(
          [acc](std::pair<T, X> p) {
            // written is copied because it is needed twice: as part of the result and for the
            // joined output. acc goes on the left to keep the order. If the output was "ab" and a
            // writes "c", the caller gets "c" and the output becomes "abc".
            W written = Slot::of(p.second);
            Slot::of(p.second) = mappend(acc, written);
            return std::pair<std::pair<T, W>, X>({std::move(p.first), std::move(written)},
                                                 std::move(p.second));
          },
          a.run(env, std::move(x)));
    });
  }
  // The action gives (value, f); f is applied to the output it wrote.
  template <class T, class F> static Act<L, T> pass(Act<L, std::pair<T, F>> a) {
    return Act<L, T>([a = std::move(a)](const Env &env, X x) {
      W acc = Slot::of(x);
      Slot::of(x) = mempty<W>();
      return fmap(
          [acc](std::pair<std::pair<T, F>, X> p) {
            // f sees the output of this action alone, and what came before is put back in front of
            // its result. With "ab" before, "c" written and an f that doubles its input, the
            // output becomes "abcc".
            Slot::of(p.second) = mappend(acc, p.first.second(Slot::of(p.second)));
            return std::pair<T, X>(std::move(p.first.first), std::move(p.second));
          },
          a.run(env, std::move(x)));
    });
  }
};

// ---------------------------------------------------------------------------
// pass-through

template <class L>
requires detail::passesReader<L> && HasMonadReader<typename L::inner>
struct MonadReader<L> {
  using Inner = typename L::inner;
  using environment = typename MonadReader<Inner>::environment;
  static Act<L, environment> ask() { return Lift<L>::lift(MonadReader<Inner>::ask()); }
  template <class F, class T> static Act<L, T> local(F f, Act<L, T> a) {
    // local takes an action of L, so lifting is not enough and the change must be made around the
    // action below. The lambda is generic because that action's value type depends on the layer:
    // an optional for MaybeT, a pair with the threaded value for StateT.
    return Monad<L>::mapUnderlying(std::move(a), [f = std::move(f)](auto inner) {
      return MonadReader<Inner>::local(f, std::move(inner));
    });
  }
};

template <class L>
requires detail::passesState<L> && HasMonadState<typename L::inner>
struct MonadState<L> {
  using Inner = typename L::inner;
  using state_type = typename MonadState<Inner>::state_type;
  template <class F> static auto state(F f) {
    // The state lives below L, so what L does with its own result does not undo a change. An early
    // end in a MaybeT above a StateT, for example, keeps the state reached so far.
    return Lift<L>::lift(MonadState<Inner>::state(std::move(f)));
  }
};

template <class L>
requires detail::passesWriter<L> && HasMonadWriter<typename L::inner>
struct MonadWriter<L> {
  using Inner = typename L::inner;
  using output_type = typename MonadWriter<Inner>::output_type;
  // This instance has tell but no listen or pass, so the free functions of those names do not
  // accept a context that merely passes the writer through.
  static Act<L, Unit> tell(output_type w) {
    return Lift<L>::lift(MonadWriter<Inner>::tell(std::move(w)));
  }
};

// ---------------------------------------------------------------------------
// free functions

template <HasMonadReader Ctx> auto ask() {
  return MonadReader<Ctx>::ask();
}
template <HasMonadReader Ctx, class F> auto asks(F f) {
  return fmap([f = std::move(f)](const typename MonadReader<Ctx>::environment &r) { return f(r); },
              ask<Ctx>());
}
template <HasMonadReader Ctx, class F> auto reader(F f) {
  return asks<Ctx>(std::move(f));
}
template <class Ctx, class T, class F>
requires HasMonadReader<Ctx> Act<Ctx, T> local(F f, Act<Ctx, T> a) {
  return MonadReader<Ctx>::local(std::move(f), std::move(a));
}

template <HasMonadState Ctx, class F> auto state(F f) {
  return MonadState<Ctx>::state(std::move(f));
}
template <HasMonadState Ctx> auto get() {
  using S = typename MonadState<Ctx>::state_type;
  // The state is given twice, once as the result and once as the unchanged next state.
  return state<Ctx>([](S s) { return std::pair<S, S>(s, s); });
}
template <HasMonadState Ctx> Act<Ctx, Unit> put(typename MonadState<Ctx>::state_type s) {
  using S = typename MonadState<Ctx>::state_type;
  // The old state is ignored. s is copied out of the closure, so running the action again puts the
  // same value.
  return state<Ctx>([s = std::move(s)](const S &) { return std::pair<Unit, S>(Unit{}, s); });
}
template <HasMonadState Ctx, class F> Act<Ctx, Unit> modify(F f) {
  using S = typename MonadState<Ctx>::state_type;
  return state<Ctx>(
      [f = std::move(f)](S s) { return std::pair<Unit, S>(Unit{}, f(std::move(s))); });
}
template <HasMonadState Ctx, class F> auto gets(F f) {
  using S = typename MonadState<Ctx>::state_type;
  return state<Ctx>([f = std::move(f)](S s) {
    // v must be computed before s is moved into the pair. auto also drops a reference, so if f
    // returns a reference into s, the value is copied out first.
    auto v = f(s);
    return std::pair<decltype(v), S>(std::move(v), std::move(s));
  });
}

template <HasMonadWriter Ctx> Act<Ctx, Unit> tell(typename MonadWriter<Ctx>::output_type w) {
  return MonadWriter<Ctx>::tell(std::move(w));
}
template <HasMonadWriter Ctx, class T>
Act<Ctx, T> writer(std::pair<T, typename MonadWriter<Ctx>::output_type> p) {
  // The output is written first and the value given afterwards. The two moves take different
  // members of p, so the order in which the arguments are evaluated does not matter.
  return then(tell<Ctx>(std::move(p.second)), Monad<Ctx>::pure(std::move(p.first)));
}
template <class Ctx, class T>
requires requires(Act<Ctx, T> a) {
  // Asks whether the instance has listen at all, which HasMonadWriter does not tell.
  MonadWriter<Ctx>::listen(a);
}
auto listen(Act<Ctx, T> a) {
  return MonadWriter<Ctx>::listen(std::move(a));
}
template <class Ctx, class T, class F>
requires requires(Act<Ctx, std::pair<T, F>> a) {
  MonadWriter<Ctx>::pass(a);
}
Act<Ctx, T> pass(Act<Ctx, std::pair<T, F>> a) {
  return MonadWriter<Ctx>::pass(std::move(a));
}

// A base I/O action lifted through every layer of Ctx.
template <class Ctx, class T> Act<Ctx, T> liftIO(Act<IO, T> a) {
  // Each call removes one layer from Ctx until IO is left, then the lifts are applied from the
  // inside out. For StateT<int, MaybeT<IO>>, a is lifted into MaybeT<IO> first and the result into
  // StateT.
  if constexpr (std::is_same_v<Ctx, IO>)
    return a;
  else
    return Lift<Ctx>::lift(liftIO<typename Ctx::inner>(std::move(a)));
}
// liftIO of io(f).
template <class Ctx, class F> auto liftIOFn(F f) {
  return liftIO<Ctx>(io(std::move(f)));
}

} // namespace Control::Monad::Catch
