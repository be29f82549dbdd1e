// Type constructors as types.
//
// An interface over type constructors (NFData1, NFData2, Monad) is keyed by a
// tag type F that names the constructor: F::Apply<A> is F applied to A.
//
//   Con<T, Fixed...>   the class template T with its first parameters fixed:
//                      Con<std::optional>::Apply<A> is std::optional<A>,
//                      Con<std::pair, A>::Apply<B> is std::pair<A, B>,
//                      Con<std::pair>::Apply<A, B> is std::pair<A, B>.
//   PtrCon             the raw pointer: PtrCon::Apply<A> is A*.
//
// ElementOf<F, X> is the A for which F::Apply<A> is X (for Con: the template
// argument after the fixed ones); AppliedTo<F, X> says that there is one.
// PartialApply<P, A> fixes one more parameter of P.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>

namespace Control::Skelder {

template <template <class...> class T, class... Fixed> struct Con {
  template <class... Rest> using Apply = T<Fixed..., Rest...>;
};

struct PtrCon {
  template <class A> using Apply = A *;
};

namespace detail {
template <class F, class X> struct ElementOf {};
template <template <class...> class T, class... Fixed, class... Args>
requires(sizeof...(Fixed) < sizeof...(Args)) struct ElementOf<Con<T, Fixed...>, T<Args...>> {
  using type = std::tuple_element_t<sizeof...(Fixed), std::tuple<Args...>>;
};
template <class A> struct ElementOf<PtrCon, A *> { using type = A; };

template <class P, class A> struct PartialApply {};
template <template <class...> class T, class... Fixed, class A>
struct PartialApply<Con<T, Fixed...>, A> {
  using type = Con<T, Fixed..., A>;
};
} // namespace detail

template <class F, class X> using ElementOf = typename detail::ElementOf<F, X>::type;

template <class F, class X>
concept AppliedTo = requires {
  typename ElementOf<F, X>;
}
&&std::is_same_v<typename F::template Apply<ElementOf<F, X>>, X>;

template <class P, class A> using PartialApply = typename detail::PartialApply<P, A>::type;

} // namespace Control::Skelder
