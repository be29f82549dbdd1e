// A region crosses a pipe to another process, which imports it at its own
// addresses and describes what it reads.
#include "Describe.hpp"
#include "Export.hpp"

#include <Kiln/Compact.hpp>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

// POSIX leaves this declaration to the program. It stands outside the namespaces so that it names
// the global variable.
extern char **environ;

namespace PipeTest {

namespace {

using namespace Kiln::Compact;

// Appends the eight bytes in the machine's own order, which suits a reader on the same machine.
void appendWord(std::string &out, std::uint64_t w) {
  out.append(reinterpret_cast<const char *>(&w), sizeof w);
}

// Runs the child with input on its standard input; gives its standard output.
std::string runChild(const std::string &input) {
  int in[2];
  int out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0)
    throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // Closed in the child after the duplication. If the child kept in[1], its own standard input
  // would never reach its end.
  for (const int fd : {in[0], in[1], out[0], out[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  // posix_spawn wants pointers to non-const characters in argv, so the literal is copied into an
  // array.
  char path[] = KILNPACK_IMPORT_CHILD;
  char *argv[] = {path, nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0)
    throw std::runtime_error("posix_spawn");
  for (std::size_t done = 0; done < input.size();) {
    // A pipe may accept fewer bytes than offered, so the loop goes on from what was written.
    const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
    if (n <= 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  ::close(in[1]);
  std::string output;
  char buffer[4096];
  // Reading ends when the last write end closes, which is why the parent gave up out[1] above.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return output;
}

// Sends the block count, then each block's size and bytes, then the root address, with numbers as
// 8-byte words. Blocks of 512 and 40 bytes take 8 + 8 + 512 + 8 + 40 + 8 = 584 bytes. The root is
// an address in this process, which the importer has to translate.
std::string send(const Fixtures::Exported<Fixtures::Payload> &e) {
  std::string input;
  appendWord(input, e.bytes.size());
  for (const std::string &b : e.bytes) {
    appendWord(input, b.size());
    input += b;
  }
  appendWord(input, reinterpret_cast<std::uintptr_t>(e.description.serializedCompactRoot));
  return runChild(input);
}

TEST(Pipe, RegionsCrossToAnotherProcess) {
  struct Case {
    std::int64_t blockSize;
    bool share;
  };
  for (const Case c : {Case{31268, true}, Case{31268, false}, Case{256, true}}) {
    const auto region = compactSized(c.blockSize, c.share, Fixtures::payload());
    const auto e = Fixtures::exportRegion(region);
    // Only the 256 case may split the payload, so both single-block and many-block input cross the
    // pipe.
    EXPECT_EQ(e.bytes.size() > 1, c.blockSize == 256);
    EXPECT_EQ(send(e), Fixtures::describe(*getCompact(region)) + "\n") << c.blockSize;
  }
}

TEST(Pipe, TheOtherProcessRefusesDamagedBytes) {
  auto e = Fixtures::exportRegion(compact(Fixtures::payload()));
  e.bytes[0][40] = static_cast<char>(e.bytes[0][40] ^ 0x10); // the first object's word counts
  // Refusal is an ordinary answer: runChild still expects exit status 0.
  EXPECT_EQ(send(e), "absent\n");
}

} // namespace

} // namespace PipeTest
