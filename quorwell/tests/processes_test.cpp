// Semaphores shared by separate processes. The other processes run the
// helper program semaphore_child, started with posix_spawn.
#include "Support.hpp"

#include <System/Semaphore.hpp>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace ProcessesTest {

namespace {

namespace S = System::Semaphore;
using QuorwellTest::ioErrno;
using QuorwellTest::RunNames;

// Starts the helper program with the arguments; its standard output goes
// to outFd when one is given.
pid_t spawnChild(const std::vector<std::string> &args, int outFd = -1) {
  std::vector<char *> argv;
  std::string program = QUORWELL_TEST_CHILD;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string &a : copies)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  pid_t pid = -1;
  const int err = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(err, 0) << "posix_spawn: " << err;
  return err == 0 ? pid : -1;
}

// The wait status of the child, once it has ended.
int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) == -1)
    if (errno != EINTR) {
      ADD_FAILURE() << "waitpid: " << errno;
      return -1;
    }
  return status;
}

// 8 processes take turns 100,000 times each to add one to a counter in
// shared memory, guarded by one semaphore: no increment is lost, and the
// semaphore ends with the value it started with.
TEST(Processes, TurnsGuardedByOneSemaphore) {
  constexpr int processes = 8;
  constexpr long turns = 100000;
  RunNames names;
  const std::string name = names.make("turns");
  const S::Semaphore s = S::createSemaphore(name, 1);

  // Shared memory without a name, handed to the children as an open
  // descriptor.
  const int fd = ::memfd_create("quorwell-counter", 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, sizeof(std::int64_t)), 0);
  void *shared = ::mmap(nullptr, sizeof(std::int64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto *counter = static_cast<volatile std::int64_t *>(shared);

  std::vector<pid_t> children;
  for (int i = 0; i < processes; ++i)
    children.push_back(spawnChild({"count", name, std::to_string(fd), std::to_string(turns)}));
  ::close(fd);
  for (const pid_t pid : children) {
    ASSERT_GT(pid, 0);
    const int status = waitFor(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  EXPECT_EQ(*counter, processes * turns);
  EXPECT_EQ(S::getSemaphoreValue(s), 1);
  ::munmap(shared, sizeof(std::int64_t));
  S::destroySemaphore(s);
}

// 64 processes started together each create a semaphore under a fresh name
// with the same prefix: every one succeeds, under a name of its own. (New
// processes have used no system time, so a seed of that time alone has them
// all try the same 33 names.)
TEST(Processes, FreshNamesOfProcessesStartedTogether) {
  constexpr int processes = 64;
  RunNames names;
  const std::string prefix = names.make("fresh");
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < processes; ++i)
    children.push_back(spawnChild({"fresh", prefix}, out[1]));
  ::close(out[1]);
  // Each child writes its name in one write, shorter than the pipe's
  // atomic limit, so that the lines do not mix.
  std::string lines;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR)
      continue;
    ASSERT_GT(n, 0) << "read: " << errno;
    lines.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  std::set<std::string> created;
  for (std::size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos;
       start = end + 1)
    created.insert(lines.substr(start, end - start));
  for (const std::string &name : created)
    names.remember(name);
  int failed = 0;
  for (const pid_t pid : children) {
    ASSERT_GT(pid, 0);
    const int status = waitFor(pid);
    failed += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
  }
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(created.size(), std::size_t{processes});
  for (const std::string &name : created)
    EXPECT_EQ(name.rfind(prefix + "_", 0), 0u) << name;
}

// A process killed while it holds a token does not give it back, and the
// name stays in the system until destroySemaphore.
TEST(Processes, KilledHolderKeepsItsToken) {
  RunNames names;
  const std::string name = names.make("holder");
  const S::Semaphore s = S::createSemaphore(name, 2);

  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = spawnChild({"hold", name}, out[1]);
  ::close(out[1]);
  ASSERT_GT(pid, 0);
  char held[5] = {};
  const ssize_t n = ::read(out[0], held, sizeof held);
  ::close(out[0]);
  EXPECT_EQ(std::string(held, n > 0 ? static_cast<std::size_t>(n) : 0), "held\n");
  EXPECT_EQ(S::getSemaphoreValue(s), 1);

  ::kill(pid, SIGKILL);
  const int status = waitFor(pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  EXPECT_EQ(S::getSemaphoreValue(s), 1);
  EXPECT_EQ(S::getSemaphoreValue(S::openSemaphore(name)), 1);

  S::destroySemaphore(s);
  EXPECT_EQ(ioErrno([&] { S::openSemaphore(name); }), ENOENT);
}

} // namespace

} // namespace ProcessesTest
