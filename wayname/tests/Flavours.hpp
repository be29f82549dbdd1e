// Test helpers: the four flavours behind one interface, so that one table of
// cases runs through the text flavour and the platform flavour of a rule set.
#pragma once

#include <System/OsPath/Posix.hpp>
#include <System/OsPath/Windows.hpp>
#include <System/Wayname/Posix.hpp>
#include <System/Wayname/Windows.hpp>

#include <Kiln/Show.hpp>
#include <Kiln/Utf8.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace WaynameTest {

using Kiln::Text;
using Result = std::vector<Text>;
using System::OsPath::PosixString;
using System::OsPath::WindowsString;

// Conversions between a test text and a flavour's path type. Platform POSIX
// paths hold the UTF-8 bytes of the text, platform Windows paths its UTF-16
// units (the tests use characters of the basic multilingual plane only).
struct TextPaths {
  using P = Text;
  static P to(const Text &t) { return t; }
  static Text from(const P &p) { return p; }
};
struct PosixPaths {
  using P = PosixString;
  static P to(const Text &t) { return P(Kiln::encodeUtf8(t)); }
  static Text from(const P &p) { return Kiln::decodeUtf8(p.view()); }
};
struct WindowsPaths {
  using P = WindowsString;
  static P to(const Text &t) {
    std::u16string units;
    for (const char32_t c : t)
      units += static_cast<char16_t>(c);
    return WindowsString::fromUnits(units);
  }
  static Text from(const P &p) {
    Text t;
    for (const char16_t u : p.units())
      t += u;
    return t;
  }
};

template <class F> Result res(bool b) {
  return {b ? U"true" : U"false"};
}
template <class F> Result res(const typename F::P &p) {
  return {F::from(p)};
}
template <class F> Result res(const std::pair<typename F::P, typename F::P> &p) {
  return {F::from(p.first), F::from(p.second)};
}
template <class F> Result res(const std::vector<typename F::P> &xs) {
  Result r;
  for (const auto &x : xs)
    r.push_back(F::from(x));
  return r;
}
template <class F> Result res(const std::optional<typename F::P> &x) {
  return x ? Result{F::from(*x)} : Result{};
}

using Op = std::function<Result(const Text &, const Text &)>;
using OpTable = std::map<std::string, Op>;

// Splits "a|b|c" into the elements of a list argument ("" is the empty list).
inline std::vector<Text> listArg(const Text &t) {
  std::vector<Text> r;
  if (t.empty())
    return r;
  Text cur;
  for (const char32_t c : t) {
    if (c == U'|') {
      r.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  r.push_back(cur);
  return r;
}

#define WAYNAME_UNARY(NS, F, name)                                                                 \
  {                                                                                                \
#name, [](const Text &a, const Text &) { return res<F>(NS::name(F::to(a))); }                  \
  }
#define WAYNAME_BINARY(NS, F, name)                                                                \
  {                                                                                                \
#name, [](const Text &a, const Text &b) { return res<F>(NS::name(F::to(a), F::to(b))); }       \
  }

// Every operation of a flavour module, by name.
#define WAYNAME_OPS(NS, F)                                                                         \
  OpTable {                                                                                        \
    WAYNAME_UNARY(NS, F, splitSearchPath), WAYNAME_UNARY(NS, F, splitDrive),                       \
        WAYNAME_UNARY(NS, F, takeDrive), WAYNAME_UNARY(NS, F, dropDrive),                          \
        WAYNAME_UNARY(NS, F, hasDrive), WAYNAME_UNARY(NS, F, isDrive),                             \
        WAYNAME_BINARY(NS, F, joinDrive), WAYNAME_UNARY(NS, F, isRelative),                        \
        WAYNAME_UNARY(NS, F, isAbsolute), WAYNAME_UNARY(NS, F, splitExtension),                    \
        WAYNAME_UNARY(NS, F, takeExtension), WAYNAME_UNARY(NS, F, dropExtension),                  \
        WAYNAME_BINARY(NS, F, addExtension), WAYNAME_BINARY(NS, F, replaceExtension),              \
        WAYNAME_UNARY(NS, F, hasExtension), WAYNAME_UNARY(NS, F, splitExtensions),                 \
        WAYNAME_UNARY(NS, F, takeExtensions), WAYNAME_UNARY(NS, F, dropExtensions),                \
        WAYNAME_BINARY(NS, F, replaceExtensions), WAYNAME_BINARY(NS, F, isExtensionOf),            \
        WAYNAME_BINARY(NS, F, stripExtension), WAYNAME_UNARY(NS, F, splitFileName),                \
        WAYNAME_UNARY(NS, F, splitFileName_), WAYNAME_UNARY(NS, F, takeFileName),                  \
        WAYNAME_UNARY(NS, F, dropFileName), WAYNAME_BINARY(NS, F, replaceFileName),                \
        WAYNAME_UNARY(NS, F, takeBaseName), WAYNAME_BINARY(NS, F, replaceBaseName),                \
        WAYNAME_UNARY(NS, F, hasTrailingPathSeparator),                                            \
        WAYNAME_UNARY(NS, F, addTrailingPathSeparator),                                            \
        WAYNAME_UNARY(NS, F, dropTrailingPathSeparator), WAYNAME_UNARY(NS, F, takeDirectory),      \
        WAYNAME_BINARY(NS, F, replaceDirectory), WAYNAME_BINARY(NS, F, combine),                   \
        WAYNAME_UNARY(NS, F, splitPath), WAYNAME_UNARY(NS, F, splitDirectories),                   \
        WAYNAME_UNARY(NS, F, normalise), WAYNAME_BINARY(NS, F, equalWayname),                      \
        WAYNAME_BINARY(NS, F, makeRelative), WAYNAME_UNARY(NS, F, isValid),                        \
        WAYNAME_UNARY(NS, F, makeValid), {"joinPath", [](const Text &a, const Text &) {            \
                                            std::vector<F::P> xs;                                  \
                                            for (const Text &part : listArg(a))                    \
                                              xs.push_back(F::to(part));                           \
                                            return res<F>(NS::joinPath(xs));                       \
                                          }},                                                      \
  }

// The operation tables of the four flavours.
const OpTable &textPosixOps();
const OpTable &textWindowsOps();
const OpTable &platformPosixOps();
const OpTable &platformWindowsOps();

enum class Rules { Posix, Windows };

// The expected result of a row, as constant data: a path as one element, a
// pair as two, a list as its elements, a truth value as "true" or "false", an
// absent optional as no element.
struct Want {
  static constexpr std::size_t capacity = 6;
  constexpr Want() = default;
  constexpr Want(std::initializer_list<std::u32string_view> xs) {
    if (xs.size() > capacity)
      throw "a table row expects more elements than Want holds";
    for (const std::u32string_view x : xs)
      items[count++] = x;
  }
  Result result() const { return Result(items.begin(), items.begin() + count); }

  std::array<std::u32string_view, capacity> items{};
  std::size_t count = 0;
};

// One row of a table: an operation, its arguments and the expected result.
// Rows are constant data, so the tables cost the compiler next to nothing.
struct Case {
  const char *op;
  std::u32string_view a;
  std::u32string_view b;
  Want want;
};

std::string describe(const Case &c);
void PrintTo(const Case &c, std::ostream *os);

// Runs one row through the text and the platform flavour of a rule set.
void checkBothFlavours(Rules rules, const Case &c);

// Expected truth values of a row.
inline constexpr Want T{U"true"};
inline constexpr Want F{U"false"};

// The corpus: every text of up to maxLength characters over the alphabet.
std::vector<Text> corpus(const Text &alphabet, std::size_t maxLength);

// The longest texts of an exhaustive corpus: maxLength in a normal build, one
// less under the sanitizers (a thirteenth of the inputs, each run many times
// slower there).
constexpr std::size_t corpusLength(std::size_t maxLength) {
#ifdef KILN_SANITIZED_BUILD
  return maxLength > 3 ? maxLength - 1 : maxLength;
#else
  return maxLength;
#endif
}
inline const Text corpusAlphabet = U"/\\:.?\";aCUnc \u00e9";

} // namespace WaynameTest
