/*
 * Renders characters and strings as quoted literals in printable ASCII. Both literal functions
 * share one escaping loop and pass it their own delimiter, so a double quote stays bare in a
 * character literal and a single quote in a string.
 */
#include <Kiln/Show.hpp>

#include <array>

namespace Kiln {
namespace {

// Names of the control characters 0..31 as they appear after a backslash.
constexpr std::array<const char *, 32> asciiNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",   "b",   "t",   "n",
    "v",   "f",   "r",   "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

bool isAsciiDigit(char32_t c) {
  return c >= U'0' && c <= U'9';
}

} // namespace

void appendEscaped(std::string &out, TextView s, char32_t quote) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char32_t c = s[i];
    const bool hasNext = i + 1 < s.size();
    if (c == quote) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == U'\\') {
      out += "\\\\";
    } else if (c > 0x7F) {
      out += '\\';
      out += std::to_string(static_cast<std::uint32_t>(c));
      // A decimal escape has no fixed length: 233 followed by '1' would read as 2331, so it
      // becomes \233\&1.
      if (hasNext && isAsciiDigit(s[i + 1]))
        out += "\\&";
    } else if (c == 0x7F) {
      out += "\\DEL";
    } else if (c >= 0x20) {
      out += static_cast<char>(c);
    } else {
      out += '\\';
      out += asciiNames[c];
      // SO followed by H would read as the single name SOH, so the pair becomes \SO\&H.
      if (c == 0x0E && hasNext && s[i + 1] == U'H')
        out += "\\&";
    }
  }
}

std::string showLitChar(char32_t c) {
  std::string s = "'";
  appendEscaped(s, TextView(&c, 1), U'\'');
  s += '\'';
  return s;
}

std::string showLitString(TextView s) {
  std::string out = "\"";
  appendEscaped(out, s, U'"');
  out += '"';
  return out;
}

} // namespace Kiln
