// Building blocks of the instance steps: which function deep-evaluates each
// component of a structure, and pushing the components so that they run from
// the first to the last.
#pragma once

#include <Control/Skelder/Walk.hpp>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace Control::Skelder::detail {

// Schedules x, which runs next when Next is true.
template <bool Next, class W, class X> void put(Walk &w, const X &x, const void *ctx) {
  if constexpr (Next)
    scheduleNext<W>(w, x, ctx);
  else
    schedule<W>(w, x, ctx);
}

// Policies: which function deep-evaluates component I of N, and whether
// that one is terminal.
// Every component with its own instance.
struct OwnAll {
  template <std::size_t I, std::size_t N, class X> static constexpr bool terminal() {
    return IsTerminal<RnfFn<X>>::value;
  }
  template <std::size_t I, std::size_t N, bool Next, class X> void at(Walk &w, const X &x) const {
    put<Next, RnfFn<X>>(w, x, nullptr);
  }
};
// The last component with W, the others with their own instances.
template <class W> struct LastWith {
  const void *ctx;
  template <std::size_t I, std::size_t N, class X> static constexpr bool terminal() {
    return I + 1 == N ? IsTerminal<W>::value : IsTerminal<RnfFn<X>>::value;
  }
  template <std::size_t I, std::size_t N, bool Next, class X> void at(Walk &w, const X &x) const {
    if constexpr (I + 1 == N)
      put<Next, W>(w, x, ctx);
    else
      put<Next, RnfFn<X>>(w, x, nullptr);
  }
};
// The last two components with W1 and W2, the others with their own instances.
template <class W1, class W2> struct LastTwoWith {
  const void *ctx1;
  const void *ctx2;
  template <std::size_t I, std::size_t N, class X> static constexpr bool terminal() {
    if constexpr (I + 2 == N)
      return IsTerminal<W1>::value;
    else if constexpr (I + 1 == N)
      return IsTerminal<W2>::value;
    else
      return IsTerminal<RnfFn<X>>::value;
  }
  template <std::size_t I, std::size_t N, bool Next, class X> void at(Walk &w, const X &x) const {
    if constexpr (I + 2 == N)
      put<Next, W1>(w, x, ctx1);
    else if constexpr (I + 1 == N)
      put<Next, W2>(w, x, ctx2);
    else
      put<Next, RnfFn<X>>(w, x, nullptr);
  }
};

// Deep-evaluates the components of a pair or tuple from the first to the
// last: the terminal ones that come first run at once (after the others are
// pushed, last first), so a tuple of terminal components takes no task.
template <class Policy, class T> void tupleParts(Walk &w, const T &t, const Policy &p) {
  constexpr std::size_t n = std::tuple_size_v<T>;
  // The number of leading terminal components.
  constexpr std::size_t lead = []<std::size_t... I>(std::index_sequence<I...>) {
    const std::array<bool, n> terminal = {
        Policy::template terminal<I, n, std::remove_cvref_t<std::tuple_element_t<I, T>>>()...};
    std::size_t k = 0;
    while (k < n && terminal[k])
      ++k;
    return k;
  }
  (std::make_index_sequence<n>());
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (p.template at<n - 1 - I, n, false>(w, std::get<n - 1 - I>(t)), ...);
  }
  (std::make_index_sequence<n - lead>());
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (p.template at<I, n, true>(w, std::get<I>(t)), ...);
  }
  (std::make_index_sequence<lead>());
}

// Pushes the present alternative of a variant.
template <class Policy, class... Ts>
void variantPart(Walk &w, const std::variant<Ts...> &v, const Policy &p) {
  constexpr std::size_t n = sizeof...(Ts);
  const bool found = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return ((v.index() == I && (p.template at<I, n, true>(w, *std::get_if<I>(&v)), true)) || ...);
  }
  (std::make_index_sequence<n>());
  if (!found)
    (void)std::get<0>(v); // valueless: throws bad_variant_access
}

// Deep-evaluates x, then xs, each with its own instance, as tupleParts does.
template <class... Xs> void inOrder(Walk &w, const Xs &...xs) {
  tupleParts(w, std::forward_as_tuple(xs...), OwnAll{});
}

// A small trivially copyable value (an iterator) carried in a task's aux word.
template <class It> std::uintptr_t toAux(It it) {
  static_assert(sizeof(It) == sizeof(std::uintptr_t) && std::is_trivially_copyable_v<It>);
  return std::bit_cast<std::uintptr_t>(it);
}
template <class It> It fromAux(std::uintptr_t aux) {
  return std::bit_cast<It>(aux);
}

} // namespace Control::Skelder::detail
