/*
 * Gives the platform path types their path operations by running one rule template over their code
 * units. An argument passes through in to become units, the rules work on those, and out wraps the
 * result in the path type again. POSIX paths are viewed directly as bytes, while Windows paths
 * store UTF-16LE bytes that must first be assembled into 16-bit units. That step throws on an odd
 * byte length, so the Windows functions return early where no units are needed.
 */
#include <System/OsPath/Posix/Internal.hpp>
#include <System/OsPath/Types.hpp>
#include <System/OsPath/Windows/Internal.hpp>
#include <System/Wayname/Internal.hpp>

#include <Kiln/Show.hpp>
#include <Kiln/Unicode.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace System::OsPath {
namespace {

// Each unit becomes one character without any decoding, so a two-byte UTF-8 letter is shown as two
// characters. The unsigned cast keeps a byte such as E9 from being sign-extended to FFFFFFE9 where
// char is signed.
template <class U> std::string displayUnits(std::basic_string_view<U> units) {
  Kiln::Text text;
  for (const U u : units)
    text += static_cast<char32_t>(static_cast<std::make_unsigned_t<U>>(u));
  return Kiln::showLitString(text);
}

// Wrapping the rule template's results in a platform path type P.
PosixString make(std::type_identity<PosixString>, std::string_view v) {
  return PosixString(v);
}
WindowsString make(std::type_identity<WindowsString>, std::u16string_view v) {
  return WindowsString::fromUnits(v);
}

// One function object for the different result shapes: a single path, a pair, a list or an
// optional. The type_identity tag selects the make overload for P, and an absent optional stays
// absent.
template <class P> struct Wrap {
  template <class U> static P one(std::basic_string_view<U> v) {
    return make(std::type_identity<P>{}, v);
  }
  template <class U> static P one(const std::basic_string<U> &s) {
    return make(std::type_identity<P>{}, std::basic_string_view<U>(s));
  }
  template <class U> P operator()(std::basic_string_view<U> v) const { return one(v); }
  template <class U> P operator()(const std::basic_string<U> &s) const { return one(s); }
  template <class A, class B> std::pair<P, P> operator()(const std::pair<A, B> &p) const {
    return {one(p.first), one(p.second)};
  }
  template <class S> std::vector<P> operator()(const std::vector<S> &xs) const {
    std::vector<P> r;
    r.reserve(xs.size());
    for (const auto &x : xs)
      r.push_back(one(x));
    return r;
  }
  template <class S> std::optional<P> operator()(const std::optional<S> &x) const {
    return x ? std::optional<P>(one(*x)) : std::nullopt;
  }
};

} // namespace

std::string UnevenLengthError::showsPrec(int) const {
  return "16-bit string of uneven byte length " + std::to_string(byteLength);
}

WindowsString WindowsString::fromUnits(std::u16string_view units) {
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (const char16_t u : units) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return WindowsString(std::move(bytes));
}

// Reverses fromUnits, low byte first: the bytes 61 00 give the unit 0x0061.
std::u16string WindowsString::units() const {
  if (bytes_.size() % 2 != 0)
    throw UnevenLengthError(bytes_.size());
  std::u16string r(bytes_.size() / 2, u'\0');
  for (std::size_t k = 0; k < r.size(); ++k)
    r[k] = static_cast<char16_t>(static_cast<unsigned char>(bytes_[2 * k]) |
                                 static_cast<unsigned char>(bytes_[2 * k + 1]) << 8);
  return r;
}

std::string display(const PosixString &x) {
  return displayUnits(x.view());
}
std::string display(const WindowsString &x) {
  const std::u16string units = x.units();
  return displayUnits(std::u16string_view(units));
}

PosixString operator/(const PosixString &a, const PosixString &b) {
  return Posix::Internal::combine(a, b);
}
WindowsString operator/(const WindowsString &a, const WindowsString &b) {
  return Windows::Internal::combine(a, b);
}

namespace Posix::Internal {
namespace {
using P = PosixString;
using R = Wayname::Internal::Rules<char, Wayname::Internal::PosixRules>;
std::string_view in(const P &x) {
  return x.view();
}
constexpr Wrap<P> out{};
} // namespace

#include "PlatformFlavour.inc"

P joinDrive(const P &a, const P &b) {
  return out(R::joinDrive(in(a), in(b)));
}
P combine(const P &a, const P &b) {
  return out(R::combine(in(a), in(b)));
}
P addExtension(const P &x, const P &ext) {
  return out(R::addExtension(in(x), in(ext)));
}
std::optional<P> stripExtension(const P &ext, const P &x) {
  return out(R::stripExtension(in(ext), in(x)));
}
P replaceBaseName(const P &x, const P &base) {
  return out(R::replaceBaseName(in(x), in(base)));
}

} // namespace Posix::Internal

// The Windows flavour reads the units of an argument only where the rules
// look at them: an argument that is passed on whole (joinDrive of an empty
// path, a second path that wins in combine, an empty extension) is returned
// or appended as stored, odd byte length or not.
namespace Windows::Internal {
namespace {
using P = WindowsString;
using R = Wayname::Internal::Rules<char16_t, Wayname::Internal::WindowsRules>;
// Returns a new string, so a view that the rules return into it dies with it. Either wrap the
// result with out in the same full expression or keep the units in a named variable.
std::u16string in(const P &x) {
  return x.units();
}
constexpr Wrap<P> out{};
// Joins the stored bytes without reading units, so neither length has to be even.
P concat(const P &a, const P &b) {
  return P(a.bytes() + b.bytes());
}
} // namespace

char16_t toLower(char16_t c) {
  return Wayname::Internal::CaseMap<char16_t>::lower(c);
}

// Once both parts are non-empty, a is read to see how it ends. If no separator is needed, b is
// appended undecoded; otherwise both are decoded and must have even byte lengths.
P joinDrive(const P &a, const P &b) {
  if (a.empty())
    return b;
  if (b.empty())
    return a;
  if (!R::joinInsertsSeparator(in(a)))
    return concat(a, b);
  return out(in(a) + R::pathSeparator + in(b));
}
P combine(const P &a, const P &b) {
  // Has to precede the front() call below, which needs at least one unit.
  if (b.empty())
    return joinDrive(a, b);
  const std::u16string units = in(b);
  // A second path that starts with a separator or has a drive replaces the first: c:\a with \b
  // gives \b. In that case a is never read.
  if (R::isPathSeparator(units.front()) || R::hasDrive(units))
    return b;
  return joinDrive(a, b);
}
P addExtension(const P &x, const P &ext) {
  if (ext.empty())
    return x;
  return out(R::addExtension(in(x), in(ext)));
}
// An empty extension matches every path and yields x as stored; for others, the absent result of
// the rules is passed on.
std::optional<P> stripExtension(const P &ext, const P &x) {
  if (ext.empty())
    return x;
  return out(R::stripExtension(in(ext), in(x)));
}
// Keeps the directory and the last extension of the file name: dir\a.tar.gz with base b gives
// dir\b.gz. Without a dot in the file name, base is used as stored and its units are not read.
P replaceBaseName(const P &x, const P &base) {
  // Must stay a named variable, because dir and file are views into it until the end of the
  // function.
  const std::u16string units = in(x);
  const auto [dir, file] = R::splitFileName_(units);
  const std::size_t dot = file.rfind(R::dot);
  const P name =
      dot == std::u16string_view::npos ? base : out(R::addExtension(in(base), file.substr(dot)));
  return joinDrive(out(dir), name);
}

#include "PlatformFlavour.inc"

} // namespace Windows::Internal

} // namespace System::OsPath
