// The capability look-ups of the renderer, on descriptions compiled with tic.
#include "TerminfoFixture.hpp"

#include "Backend/Terminfo/Capabilities.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace BackendTerminfoTest {

namespace T = System::Console::Pelorin::Backend::Terminfo;
namespace Tinfo = System::Console::Pelorin::Backend::Tinfo;
namespace H = System::Console::Pelorin::Backend::Handle;
namespace K = System::Console::Pelorin::Key;

namespace {

Tinfo::Description load(const std::string &name) {
  TerminfoFixture::use();
  const auto d = Tinfo::load(name, -1);
  // An unknown name ends the test with an exception that names it, rather than dereferencing an
  // empty optional.
  if (!d)
    throw std::runtime_error("no description " + name);
  return *d;
}

// The bytes a step's output becomes, text in brackets.
std::string bytesOf(const std::string &name, const T::ActionOutput &out) {
  const Tinfo::Description d = load(name);
  const auto actions = T::getActions(d);
  // No row expects this marker, so a description without actions shows up as a readable mismatch.
  if (!actions)
    return "<no actions>";
  // The brackets make the boundaries between texts visible: "[ab ]" is one text with the blank
  // joined on, "[ab][ ]" would be two.
  std::string s;
  for (const T::Written &w : T::termOutput(d, *actions, out))
    s += w.raw ? w.bytes : "[" + Kiln::toUtf8(w.text) + "]";
  return s;
}

TEST(TerminfoSetup, UnknownNamesGiveNothing) {
  TerminfoFixture::use();
  EXPECT_FALSE(Tinfo::load("pelorin-no-such-terminal", -1).has_value());
}

TEST(TerminfoSetup, RequiredCapabilities) {
  // Capabilities that can be done without do not stop getActions: in the rows further down
  // pelorin-nobell gives no bytes for a bell, and pelorin-nonel still gives "\r\n" for a new line.
  for (const char *name : {"pelorin-full", "pelorin-noxenl", "pelorin-nobell", "pelorin-nonel",
                           "pelorin-single", "pelorin-nokeypad"})
    EXPECT_TRUE(T::getActions(load(name)).has_value()) << name;
  // For these there is no partial result: the whole set of actions is absent.
  for (const char *name : {"pelorin-noam", "pelorin-noleft", "pelorin-noel"})
    EXPECT_FALSE(T::getActions(load(name)).has_value()) << name;
}

TEST(TerminfoSetup, OutputThroughTheCapabilities) {
  // The steps of one row are run as a single output, so a row also shows how neighbouring steps
  // join.
  struct Row {
    const char *terminal;
    T::ActionOutput out;
    std::string bytes;
  };
  // A motion by one uses the short form and a longer one the form with a count: leftA(3) is
  // "\x1b[3D" on pelorin-full but three backspaces on pelorin-single. Down on pelorin-cud depends
  // on length: for 2 rows "\r\n\r\n" and "\x1b[2B" are both 4 bytes and the newlines stay, for
  // 1250 rows 7 bytes replace 2500. A wrap writes a blank and a backspace on pelorin-full, and
  // nothing on pelorin-noxenl.
  const std::vector<Row> rows = {
      {"pelorin-full", {T::leftA(0), T::rightA(0)}, ""},
      {"pelorin-full", {T::leftA(1)}, "\b"},
      {"pelorin-full", {T::leftA(3)}, "\x1b[3D"},
      {"pelorin-full", {T::rightA(1), T::rightA(12)}, "\x1b[C\x1b[12C"},
      {"pelorin-full", {T::upA(1), T::upA(2)}, "\x1b[A\x1b[2A"},
      {"pelorin-single", {T::leftA(3), T::upA(2)}, "\b\b\b\x1b[A\x1b[A"},
      {"pelorin-full", {T::cr, T::nl, T::clearToLineEnd}, "\r\r\n\x1b[K"},
      {"pelorin-nonel", {T::nl}, "\r\n"},
      // Down: a newline per row, or the down motion where that is shorter.
      {"pelorin-full", {T::downA(0), T::downA(2)}, "\r\n\r\n"},
      {"pelorin-cud", {T::downA(1), T::downA(2)}, "\r\n\r\n\r\n"},
      {"pelorin-cud", {T::downA(1250)}, "\x1b[1250B"},
      {"pelorin-full", {T::clearAllA(24)}, "\x1b[H\x1b[2J"},
      {"pelorin-full", {T::bellAudible, T::bellVisual}, "\a\x1b[?5h\x1b[?5l"},
      {"pelorin-nobell", {T::bellAudible, T::bellVisual}, ""},
      {"pelorin-full", {T::outputTextA(U"ab"), T::wrapLine, T::outputTextA(U"c")}, "[ab ]\b[c]"},
      // The wrap's blank is a text of its own after capability bytes.
      {"pelorin-full", {T::leftA(1), T::wrapLine, T::outputTextA(U"c")}, "\b[ ]\b[c]"},
      {"pelorin-noxenl", {T::outputTextA(U"ab"), T::wrapLine, T::outputTextA(U"c")}, "[ab][c]"},
      // Text and motions by no cells need no capability, and get the same.
      {"pelorin-full", {T::outputTextA(U"x")}, "[x]"},
      {"pelorin-full",
       {T::leftA(0), T::outputTextA(U"x"), T::upA(0), T::outputTextA(U"yz"), T::downA(0)},
       "[x][yz]"},
      {"pelorin-full", {T::outputTextA(U"x"), T::rightA(1)}, "[x]\x1b[C"},
  };
  for (const Row &r : rows)
    EXPECT_EQ(bytesOf(r.terminal, r.out), r.bytes) << r.terminal << " " << Kiln::show(r.out);
}

TEST(TerminfoSetup, KeysAndSize) {
  const auto keys = T::terminfoKeys(load("pelorin-full"));
  // The checks below go by position, so the size must be right before an element is read; ASSERT
  // stops the test otherwise.
  ASSERT_EQ(keys.size(), 11u);
  EXPECT_EQ(keys[0], std::make_pair(Kiln::Text(U"\x1bOD"), K::simpleKey(K::LeftKey)));
  EXPECT_EQ(keys[4], std::make_pair(Kiln::Text(U"\x7f"), K::simpleKey(K::Backspace)));
  EXPECT_EQ(keys[10], std::make_pair(Kiln::Text(U"\x1bOM"), K::simpleChar(U'\n')));

  // A key whose capability is absent is left out rather than listed with an empty sequence, so 11
  // entries become 10 and the others keep their order.
  const auto fewer = T::terminfoKeys(load("pelorin-nokeypad"));
  ASSERT_EQ(fewer.size(), 10u);
  EXPECT_EQ(fewer[0].second, K::simpleKey(K::LeftKey)) << "table order";
  for (const auto &k : fewer)
    EXPECT_NE(k.second, K::simpleChar(U'\n'));

  // Columns come first, then rows.
  EXPECT_EQ(T::tinfoSize(load("pelorin-full")), std::make_pair(80, 24));
  // The library fills in a size the description lacks when it loads it
  // (24 rows), so the description always has one.
  EXPECT_EQ(T::tinfoSize(load("pelorin-nolines")), std::make_pair(80, 24));
}

TEST(TerminfoSetup, KeypadStrings) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const H::Handle out = H::fdToHandle(fds[1], H::IOMode::WriteMode, "out", true);
  T::maybeOutput(out, load("pelorin-full"), "smkx");
  // Adds nothing to the pipe: the expected bytes hold only the two strings of pelorin-full, one
  // from before this call and one from after it.
  T::maybeOutput(out, load("pelorin-nokeypad"), "smkx");
  T::maybeOutput(out, load("pelorin-full"), "rmkx");
  // Has to come before the read: bytes may still be in the handle's buffer, and reading an empty
  // pipe whose write end is open would wait forever.
  H::hClose(out);
  char buf[64];
  // One read is enough, as the two strings are 7 bytes each and the buffer holds 64.
  const ssize_t n = ::read(fds[0], buf, sizeof buf);
  ::close(fds[0]);
  // A failed read returns -1, which as a size would be enormous; clamped to 0 it gives an empty
  // string and a plain mismatch.
  EXPECT_EQ(std::string(buf, std::size_t(std::max<ssize_t>(n, 0))), "\x1b[?1h\x1b=\x1b[?1l\x1b>");
}

} // namespace

} // namespace BackendTerminfoTest
