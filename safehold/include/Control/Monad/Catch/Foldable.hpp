// Folding and traversal of the values that an action gives, for the
// contexts whose actions can be looked into without running effects (the
// identity context, optional values, lists, either-with-exception, and CatchT
// over one of them).
//
//   Foldable<M>:    template <class T> static std::vector<T> toList(const Act<M, T>&);
//                     the values, in order
//   Traversable<M>: template <class F, class A, class G>
//                   static Act<F, Act<M, B>> traverse(G g, const Act<M, A>&);
//                     g: A -> Act<F, B>; F is any context with Monad
//
// The folds below follow from toList: foldMap, fold, foldMap_ (the strict
// foldMap'), foldr, foldr_ (foldr'), foldl, foldl_ (foldl'), foldr1, foldl1,
// toList, null, length, elem, sum, product, maximum, minimum; foldr1, foldl1,
// maximum and minimum of no values raise ErrorCall "<name>: empty structure".
// traverse, mapM, sequenceA and sequence follow from traverse.
#pragma once

#include <Control/Monad/Catch/Context.hpp>
#include <Control/Monad/Catch/Monoid.hpp>

#include <Kiln/Exception.hpp>

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace Control::Monad::Catch {

template <class M> struct Foldable;
template <class M> struct Traversable;

template <class M>
concept HasFoldable = requires {
  typename Foldable<M>::is_instance;
};
template <class M>
concept HasTraversable = requires {
  typename Traversable<M>::is_instance;
};

template <class M, class T>
requires HasFoldable<M> std::vector<T> toList(const Act<M, T> &t) {
  return Foldable<M>::toList(t);
}

template <class M, class T, class F>
requires HasFoldable<M>
auto foldMap(F f, const Act<M, T> &t) {
  using W = std::decay_t<std::invoke_result_t<F &, const T &>>;
  W acc = mempty<W>();
  for (const T &x : toList(t))
    appendTo(acc, f(x));
  return acc;
}
// foldMap' : the running result computed at each step (as foldMap here).
template <class M, class T, class F>
requires HasFoldable<M>
auto foldMap_(F f, const Act<M, T> &t) {
  return foldMap(std::move(f), t);
}
template <class M, class T>
requires HasFoldable<M> && HasMonoid<T> T fold(const Act<M, T> &t) {
  return foldMap([](const T &x) { return x; }, t);
}

// f(x, acc), from the last value to the first.
template <class M, class T, class F, class Z>
requires HasFoldable<M> Z foldr(F f, Z z, const Act<M, T> &t) {
  const std::vector<T> xs = toList(t);
  for (auto i = xs.rbegin(); i != xs.rend(); ++i)
    z = f(*i, std::move(z));
  return z;
}
template <class M, class T, class F, class Z>
requires HasFoldable<M> Z foldr_(F f, Z z, const Act<M, T> &t) {
  return foldr(std::move(f), std::move(z), t);
}
// f(acc, x), from the first value to the last.
template <class M, class T, class F, class Z>
requires HasFoldable<M> Z foldl(F f, Z z, const Act<M, T> &t) {
  for (const T &x : toList(t))
    z = f(std::move(z), x);
  return z;
}
template <class M, class T, class F, class Z>
requires HasFoldable<M> Z foldl_(F f, Z z, const Act<M, T> &t) {
  return foldl(std::move(f), std::move(z), t);
}

template <class M, class T, class F>
requires HasFoldable<M> T foldr1(F f, const Act<M, T> &t) {
  std::vector<T> xs = toList(t);
  if (xs.empty())
    throw Kiln::ErrorCall("foldr1: empty structure");
  T acc = std::move(xs.back());
  for (std::size_t i = xs.size() - 1; i-- > 0;)
    acc = f(xs[i], std::move(acc));
  return acc;
}
template <class M, class T, class F>
requires HasFoldable<M> T foldl1(F f, const Act<M, T> &t) {
  std::vector<T> xs = toList(t);
  if (xs.empty())
    throw Kiln::ErrorCall("foldl1: empty structure");
  T acc = std::move(xs.front());
  for (std::size_t i = 1; i < xs.size(); ++i)
    acc = f(std::move(acc), xs[i]);
  return acc;
}

template <class M, class T>
requires HasFoldable<M>
bool null(const Act<M, T> &t) {
  return toList(t).empty();
}
template <class M, class T>
requires HasFoldable<M> std::size_t length(const Act<M, T> &t) {
  return toList(t).size();
}
template <class M, class T>
requires HasFoldable<M>
bool elem(const T &x, const Act<M, T> &t) {
  const std::vector<T> xs = toList(t);
  return std::find(xs.begin(), xs.end(), x) != xs.end();
}
template <class M, class T>
requires HasFoldable<M> T sum(const Act<M, T> &t) {
  T acc = T(0);
  for (const T &x : toList(t))
    acc = acc + x;
  return acc;
}
template <class M, class T>
requires HasFoldable<M> T product(const Act<M, T> &t) {
  T acc = T(1);
  for (const T &x : toList(t))
    acc = acc * x;
  return acc;
}
template <class M, class T>
requires HasFoldable<M> T maximum(const Act<M, T> &t) {
  const std::vector<T> xs = toList(t);
  if (xs.empty())
    throw Kiln::ErrorCall("maximum: empty structure");
  return *std::max_element(xs.begin(), xs.end());
}
template <class M, class T>
requires HasFoldable<M> T minimum(const Act<M, T> &t) {
  const std::vector<T> xs = toList(t);
  if (xs.empty())
    throw Kiln::ErrorCall("minimum: empty structure");
  return *std::min_element(xs.begin(), xs.end());
}

// g: A -> Act<F, B>; gives Act<F, Act<M, B>>.
template <class M, class A, class G>
requires HasTraversable<M>
auto traverse(G g, const Act<M, A> &t) {
  using F = ContextOf<std::invoke_result_t<G &, A>>;
  return Traversable<M>::template traverse<F>(std::move(g), t);
}
template <class M, class A, class G>
requires HasTraversable<M>
auto mapM(G g, const Act<M, A> &t) {
  return traverse(std::move(g), t);
}
// t: Act<M, Act<F, A>>; gives Act<F, Act<M, A>>.
template <class M, class FA>
requires HasTraversable<M>
auto sequenceA(const Act<M, FA> &t) {
  return traverse([](FA a) { return a; }, t);
}
template <class M, class FA>
requires HasTraversable<M>
auto sequence(const Act<M, FA> &t) {
  return sequenceA(t);
}

} // namespace Control::Monad::Catch
