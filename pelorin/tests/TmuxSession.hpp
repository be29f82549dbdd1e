// Runs a program in a detached tmux session of its own (a private server
// socket), sends it keys and reads the screen back with capture-pane.
//
//   TmuxSession tmux({program}, 20, 6, {"TERM=vt100", "TERMINFO"});
//                                    // NAME=value sets, NAME alone removes
//   tmux.sendKeys({"hello", "Left", "C-a"});   // tmux key names
//   tmux.expectScreen({"> hello"});            // the top rows, right-trimmed
//   tmux.expectScreen({"> hello"}, {{7, 0}});  // and the cursor (column, row)
//   tmux.resize(30, 6);
//
// expectScreen polls the screen (and the cursor) until it shows the rows; it
// fails the test when they have not appeared after a generous time, which
// only guards against a hung program.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace TmuxTest {

inline std::string quote(const std::string &s) {
  std::string q = "'";
  for (char c : s)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string run(const std::string &cmd) {
  std::string out;
  if (FILE *p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
      out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

class TmuxSession {
public:
  TmuxSession(const std::vector<std::string> &argv, int width, int height,
              const std::vector<std::string> &env) {
    static int counter = 0;
    socket_ = "pelorin-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    // NAME=value sets a variable, NAME alone removes it (env takes the
    // removals first).
    std::string command = "env";
    for (const auto &e : env)
      if (e.find('=') == std::string::npos)
        command += " -u " + quote(e);
    for (const auto &e : env)
      if (e.find('=') != std::string::npos)
        command += " " + quote(e);
    for (const auto &a : argv)
      command += " " + quote(a);
    tmux("new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) + " " +
         quote(command));
  }
  TmuxSession(const TmuxSession &) = delete;
  TmuxSession &operator=(const TmuxSession &) = delete;
  ~TmuxSession() { tmux("kill-server"); }

  std::string tmux(const std::string &args) const {
    return run("tmux -L " + socket_ + " -f /dev/null " + args + " 2>&1");
  }

  void sendKeys(const std::vector<std::string> &keys) const {
    std::string args = "send-keys -t 0";
    for (const auto &k : keys)
      args += " " + quote(k);
    tmux(args);
  }

  void resize(int width, int height) const {
    tmux("resize-window -t 0 -x " + std::to_string(width) + " -y " + std::to_string(height));
  }

  // The screen's rows, trailing blanks removed.
  std::vector<std::string> screen() const {
    std::vector<std::string> rows;
    std::string text = tmux("capture-pane -p -t 0");
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos)
        end = text.size();
      std::string row = text.substr(start, end - start);
      while (!row.empty() && row.back() == ' ')
        row.pop_back();
      rows.push_back(row);
      start = end + 1;
    }
    return rows;
  }

  // The cursor's column and row.
  std::pair<int, int> cursor() const {
    int x = -1, y = -1;
    std::sscanf(tmux("display-message -p -t 0 '#{cursor_x} #{cursor_y}'").c_str(), "%d %d", &x, &y);
    return {x, y};
  }

  // Waits until the top rows of the screen are `rows` and the rest is blank,
  // and the cursor is at `at` (column, row) when given.
  void expectScreen(const std::vector<std::string> &rows,
                    std::optional<std::pair<int, int>> at = std::nullopt) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<std::string> shown;
    std::pair<int, int> where;
    for (;;) {
      shown = screen();
      where = at ? cursor() : std::pair<int, int>{};
      if (matches(shown, rows) && (!at || (where == *at && screen() == shown)))
        return;
      if (std::chrono::steady_clock::now() > deadline || gone(shown))
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the screen shows " << testing::PrintToString(shown) << ", not "
                  << testing::PrintToString(rows)
                  << (at ? ", the cursor at " + testing::PrintToString(where) + ", not " +
                               testing::PrintToString(*at)
                         : "");
  }

private:
  // The session has ended (the program is no longer running).
  static bool gone(const std::vector<std::string> &shown) {
    return !shown.empty() &&
           (shown[0].rfind("no server running", 0) == 0 || shown[0].rfind("can't find", 0) == 0);
  }

  static bool matches(const std::vector<std::string> &shown, const std::vector<std::string> &rows) {
    for (std::size_t i = 0; i < std::max(shown.size(), rows.size()); ++i) {
      const std::string s = i < shown.size() ? shown[i] : "";
      const std::string r = i < rows.size() ? rows[i] : "";
      if (s != r)
        return false;
    }
    return true;
  }

  std::string socket_;
};

} // namespace TmuxTest
