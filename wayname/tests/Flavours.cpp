#include "Flavours.hpp"

#include <ostream>

namespace WaynameTest {

const OpTable &textPosixOps() {
  static const OpTable t = WAYNAME_OPS(System::Wayname::Posix, TextPaths);
  return t;
}
const OpTable &textWindowsOps() {
  static const OpTable t = WAYNAME_OPS(System::Wayname::Windows, TextPaths);
  return t;
}
const OpTable &platformPosixOps() {
  static const OpTable t = WAYNAME_OPS(System::OsPath::Posix, PosixPaths);
  return t;
}
const OpTable &platformWindowsOps() {
  static const OpTable t = WAYNAME_OPS(System::OsPath::Windows, WindowsPaths);
  return t;
}

std::string describe(const Case &c) {
  return std::string(c.op) + " " + Kiln::show(c.a) + " " + Kiln::show(c.b) + " -> " +
         Kiln::show(c.want);
}
void PrintTo(const Case &c, std::ostream *os) {
  *os << describe(c);
}

std::vector<Text> corpus(const Text &alphabet, std::size_t maxLength) {
  std::vector<Text> out{Text()};
  std::size_t begin = 0;
  for (std::size_t len = 1; len <= maxLength; ++len) {
    const std::size_t end = out.size();
    for (std::size_t i = begin; i < end; ++i)
      for (const char32_t c : alphabet)
        out.push_back(out[i] + c);
    begin = end;
  }
  return out;
}

} // namespace WaynameTest
