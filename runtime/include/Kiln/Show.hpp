// Text forms of values.
//
// A type has a text form when Show<T> is specialised with
//     static std::string showsPrec(int d, const T& x);
// where d is the precedence of the surrounding context (0 at top level, 11
// for an argument of a constructor). The rules are the usual ones:
//   - records:      Name {field = value, ...}     (parenthesised when d > 10)
//   - constructors: Name arg1 arg2                 (parenthesised when d > 10
//                                                   and there are arguments)
//   - negative numbers are parenthesised when d > 6
//   - Nothing / Just x, (), tuples (a,b), lists [a,b]
//   - characters and strings quoted with escapes (see showLitChar).
#pragma once

#include "kiln_export.h"

#include <Kiln/Text.hpp>
#include <Kiln/Unit.hpp>

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace Kiln {

template <class T, class Enable = void> struct Show; // no text form unless specialised

template <class T>
concept Showable = requires(int d, const T &x) {
  { Show<T>::showsPrec(d, x) } -> std::convertible_to<std::string>;
};

template <Showable T> std::string showsPrec(int d, const T &x) {
  return Show<T>::showsPrec(d, x);
}
template <Showable T> std::string show(const T &x) {
  return Show<T>::showsPrec(0, x);
}

// Precedence of function application; arguments are shown at appPrec + 1.
inline constexpr int appPrec = 10;

inline std::string showParen(bool paren, std::string s) {
  return paren ? "(" + std::move(s) + ")" : std::move(s);
}

// Appends the escaped characters of s (without quotes). `quote` is the quote
// character that must be escaped: '"' in strings, '\'' in character literals.
// A numeric escape followed by a digit gets "\&", and so does "\SO" followed by
// an 'H'.
KILN_EXPORT void appendEscaped(std::string &out, TextView s, char32_t quote);
// 'c' with escapes, e.g. '\n', '\'', '\DEL', '\233'.
KILN_EXPORT std::string showLitChar(char32_t c);
// "s" with escapes, e.g. "a\"b\1234\&5".
KILN_EXPORT std::string showLitString(TextView s);

// Constructor application: "Name a1 a2", each argument at precedence 11.
template <Showable... A> std::string showCon(int d, std::string_view name, const A &...args) {
  std::string s(name);
  ((s += ' ', s += showsPrec(appPrec + 1, args)), ...);
  return showParen(sizeof...(A) > 0 && d > appPrec, std::move(s));
}

// One field of a record text form.
template <class T> struct ShowField {
  std::string_view name;
  const T &value;
};
template <Showable T> ShowField<T> field(std::string_view name, const T &value) {
  return {name, value};
}

// Record syntax: "Name {f1 = v1, f2 = v2}", field values at precedence 0.
template <class... F>
std::string showRecord(int d, std::string_view name, const ShowField<F> &...fields) {
  std::string s(name);
  s += " {";
  [[maybe_unused]] bool first = true;
  (
      [&] {
        if (!first)
          s += ", ";
        first = false;
        s += fields.name;
        s += " = ";
        s += showsPrec(0, fields.value);
      }(),
      ...);
  s += '}';
  return showParen(d > appPrec, std::move(s));
}

// Lists: "[a,b,c]" from any range of showable elements.
template <class Range> std::string showListOf(const Range &xs) {
  std::string s = "[";
  bool first = true;
  for (const auto &x : xs) {
    if (!first)
      s += ',';
    first = false;
    s += showsPrec(0, x);
  }
  s += ']';
  return s;
}

template <class T>
concept ShowInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                      !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                      !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

template <ShowInteger T> struct Show<T> {
  static std::string showsPrec(int d, T x) {
    if constexpr (std::is_signed_v<T>)
      return showParen(x < 0 && d > 6, std::to_string(x));
    else
      return std::to_string(x);
  }
};

template <> struct Show<bool> {
  static std::string showsPrec(int, bool b) { return b ? "True" : "False"; }
};

template <> struct Show<char32_t> {
  static std::string showsPrec(int, char32_t c) { return showLitChar(c); }
};

template <> struct Show<Text> {
  static std::string showsPrec(int, const Text &s) { return showLitString(s); }
};

// A list of characters is a string.
template <> struct Show<std::vector<char32_t>> {
  static std::string showsPrec(int, const std::vector<char32_t> &s) {
    return showLitString(TextView(s.data(), s.size()));
  }
};

template <> struct Show<Unit> {
  static std::string showsPrec(int, Unit) { return "()"; }
};

template <Showable T> struct Show<std::optional<T>> {
  static std::string showsPrec(int d, const std::optional<T> &x) {
    return x ? showCon(d, "Just", *x) : std::string("Nothing");
  }
};

template <Showable A, Showable B> struct Show<std::pair<A, B>> {
  static std::string showsPrec(int, const std::pair<A, B> &p) {
    return "(" + Kiln::showsPrec(0, p.first) + "," + Kiln::showsPrec(0, p.second) + ")";
  }
};

template <Showable... A> struct Show<std::tuple<A...>> {
  static std::string showsPrec(int, const std::tuple<A...> &t) {
    std::string s = "(";
    std::apply(
        [&](const auto &...xs) {
          [[maybe_unused]] bool first = true;
          ((s += first ? "" : ",", first = false, s += Kiln::showsPrec(0, xs)), ...);
        },
        t);
    return s + ")";
  }
};

template <Showable T> struct Show<std::vector<T>> {
  static std::string showsPrec(int, const std::vector<T> &xs) { return showListOf(xs); }
};

} // namespace Kiln
