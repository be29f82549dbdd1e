/*
 * Runs table rows against the text and platform flavours of a rule set. Each flavour has a table
 * from operation name to function, built on first use and then shared by later calls. A row's
 * operation is looked up by name, and its result is compared as a list of texts.
 */
#include "Flavours.hpp"

#include <gtest/gtest.h>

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
  return std::string(c.op) + " " + Kiln::show(Text(c.a)) + " " + Kiln::show(Text(c.b)) + " -> " +
         Kiln::show(c.want.result());
}
void PrintTo(const Case &c, std::ostream *os) {
  *os << describe(c);
}

namespace {
void checkRow(const OpTable &ops, const Case &c, const char *flavour) {
  const auto op = ops.find(c.op);
  // A failed assertion returns from checkRow only, so checkBothFlavours still goes on to the other
  // flavour.
  ASSERT_NE(op, ops.end()) << c.op;
  EXPECT_EQ(op->second(Text(c.a), Text(c.b)), c.want.result()) << flavour << ": " << describe(c);
}
} // namespace

void checkBothFlavours(Rules rules, const Case &c) {
  const bool posix = rules == Rules::Posix;
  checkRow(posix ? textPosixOps() : textWindowsOps(), c, "text");
  checkRow(posix ? platformPosixOps() : platformWindowsOps(), c, "platform");
}

std::vector<Text> corpus(const Text &alphabet, std::size_t maxLength) {
  std::vector<Text> out{Text()};
  std::size_t begin = 0;
  for (std::size_t len = 1; len <= maxLength; ++len) {
    // Fixed before the loop because out grows inside it; begin to end holds exactly the texts of
    // the previous length. Alphabet ab with maxLength 2 gives 1 + 2 + 4 = 7 texts.
    const std::size_t end = out.size();
    for (std::size_t i = begin; i < end; ++i)
      for (const char32_t c : alphabet)
        out.push_back(out[i] + c);
    begin = end;
  }
  return out;
}

} // namespace WaynameTest
