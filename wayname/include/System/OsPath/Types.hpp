// The platform path types.
//
//   PosixString     an immutable sequence of bytes
//   WindowsString   an immutable sequence of 16-bit units, stored as bytes,
//                   two per unit, low byte first; a well-formed one has an even
//                   byte length, and reading the units of one that has not
//                   throws UnevenLengthError
//   OsString/OsPath the native platform path: PosixString on this system
//
// operator/ on two paths of one type is combine (`</>`) under the rules of
// that type: POSIX rules for PosixString, Windows rules for WindowsString.
#pragma once

#include "wayname_export.h"

#include <Kiln/Exception.hpp>
#include <Kiln/Show.hpp>

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace System::OsPath {

class PosixString {
public:
  using Unit = char;
  PosixString() = default;
  explicit PosixString(std::string bytes) : bytes_(std::move(bytes)) {}
  explicit PosixString(std::string_view bytes) : bytes_(bytes) {}
  explicit PosixString(const char *bytes) : bytes_(bytes) {}

  const std::string &bytes() const noexcept { return bytes_; }
  std::string_view view() const noexcept { return bytes_; }
  std::size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }

  friend bool operator==(const PosixString &, const PosixString &) = default;
  friend std::strong_ordering operator<=>(const PosixString &a, const PosixString &b) {
    return a.bytes_.compare(b.bytes_) <=> 0;
  }

private:
  std::string bytes_;
};

// Reading the units of a WindowsString whose byte length is odd.
class WAYNAME_EXPORT UnevenLengthError : public Kiln::Exception {
public:
  explicit UnevenLengthError(std::size_t length) : byteLength(length) {}
  // "16-bit string of uneven byte length 3"
  std::string showsPrec(int d) const override;
  std::size_t byteLength;
};

class WindowsString {
public:
  using Unit = char16_t;
  WindowsString() = default;
  // The stored bytes, taken as they are (an odd count makes a malformed string).
  explicit WindowsString(std::string bytes) : bytes_(std::move(bytes)) {}
  WAYNAME_EXPORT static WindowsString fromUnits(std::u16string_view units);

  // The units; throws UnevenLengthError when the byte length is odd.
  WAYNAME_EXPORT std::u16string units() const;
  const std::string &bytes() const noexcept { return bytes_; }
  std::size_t byteLength() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }

  friend bool operator==(const WindowsString &, const WindowsString &) = default;

private:
  std::string bytes_;
};

using OsString = PosixString;
using OsPath = OsString;

WAYNAME_EXPORT PosixString operator/(const PosixString &a, const PosixString &b);
WAYNAME_EXPORT WindowsString operator/(const WindowsString &a, const WindowsString &b);

// The display form: the units as characters in double quotes, escaped so that
// only printable ASCII other than '"' and '\' stands for itself.
WAYNAME_EXPORT std::string display(const PosixString &x);
WAYNAME_EXPORT std::string display(const WindowsString &x);

} // namespace System::OsPath

template <> struct Kiln::Show<System::OsPath::PosixString> {
  static std::string showsPrec(int, const System::OsPath::PosixString &x) {
    return System::OsPath::display(x);
  }
};
template <> struct Kiln::Show<System::OsPath::WindowsString> {
  static std::string showsPrec(int, const System::OsPath::WindowsString &x) {
    return System::OsPath::display(x);
  }
};
