// A fixture for tests that run shell scripts in a tmux session, once per
// terminal type (the test's parameter), in a directory of the test's own
// that is also HOME.
#pragma once

#include "TempTree.hpp"
#include "TmuxSession.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/types.h>

namespace TmuxTest {

class ShellInTmux : public testing::TestWithParam<const char *> {
protected:
  // Runs a shell script in a session, in the test's directory; the shell is
  // left waiting at the end so the screen stays. A quiet shell leaves its
  // own messages (such as "Terminated") out.
  TmuxSession start(const std::string &script, int width, int height, bool quiet = false) const {
    return TmuxSession({"/bin/sh", "-c",
                        std::string(quiet ? "exec 2>/dev/null; " : "") + "cd " +
                            quote(tree.root()) + " && " + script + "; exec cat >/dev/null"},
                       width, height,
                       {std::string("TERM=") + GetParam(), "TERMINFO", "HOME=" + tree.root()});
  }
  // cmd's status, then whether the script's terminal settings are the same
  // after it as before.
  static std::string settingsKept(const std::string &cmd) {
    return "stty -g > before; trap true INT; " + cmd +
           "; echo \"status $?\"; stty -g > after; cmp -s before after && echo same || echo "
           "differ";
  }
  // The process id a script wrote to the file "pid".
  pid_t pid() const {
    std::ifstream in(tree.path("pid"));
    pid_t p = 0;
    in >> p;
    return p;
  }
  TempTree::Tree tree;
};

} // namespace TmuxTest
