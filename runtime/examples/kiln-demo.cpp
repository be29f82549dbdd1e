// Reads lines of UTF-8 from standard input and prints, for each, its text
// form and every character with its code point and general category.
// Undecodable bytes read as U+FFFD.
//
//   $ echo 'héllo' | kiln-demo
//   "h\233llo"
//     U+0068 h  LowercaseLetter
//     U+00E9 é  LowercaseLetter
//     ...
#include <Kiln/Show.hpp>
#include <Kiln/Unicode.hpp>
#include <Kiln/Utf8.hpp>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

int main() {
  std::ios::sync_with_stdio(false);
  if (::isatty(STDIN_FILENO))
    std::cerr << "Type lines of text; end with Ctrl-D.\n";
  std::string bytes;
  while (std::getline(std::cin, bytes)) {
    const Kiln::Text line = Kiln::decodeUtf8Lossy(bytes);
    std::cout << Kiln::show(line) << '\n';
    for (const char32_t c : line) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<std::uint32_t>(c));
      // The character itself when it prints, else its escaped text form.
      const std::string glyph =
          Kiln::isPrint(c) ? Kiln::toUtf8(Kiln::TextView(&c, 1)) : Kiln::show(c);
      std::cout << "  " << code << ' ' << glyph << "  " << Kiln::show(Kiln::generalCategory(c))
                << '\n';
    }
  }
  return 0;
}
