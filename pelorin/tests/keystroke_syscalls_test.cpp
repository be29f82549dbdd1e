// What a typed key costs the demo in system calls, traced with strace at a
// real pseudo-terminal: one wait, one read, one look for more input and one
// write; no signal-mask change and no readiness test before a read.
#include "PtyHarness.hpp"
#include "TempTree.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace KeystrokeSyscallsTest {

namespace {

const std::string demo = PELORIN_DEMO;

std::optional<std::string> findStrace() {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && ::access((dir + "/strace").c_str(), X_OK) == 0)
      return dir + "/strace";
  return std::nullopt;
}

// The names of the system calls in a trace, from the line that reads the
// key `from` up to (without) the line that reads the key `to`.
std::vector<std::string> callsBetween(const std::string &trace, char from, char to) {
  const std::string start = std::string("read(0, \"") + from + "\"";
  const std::string stop = std::string("read(0, \"") + to + "\"";
  std::istringstream lines(trace);
  std::string line;
  std::vector<std::string> calls;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (line.starts_with(stop))
      break;
    inside = inside || line.starts_with(start);
    const std::size_t paren = line.find('(');
    if (inside && paren != std::string::npos && !line.starts_with("---"))
      calls.push_back(line.substr(0, paren));
  }
  return calls;
}

TEST(KeystrokeSyscalls, ATypedKeyCostsAWaitAReadALookAndAWrite) {
  const std::optional<std::string> strace = findStrace();
  if (!strace)
    GTEST_SKIP() << "strace is not installed (scripts/install-deps installs it)";
  TempTree::Tree tree;
  const std::string trace = tree.root() + "/trace";
  // The main thread alone: it waits for, reads and draws every key.
  PtyHarness::Pty pty({*strace, "-o", trace, demo, "--bench"},
                      {.env = {"TERM=xterm", "HOME=" + tree.root(), "BENCH_HISTFILE"}});
  pty.expect("> ");
  // Each key is typed once the previous one is drawn, so each is read and
  // drawn on its own.
  for (const char c : std::string("abcdefghij")) {
    pty.send(std::string(1, c));
    pty.expect(std::string(1, c));
  }
  pty.send("\r");
  pty.expect("LINE:abcdefghij");
  pty.expect("> ");
  pty.send("\x04");
  ASSERT_EQ(pty.wait(), 0);

  std::ifstream in(trace);
  std::stringstream text;
  text << in.rdbuf();
  // Six keys, c to h: from the read of c up to the read of i.
  const std::vector<std::string> calls = callsBetween(text.str(), 'c', 'i');
  std::map<std::string, int> count;
  for (const std::string &call : calls)
    // The allocator may map memory now and then; that is not the key's cost.
    if (call != "mmap" && call != "munmap" && call != "brk" && call != "madvise" &&
        call != "mprotect")
      ++count[call];
  EXPECT_EQ(count["read"], 6);
  EXPECT_EQ(count["write"], 6);
  EXPECT_EQ(count["ppoll"], 6); // the wait for the next key
  EXPECT_LE(count["poll"], 6);  // more input waiting after a read?
  EXPECT_EQ(count["rt_sigprocmask"], 0);
  int all = 0;
  for (const auto &[name, n] : count)
    all += n;
  EXPECT_LE(all, 4 * 6) << text.str();
}

} // namespace

} // namespace KeystrokeSyscallsTest
