// The shared front template of the platform-path modules: what System/OsPath,
// System/OsPath/Posix and System/OsPath/Windows have in common beyond the
// operations they re-export, namely the validated path literals.
//
// A literal is written as a UTF-32 string literal with a suffix, for example
// U"/usr/lib"_pstr: its text is the literal's characters, one per element, so
// any code point, a lone surrogate included (U"\xD800"), can be written. While
// the calling program compiles, the text is encoded strictly (UTF-8 or
// UTF-16LE), the encoded path is checked with isValid of the front's rules,
// and a failure stops the build: the compiler's diagnostic names the template
// PathLiteralRejected with the message spelled out in its arguments, either
// the encoding failure ("cannot encode '\55296' at index 0 in UTF-8") or
// "wayname not valid: " followed by the display form of the path. An accepted
// literal holds only the encoded units; nothing is encoded or checked when the
// program runs.
#pragma once

#include <System/Wayname/Internal.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

namespace System::OsPath::Common {

// The text of a literal: its characters and a terminating zero.
template <std::size_t N> struct LiteralText {
  char32_t text[N];
  constexpr LiteralText(const char32_t (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i)
      text[i] = s[i];
  }
  static constexpr std::size_t length = N - 1;
};

// A message built while compiling: characters and their count.
template <std::size_t Cap> struct Message {
  char text[Cap] = {};
  std::size_t size = 0;

  constexpr void add(char c) { text[size++] = c; }
  constexpr void add(const char *s) {
    while (*s != 0)
      add(*s++);
  }
  constexpr void addNumber(std::uint32_t n) {
    char digits[10] = {};
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    while (count > 0)
      add(digits[--count]);
  }
  // The escapes of a quoted text form: printable ASCII other than the quote
  // and the backslash stands for itself, control characters by their names,
  // DEL as \DEL, everything above as a decimal escape ("\&" separates one
  // from a following digit, and \SO from a following 'H').
  constexpr void addEscaped(const std::uint32_t *units, std::size_t count, char quote) {
    constexpr const char *names[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",
                                       "b",   "t",   "n",   "v",   "f",   "r",   "SO",  "SI",
                                       "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                       "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t c = units[i];
      const bool hasNext = i + 1 < count;
      if (c == static_cast<unsigned char>(quote)) {
        add('\\');
        add(quote);
      } else if (c == '\\') {
        add("\\\\");
      } else if (c > 0x7F) {
        add('\\');
        addNumber(c);
        if (hasNext && units[i + 1] >= '0' && units[i + 1] <= '9')
          add("\\&");
      } else if (c == 0x7F) {
        add("\\DEL");
      } else if (c >= 0x20) {
        add(static_cast<char>(c));
      } else {
        add('\\');
        add(names[c]);
        if (c == 0x0E && hasNext && units[i + 1] == 'H')
          add("\\&");
      }
    }
  }
};

enum class LiteralEncoding { Utf8, Utf16le };

// The outcome of checking a literal: the encoded units, or the message.
template <class U, std::size_t UnitCap, std::size_t MessageCap> struct CheckedLiteral {
  bool ok = true;
  U units[UnitCap] = {};
  std::size_t size = 0;
  Message<MessageCap> message;

  constexpr std::basic_string_view<U> view() const { return {units, size}; }
};

constexpr bool isSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// Encodes the literal's text with the strict encoding for the unit type
// (UTF-8 for bytes, UTF-16LE for 16-bit units) and checks it with Rules.
template <class Rules, std::size_t N> constexpr auto checkLiteral(const LiteralText<N> &lit) {
  using U = typename Rules::Unit;
  constexpr bool bytes = sizeof(U) == 1;
  constexpr std::size_t unitCap = (N - 1) * (bytes ? 4 : 2) + 1;
  CheckedLiteral<U, unitCap, unitCap * 8 + 64> r;
  for (std::size_t i = 0; i + 1 < N; ++i) {
    const char32_t c = lit.text[i];
    if (isSurrogate(c) || c > 0x10FFFF) {
      r.ok = false;
      const std::uint32_t code[1] = {static_cast<std::uint32_t>(c)};
      r.message.add("cannot encode '");
      r.message.addEscaped(code, 1, '\'');
      r.message.add("' at index ");
      r.message.addNumber(static_cast<std::uint32_t>(i));
      r.message.add(bytes ? " in UTF-8" : " in UTF-16LE");
      return r;
    }
    if constexpr (bytes) {
      if (c < 0x80) {
        r.units[r.size++] = static_cast<U>(c);
      } else if (c < 0x800) {
        r.units[r.size++] = static_cast<U>(0xC0 | (c >> 6));
        r.units[r.size++] = static_cast<U>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        r.units[r.size++] = static_cast<U>(0xE0 | (c >> 12));
        r.units[r.size++] = static_cast<U>(0x80 | ((c >> 6) & 0x3F));
        r.units[r.size++] = static_cast<U>(0x80 | (c & 0x3F));
      } else {
        r.units[r.size++] = static_cast<U>(0xF0 | (c >> 18));
        r.units[r.size++] = static_cast<U>(0x80 | ((c >> 12) & 0x3F));
        r.units[r.size++] = static_cast<U>(0x80 | ((c >> 6) & 0x3F));
        r.units[r.size++] = static_cast<U>(0x80 | (c & 0x3F));
      }
    } else {
      if (c < 0x10000) {
        r.units[r.size++] = static_cast<U>(c);
      } else {
        r.units[r.size++] = static_cast<U>(0xD800 + ((c - 0x10000) >> 10));
        r.units[r.size++] = static_cast<U>(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
    }
  }
  if (!Rules::isValid(r.view())) {
    r.ok = false;
    std::uint32_t codes[unitCap] = {};
    for (std::size_t i = 0; i < r.size; ++i)
      codes[i] = static_cast<std::make_unsigned_t<U>>(r.units[i]);
    r.message.add("wayname not valid: \"");
    r.message.addEscaped(codes, r.size, '"');
    r.message.add('"');
  }
  return r;
}

// Instantiated only for a rejected literal: the message is spelled out in the
// template arguments of the diagnostic.
template <char... Message> struct PathLiteralRejected {
  static_assert(sizeof...(Message) == 0, "path literal rejected with the message in the arguments");
  static constexpr bool value = sizeof...(Message) == 0;
};
template <auto M, std::size_t... I> constexpr bool rejectLiteral(std::index_sequence<I...>) {
  return PathLiteralRejected<M.text[I]...>::value;
}

} // namespace System::OsPath::Common
