// Runs a program on a real pseudo-terminal for end-to-end tests.
//
//   PtyHarness::Pty pty({program, args...}, {.rows = 24, .cols = 80,
//                                            .env = {"TERM=xterm"}});
//   pty.expect("ready\n");        // output up to and including the text
//   pty.send("ab\x1b[A");          // keys, as the terminal would send them
//   pty.resize(30, 100);           // TIOCSWINSZ: the program gets SIGWINCH
//   pty.hangUp();                  // close the master side
//   int status = pty.wait();       // exit status (128 + n for signal n)
//
// The program runs in a session of its own with the terminal as its
// controlling terminal and as its standard input, output and error. expect
// reads on from where the last expect stopped; it fails the test when the
// text has not come after a generous time, which only guards against a hung
// program and never decides a passing verdict.
//
// runWithoutTerminal runs a program in a new session with no controlling
// terminal, standard input from a pipe fed with the given bytes and output to
// a pipe, and gives its output and exit status.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace PtyHarness {

inline constexpr std::chrono::seconds safetyTimeout{60};

// The process's environment with the given NAME=value entries in place of
// those of the same names (an entry "NAME" alone removes NAME).
inline std::vector<std::string> environmentWith(const std::vector<std::string> &changes) {
  auto nameOf = [](const std::string &e) { return e.substr(0, e.find('=')); };
  std::vector<std::string> env;
  for (char **e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto &c : changes)
      replaced = replaced || nameOf(c) == nameOf(entry);
    if (!replaced)
      env.push_back(entry);
  }
  for (const auto &c : changes)
    if (c.find('=') != std::string::npos)
      env.push_back(c);
  return env;
}

// argv and envp arrays over strings that outlive the exec.
struct ExecArgs {
  std::vector<std::string> args, env;
  std::vector<char *> argv, envp;
  ExecArgs(std::vector<std::string> a, std::vector<std::string> e)
      : args(std::move(a)), env(std::move(e)) {
    for (auto &s : args)
      argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto &s : env)
      envp.push_back(s.data());
    envp.push_back(nullptr);
  }
};

inline int decodeStatus(int status) {
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return -1;
}

struct Options {
  unsigned short rows = 24;
  unsigned short cols = 80;
  std::vector<std::string> env; // NAME=value changes to the environment
  // When this process is root, the program runs as the user nobody, so that
  // permission bits apply to it.
  bool unprivileged = false;
};

class Pty {
public:
  Pty(std::vector<std::string> argv, Options options = {}) {
    ExecArgs exec(std::move(argv), environmentWith(options.env));
    winsize ws{};
    ws.ws_row = options.rows;
    ws.ws_col = options.cols;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) {
      ADD_FAILURE() << "forkpty: " << std::strerror(errno);
      return;
    }
    if (pid_ == 0) {
      constexpr uid_t nobody = 65534;
      if (options.unprivileged && ::geteuid() == 0 &&
          (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
        ::_exit(126);
      ::execve(exec.argv[0], exec.argv.data(), exec.envp.data());
      ::_exit(127);
    }
  }
  Pty(const Pty &) = delete;
  Pty &operator=(const Pty &) = delete;
  ~Pty() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (master_ >= 0)
      ::close(master_);
  }

  pid_t pid() const { return pid_; }
  int master() const { return master_; }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(master_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR)
        continue;
      ASSERT_GT(n, 0) << "write to the terminal: " << std::strerror(errno);
      bytes.remove_prefix(std::size_t(n));
    }
  }

  void resize(unsigned short rows, unsigned short cols) {
    winsize ws{};
    ws.ws_row = rows;
    ws.ws_col = cols;
    ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &ws), 0);
  }

  // The output from the end of the last match up to and including the next
  // occurrence of needle.
  std::string expect(std::string_view needle) {
    const auto deadline = std::chrono::steady_clock::now() + safetyTimeout;
    for (;;) {
      const std::size_t at = output_.find(needle, consumed_);
      if (at != std::string::npos) {
        std::string part = output_.substr(consumed_, at + needle.size() - consumed_);
        consumed_ = at + needle.size();
        return part;
      }
      if (std::chrono::steady_clock::now() > deadline || !readSome(200)) {
        ADD_FAILURE() << "the program did not write " << testing::PrintToString(std::string(needle))
                      << "; it wrote " << testing::PrintToString(output_.substr(consumed_));
        return {};
      }
    }
  }

  // Closes the terminal's master side: the program's terminal hangs up.
  void hangUp() {
    ::close(master_);
    master_ = -1;
  }

  // Everything the program has written so far (reading what is there now).
  const std::string &output() {
    while (readSome(0)) {
    }
    return output_;
  }

  // Waits for the program to end, reading its remaining output.
  int wait() {
    const auto deadline = std::chrono::steady_clock::now() + safetyTimeout;
    while (readSome(100) && std::chrono::steady_clock::now() < deadline) {
    }
    while (!childGone()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the program did not end";
        return -1;
      }
      readSome(100);
    }
    return decodeStatus(status_);
  }

private:
  // Reads what arrives within timeoutMs; false once the program has closed
  // the terminal (or ended) and nothing is left to read.
  bool readSome(int timeoutMs) {
    if (master_ < 0) {
      pollfd none{-1, 0, 0};
      ::poll(&none, 1, timeoutMs);
      return timeoutMs > 0 && !childGone();
    }
    pollfd p{master_, POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    if (r < 0)
      return errno == EINTR;
    if (r == 0)
      return timeoutMs > 0 && !childGone();
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0)
      return false; // EIO: no process has the terminal open any more
    output_.append(buf, std::size_t(n));
    return true;
  }
  bool childGone() {
    if (exited_)
      return true;
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
      // Read what it left behind.
      while (readSome(0)) {
      }
      return true;
    }
    return false;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::string output_;
  std::size_t consumed_ = 0;
};

struct Result {
  std::string output;
  int status = -1;
};

inline Result runWithoutTerminal(std::vector<std::string> argv, std::string_view input,
                                 const std::vector<std::string> &env = {}) {
  ExecArgs exec(std::move(argv), environmentWith(env));
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid(); // no controlling terminal
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
    ::execve(exec.argv[0], exec.argv.data(), exec.envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  // The input fits in the pipe; a program that does not read it still ends.
  (void)!::write(in[1], input.data(), input.size());
  ::close(in[1]);
  Result r;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    r.output.append(buf, std::size_t(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.status = decodeStatus(status);
  return r;
}

} // namespace PtyHarness
