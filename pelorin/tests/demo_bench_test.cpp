// The demo's bench mode: it reads "~/.pelorin" as an ordinary run does, and
// writes each line in the file-system encoding, so a completed file name
// that is not valid UTF-8 comes back byte for byte.
#include "PtyHarness.hpp"
#include "TempTree.hpp"
#include "TmuxSession.hpp"

#include <gtest/gtest.h>

#include <string>

namespace DemoBenchTest {

namespace {

using TmuxTest::quote;

const std::string demo = PELORIN_DEMO;

TEST(DemoBench, ReadsThePreferencesFile) {
  TempTree::Tree tree;
  tree.write(".pelorin", "editMode: Vi\n");
  TmuxTest::TmuxSession tmux({"/bin/sh", "-c",
                              "cd " + quote(tree.root()) + " && " + quote(demo) +
                                  " --bench; echo \"status $?\"; exec cat >/dev/null"},
                             40, 8,
                             {"TERM=xterm", "TERMINFO", "HOME=" + tree.root(), "BENCH_HISTFILE"});
  tmux.expectScreen({">"});
  tmux.sendKeys({"hello world"});
  tmux.expectScreen({"> hello world"});
  // vi keys: command mode, to the start, delete a word.
  tmux.sendKeys({"Escape"});
  tmux.sendKeys({"0dw"});
  tmux.expectScreen({"> world"});
  tmux.sendKeys({"Enter"});
  tmux.expectScreen({"> world", "LINE:world", ">"});
  tmux.sendKeys({"C-d"});
  tmux.expectScreen({"> world", "LINE:world", ">", "status 0"});
}

TEST(DemoBench, AnUndecodableFileNameComesBackAsItsBytes) {
  TempTree::Tree tree;
  tree.write("bad\xffname", "");
  PtyHarness::Pty pty(
      {"/bin/sh", "-c", "cd " + quote(tree.root()) + " && exec " + quote(demo) + " --bench"},
      {.env = {"TERM=xterm", "HOME=" + tree.root(), "BENCH_HISTFILE", "LC_ALL=C.UTF-8"}});
  pty.expect("> ");
  pty.send("ba\t");
  pty.send("\r");
  pty.expect("LINE:bad\xffname \r\n");
  // The next request has the terminal once its prompt is drawn.
  pty.expect("> ");
  pty.send("\x04");
  EXPECT_EQ(pty.wait(), 0);
}

} // namespace

} // namespace DemoBenchTest
