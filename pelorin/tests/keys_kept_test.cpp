// Keystrokes that used to be lost, at a pseudo-terminal and in tmux: Escape
// and the keys after it in one block in vi insert mode, ctrl-m from a
// terminal with ICRNL off, and the other forms of Home, End and Delete.
#include "PtyHarness.hpp"
#include "TempTree.hpp"
#include "TmuxSession.hpp"

#include <System/Console/Pelorin/Backend/Posix.hpp>
#include <System/Console/Pelorin/Key.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <gtest/gtest.h>

#include <string>

namespace KeysKeptTest {

namespace {

namespace K = System::Console::Pelorin::Key;
namespace P = System::Console::Pelorin::Backend::Posix;
namespace T = System::Console::Pelorin::Term;
using TmuxTest::quote;

// ---------------------------------------------------------------------------
// vi insert mode: a meta key it does not bind is Escape and the key

TEST(ViInsertMode, EscapeAndCommandKeysInOneBlock) {
  PtyHarness::Pty pty({PELORIN_VI_EDITOR}, {.env = {"TERM=xterm"}});
  pty.expect("> ");
  // One write, as fast typing over ssh, a paste or tmux delivers it: ESC 0
  // decodes as meta-0, which insert mode does not bind.
  pty.send("hello world\x1b"
           "0dw");
  pty.expect("world");
  pty.send("\r");
  pty.expect("got: world\r\n");
  pty.expect("> "); // the next request has the terminal
  // A meta key that command mode does not bind either rings the bell; the
  // line stays.
  pty.send("abc\x1bz");
  pty.expect("\a");
  pty.send("\r");
  pty.expect("got: abc\r\n");
}

// ---------------------------------------------------------------------------
// The other forms of Home, End and Delete

std::string eventLine(std::vector<K::Key> keys) {
  return "event: " + Kiln::show(T::Event{T::KeyInput{std::move(keys)}});
}

TEST(KeySequences, TheOtherFormsOfHomeEndAndDelete) {
  // The probe's back end has no terminal description: the built-in table.
  PtyHarness::Pty pty({PELORIN_BACKEND_PROBE, "events"});
  pty.expect("reading keys");
  const std::pair<const char *, K::BaseKey> rows[] = {
      {"\x1b[1~", K::Home}, {"\x1b[7~", K::Home}, {"\x1b[H", K::Home},    {"\x1b[4~", K::End},
      {"\x1b[8~", K::End},  {"\x1b[F", K::End},   {"\x1b[3~", K::Delete},
  };
  for (const auto &[seq, key] : rows) {
    SCOPED_TRACE(seq + 1);
    pty.send(std::string(seq) + "a");
    pty.expect(eventLine({K::simpleKey(key), K::simpleChar(U'a')}));
  }
  pty.send("q");
  pty.expect("done");
  EXPECT_EQ(pty.wait(), 0);
}

TEST(KeySequences, TheOtherFormsGiveWayToTheDatabase) {
  const P::KeySequences clashing = {
      {U"\x1b[1~x", K::simpleKey(K::PageUp)}, // longer than ESC[1~
      {U"\x1b[7", K::simpleKey(K::PageDown)}, // the start of ESC[7~
      {U"\x1b[3~", K::simpleKey(K::Home)},    // the same: the database's meaning
  };
  const P::KeySequences kept = P::builtinsBeside(clashing);
  const auto has = [&](const Kiln::Text &seq) {
    for (const auto &[s, k] : kept)
      if (s == seq)
        return true;
    return false;
  };
  EXPECT_FALSE(has(U"\x1b[1~"));
  EXPECT_FALSE(has(U"\x1b[7~"));
  EXPECT_TRUE(has(U"\x1b[3~"));
  EXPECT_TRUE(has(U"\x1b[4~"));
  EXPECT_TRUE(has(U"\x1b[A"));
  EXPECT_EQ(P::builtinsBeside({}), P::builtinKeySequences());
  // In the table the database's meaning wins where both have a sequence.
  const P::KeyTree table = P::keyTreeOf({&kept, &clashing});
  EXPECT_EQ(
      P::lexKeys(table, U"\x1b[1~x\x1b[3~\x1b[4~"),
      (std::vector<K::Key>{K::simpleKey(K::PageUp), K::simpleKey(K::Home), K::simpleKey(K::End)}));
}

// ---------------------------------------------------------------------------
// In tmux: Home and End as tmux sends them, ctrl-m as Return

class KeysInTmux : public testing::TestWithParam<const char *> {
protected:
  TmuxTest::TmuxSession start(const std::string &script, int width = 40, int height = 10) const {
    return TmuxTest::TmuxSession(
        {"/bin/sh", "-c", "cd " + quote(tree.root()) + " && " + script + "; exec cat >/dev/null"},
        width, height, {std::string("TERM=") + GetParam(), "TERMINFO", "HOME=" + tree.root()});
  }
  // cmd with the terminal's ICRNL off (Enter arrives as ctrl-m); then
  // whether the settings are back as they were.
  static std::string withoutIcrnl(const std::string &cmd) {
    return "stty -icrnl && stty -g > before; " + cmd +
           "; stty -g > after; cmp -s before after && echo same || echo differ";
  }
  TempTree::Tree tree;
};

TEST_P(KeysInTmux, HomeAndEnd) {
  auto tmux = start(quote(PELORIN_FRONTEND_PROBE) + " interrupt outside");
  tmux.expectScreen({">"});
  tmux.sendKeys({"abc", "Home", "x", "End", "y", "Left", "Left", "DC", "Enter"});
  tmux.expectScreen({"> xaby", "got: xaby", ">"});
}

TEST_P(KeysInTmux, CtrlMIsReturnInEmacsKeysAndPasswords) {
  auto tmux = start(withoutIcrnl(quote(PELORIN_FRONTEND_PROBE) + " requests line " + quote("> ") +
                                 " masked " + quote("P: ")));
  tmux.expectScreen({">"});
  tmux.sendKeys({"abc", "Enter"});
  tmux.expectScreen({"> abc", "=> Just \"abc\"", "P:"});
  tmux.sendKeys({"xy", "Enter"});
  tmux.expectScreen({"> abc", "=> Just \"abc\"", "P: **", "=> Just \"xy\"", "same"});
}

TEST_P(KeysInTmux, CtrlMIsReturnInViModes) {
  auto tmux = start(withoutIcrnl(quote(PELORIN_VI_EDITOR)));
  tmux.expectScreen({">"});
  tmux.sendKeys({"abc", "Enter"});
  tmux.expectScreen({"> abc", "got: abc", ">"});
  tmux.sendKeys({"def", "Escape"});
  tmux.sendKeys({"Enter"});
  tmux.expectScreen({"> abc", "got: abc", "> def", "got: def", ">"});
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeysInTmux, testing::Values("xterm-256color", "vt100"),
                         [](const auto &p) {
                           std::string name = p.param;
                           std::erase(name, '-');
                           return name;
                         });

} // namespace

} // namespace KeysKeptTest
