// Contexts: environments and states answered by type.
//
// A pelorin context (Ctx) is a stack of layers, each holding one value:
//   - a reader layer holds an environment value (the preferences, the
//     settings, a back end's handles);
//   - a state layer holds a value that changes (the window size, the undo
//     history, a renderer's cursor position);
//   - a reader layer whose value is a mutable cell Kiln::IORef<T> serves as a
//     state of T too: get reads the cell and put writes it.
//
// Code reads and replaces these values by their type alone, wherever in the
// stack the layer sits:
//
//   ask<T>(c)        the environment of type T: the outermost reader layer of
//                    T, or the outermost state layer of T (its current value)
//   get<T>(c)        the state of type T: the outermost state layer of T, or
//                    the outermost reader layer of Kiln::IORef<T> (the cell's
//                    content)
//   put(c, x)        replaces that state (or writes that cell)
//   asks<T>(c, f)    f(ask<T>(c))
//   gets<T>(c, f)    f(get<T>(c))
//   modify<T>(c, f)  put(c, f(get<T>(c)))
//   update<T>(c, f)  f(get<T>(c)) gives (result, new state): put the new state
//                    (always, also when it is unchanged), give the result
//
// The outermost layer that holds the type asked for answers; every layer
// outside it passes the request inward. A request that no layer answers is a
// misuse of the library and raises Kiln::ErrorCall.
//
// Layers are added for the length of one call, outermost last:
//
//   runReaderT_(env, c, body)     body(c') where c' is c with a reader of env
//   evalStateT_(s0, c, body)      body(c') with a state layer starting at s0;
//                                 the final state is dropped
//
//   Ctx c;                                            // no layers
//   int w = runReaderT_(prefs, c, [](Ctx c1) {
//     return evalStateT_(Layout{80, 24}, c1, [](Ctx c2) {
//       put(c2, Layout{100, 24});
//       return ask<Prefs>(c2).completionPaging ? get<Layout>(c2).width : 0;
//     });
//   });
//
// A state layer is strict and lives along the call that threads it: when an
// exception leaves body, the layer is dropped with the changes made inside.
// A reader over a cell keeps every put in the cell, so the value survives
// an exception and is seen by the next computation given the same cell.
// catchCtx restores the state layers when its handler runs, as a catch
// inside state layers does (the handler starts from the states at entry).
//
// A Ctx is one pointer: copying it is free. It is valid only during the call
// that gave it; an action receives it as its argument and does not keep it.
// Nothing here locks: a context belongs to the thread that runs it.
#pragma once

#include "pelorin_export.h"

#include <Control/Monad/Catch/IO.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/IORef.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace System::Console::Pelorin::Monads {

namespace detail {

// One layer of a context. A layer lives on the C++ stack of the call that
// added it and points at the layer below.
struct Layer {
  enum class Kind : unsigned char { Reader, State };

  Layer(Kind k, const std::type_info &t, const Layer *b, void *v) noexcept
      : kind(k), type(&t), below(b), value(v) {}
  Layer(const Layer &) = delete;
  Layer &operator=(const Layer &) = delete;

  Kind kind;
  const std::type_info *type;
  const Layer *below;
  void *value; // the T the layer holds

  // State layers: a copy of the value, and putting such a copy back.
  std::shared_ptr<const void> (*snapshot)(const void *) = nullptr;
  void (*restore)(void *, const void *) = nullptr;
};

inline bool holds(const Layer *l, const std::type_info &t) noexcept {
  return l->type == &t || *l->type == t;
}

[[noreturn]] PELORIN_EXPORT void noLayer(const char *operation, const std::type_info &t);

} // namespace detail

class Ctx {
public:
  // The context without layers: the calling thread alone.
  Ctx() = default;

  // The context without its outermost layer (the empty context stays empty).
  // A drawing context made by adding layers reaches the context it was made
  // from this way.
  Ctx below() const noexcept { return Ctx(top_ ? top_->below : nullptr); }

  // The number of layers.
  std::size_t depth() const noexcept {
    std::size_t n = 0;
    for (const detail::Layer *l = top_; l; l = l->below)
      ++n;
    return n;
  }

private:
  explicit Ctx(const detail::Layer *t) noexcept : top_(t) {}

  template <class T> friend const T &ask(Ctx c);
  template <class T> friend T get(Ctx c);
  template <class T> friend void put(Ctx c, T x);
  template <class T> friend class ReaderLayer;
  template <class T> friend class StateLayer;
  friend class StateSnapshot;

  const detail::Layer *top_ = nullptr;
};

// A reader layer over a context, for as long as this object lives. Most code
// uses runReaderT_; a back end that keeps a layer for a whole call may hold
// one of these.
template <class T> class ReaderLayer {
public:
  ReaderLayer(T value, Ctx outer)
      : value_(std::move(value)),
        layer_(detail::Layer::Kind::Reader, typeid(T), outer.top_, &value_) {}
  ReaderLayer(const ReaderLayer &) = delete;
  ReaderLayer &operator=(const ReaderLayer &) = delete;

  // The context with this layer on top.
  Ctx ctx() const noexcept { return Ctx(&layer_); }

private:
  T value_;
  detail::Layer layer_;
};

// A strict state layer over a context, for as long as this object lives.
template <class T> class StateLayer {
public:
  StateLayer(T initial, Ctx outer)
      : value_(std::move(initial)),
        layer_(detail::Layer::Kind::State, typeid(T), outer.top_, &value_) {
    layer_.snapshot = [](const void *v) -> std::shared_ptr<const void> {
      return std::make_shared<const T>(*static_cast<const T *>(v));
    };
    layer_.restore = [](void *v, const void *saved) {
      *static_cast<T *>(v) = *static_cast<const T *>(saved);
    };
  }
  StateLayer(const StateLayer &) = delete;
  StateLayer &operator=(const StateLayer &) = delete;

  Ctx ctx() const noexcept { return Ctx(&layer_); }
  const T &value() const noexcept { return value_; }

private:
  T value_;
  detail::Layer layer_;
};

// The current environment of type T. The reference lives as long as the
// layer; a put to a state layer of T changes what it refers to.
template <class T> const T &ask(Ctx c) {
  for (const detail::Layer *l = c.top_; l; l = l->below)
    if (detail::holds(l, typeid(T)))
      return *static_cast<const T *>(l->value);
  detail::noLayer("ask", typeid(T));
}

// The current state of type T.
template <class T> T get(Ctx c) {
  for (const detail::Layer *l = c.top_; l; l = l->below) {
    if (l->kind == detail::Layer::Kind::State) {
      if (detail::holds(l, typeid(T)))
        return *static_cast<const T *>(l->value);
    } else if (detail::holds(l, typeid(Kiln::IORef<T>))) {
      return Kiln::readIORef(*static_cast<const Kiln::IORef<T> *>(l->value));
    }
  }
  detail::noLayer("get", typeid(T));
}

// Replaces the current state of type T.
template <class T> void put(Ctx c, T x) {
  for (const detail::Layer *l = c.top_; l; l = l->below) {
    if (l->kind == detail::Layer::Kind::State) {
      if (detail::holds(l, typeid(T))) {
        *static_cast<T *>(l->value) = std::move(x);
        return;
      }
    } else if (detail::holds(l, typeid(Kiln::IORef<T>))) {
      Kiln::writeIORef(*static_cast<const Kiln::IORef<T> *>(l->value), std::move(x));
      return;
    }
  }
  detail::noLayer("put", typeid(T));
}

template <class T, class F> auto asks(Ctx c, F &&f) -> std::invoke_result_t<F &, const T &> {
  return f(ask<T>(c));
}

template <class T, class F> auto gets(Ctx c, F &&f) -> std::invoke_result_t<F &, const T &> {
  const T s = get<T>(c);
  return f(s);
}

template <class T, class F> void modify(Ctx c, F &&f) {
  put<T>(c, static_cast<T>(f(get<T>(c))));
}

// f(state) gives a pair (result, new state).
template <class T, class F> auto update(Ctx c, F &&f) {
  auto [r, t] = f(get<T>(c));
  put<T>(c, static_cast<T>(std::move(t)));
  return std::move(r);
}

// Runs body with a reader layer of env on top of c.
template <class R, class F> decltype(auto) runReaderT_(R env, Ctx c, F &&body) {
  const ReaderLayer<R> layer(std::move(env), c);
  return std::forward<F>(body)(layer.ctx());
}

// Runs body with a state layer starting at initial on top of c; the final
// state is dropped.
template <class S, class F> decltype(auto) evalStateT_(S initial, Ctx c, F &&body) {
  const StateLayer<S> layer(std::move(initial), c);
  return std::forward<F>(body)(layer.ctx());
}

// The optional layer's alternative: first(c) gives an optional value; when
// it gives none, fallback(c) runs (once) and gives the result.
template <class F, class G> auto orElse(Ctx c, F &&first, G &&fallback) {
  auto r = first(c);
  if (r)
    return std::move(*r);
  return static_cast<std::decay_t<decltype(*r)>>(fallback(c));
}

// The values of every state layer of a context, to be put back later.
class PELORIN_EXPORT StateSnapshot {
public:
  explicit StateSnapshot(Ctx c);
  void restore() const;

private:
  std::vector<std::pair<const detail::Layer *, std::shared_ptr<const void>>> saved_;
};

// Runs action(c); when it raises an E, puts every state layer of c back as it
// was at entry and runs handler(e) instead (masked, as every handler of the
// base context runs). Cells keep what was put into them.
template <class E, class F, class H> auto catchCtx(Ctx c, F &&action, H &&handler) {
  const StateSnapshot entry(c);
  return Control::Monad::Catch::IO::catch_<E>([&] { return action(c); },
                                              [&](const E &e) {
                                                entry.restore();
                                                return handler(e);
                                              });
}

} // namespace System::Console::Pelorin::Monads
