// Monoid<W>: the empty output and the append operation (a first), for the
// output of the writer layers. Instances: text (Kiln::Text, std::string),
// vectors and the unit value.
#pragma once

#include <Kiln/Text.hpp>
#include <Kiln/Unit.hpp>

#include <string>
#include <vector>

namespace Control::Monad::Catch {

template <class W> struct Monoid;

template <class W>
concept HasMonoid = requires(const W &a, const W &b) {
  { Monoid<W>::mempty() } -> std::same_as<W>;
  { Monoid<W>::mappend(a, b) } -> std::same_as<W>;
};

template <class Ch> struct Monoid<std::basic_string<Ch>> {
  static std::basic_string<Ch> mempty() { return {}; }
  static std::basic_string<Ch> mappend(const std::basic_string<Ch> &a,
                                       const std::basic_string<Ch> &b) {
    return a + b;
  }
  static void appendTo(std::basic_string<Ch> &a, const std::basic_string<Ch> &b) { a += b; }
};

template <class T> struct Monoid<std::vector<T>> {
  static std::vector<T> mempty() { return {}; }
  static std::vector<T> mappend(const std::vector<T> &a, const std::vector<T> &b) {
    std::vector<T> r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
  }
  static void appendTo(std::vector<T> &a, const std::vector<T> &b) {
    a.insert(a.end(), b.begin(), b.end());
  }
};

template <> struct Monoid<Kiln::Unit> {
  static Kiln::Unit mempty() { return {}; }
  static Kiln::Unit mappend(Kiln::Unit, Kiln::Unit) { return {}; }
};

template <HasMonoid W> W mempty() {
  return Monoid<W>::mempty();
}
template <HasMonoid W> W mappend(const W &a, const W &b) {
  return Monoid<W>::mappend(a, b);
}

// acc becomes acc <> w; in place where the instance offers it.
template <HasMonoid W> void appendTo(W &acc, const W &w) {
  if constexpr (requires { Monoid<W>::appendTo(acc, w); })
    Monoid<W>::appendTo(acc, w);
  else
    acc = Monoid<W>::mappend(acc, w);
}

} // namespace Control::Monad::Catch
