// Handles on a real pseudo-terminal: buffering and echo switch only the
// terminal's canonical-input and echo settings, and put them back exactly.
#include <System/Console/Pelorin/Backend/Handle.hpp>
#include <System/Console/Pelorin/Backend/Posix.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/MVar.hpp>
#include <Kiln/Thread.hpp>

#include <KilnTest/WaitBlocked.hpp>

#include "OpenPty.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace BackendTtyTest {

namespace H = System::Console::Pelorin::Backend::Handle;
namespace P = System::Console::Pelorin::Backend::Posix;

namespace {

using PtyPair::OpenPty;

bool sameSettings(const termios &a, const termios &b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(TerminalHandles, BufferingAndEchoTouchOnlyTheirSettings) {
  OpenPty pty;
  termios start = pty.attributes();
  start.c_cc[VMIN] = 4; // values the handle must put back, not reset
  start.c_cc[VTIME] = 2;
  ASSERT_EQ(::tcsetattr(pty.slave, TCSANOW, &start), 0);
  start = pty.attributes();

  const H::Handle in = H::fdToHandle(pty.slave, H::IOMode::ReadMode, "pty", false);
  EXPECT_TRUE(H::hIsTerminalDevice(in));
  EXPECT_EQ(H::hGetBuffering(in), H::BufferMode::LineBuffering);
  EXPECT_TRUE(H::hGetEcho(in));

  H::hSetBuffering(in, H::BufferMode::NoBuffering);
  H::hSetEcho(in, false);
  const termios raw = pty.attributes();
  EXPECT_EQ(raw.c_lflag & ICANON, 0u);
  EXPECT_EQ(raw.c_lflag & ECHO, 0u);
  EXPECT_NE(raw.c_lflag & ISIG, 0u) << "the signal keys stay active";
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  EXPECT_EQ(raw.c_iflag, start.c_iflag);
  EXPECT_EQ(raw.c_oflag, start.c_oflag);
  EXPECT_FALSE(H::hGetEcho(in));

  // Each key arrives as it is typed, without a line feed.
  ASSERT_EQ(::write(pty.master, "ab", 2), 2);
  EXPECT_EQ(H::hGetChar(in), U'a');
  EXPECT_TRUE(H::hReady(in));
  EXPECT_EQ(H::hGetChar(in), U'b');
  EXPECT_FALSE(H::hReady(in));

  H::hSetEcho(in, true);
  H::hSetBuffering(in, H::BufferMode::LineBuffering);
  EXPECT_TRUE(sameSettings(pty.attributes(), start));

  // A handle made on a terminal already in non-canonical mode starts
  // unbuffered.
  H::hSetBuffering(in, H::BufferMode::NoBuffering);
  const H::Handle again = H::fdToHandle(pty.slave, H::IOMode::ReadMode, "pty", false);
  EXPECT_TRUE(H::hIsUnbuffered(again));
  H::hSetBuffering(in, H::BufferMode::LineBuffering);
}

TEST(TerminalHandles, HandlesThatAreNotTerminals) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const H::Handle in = H::fdToHandle(fds[0], H::IOMode::ReadMode, "pipe", true);
  EXPECT_FALSE(H::hIsTerminalDevice(in));
  EXPECT_FALSE(H::hGetEcho(in));
  H::hSetEcho(in, true); // ignored
  EXPECT_FALSE(H::hGetEcho(in));
  H::hSetBuffering(in, H::BufferMode::NoBuffering);
  EXPECT_EQ(P::unsafeHandleToFD(in), fds[0]);
  H::hClose(in);
  ::close(fds[1]);
  EXPECT_THROW(P::unsafeHandleToFD(in), Kiln::IOError);
}

// A terminal that takes no more output (nobody reads it, as when it is
// stopped with ctrl-S) must not keep a kill from the thread writing to it.
TEST(TerminalHandles, AKillReachesAThreadBlockedWritingToTheTerminal) {
  OpenPty pty;
  const H::Handle out = H::fdToHandle(pty.slave, H::IOMode::WriteMode, "pty", false);
  auto outcome = Kiln::newEmptyMVar<std::string>();
  auto started = Kiln::newEmptyMVar<Kiln::ThreadId>();
  KilnTest::forkAndWaitUntilBlocked([=] {
    Kiln::putMVar(started, Kiln::myThreadId());
    try {
      const Kiln::Text block(4096, U'x');
      for (;;) // until the terminal's buffer is full and the write waits
        H::hPutStr(out, block), H::hFlush(out);
    } catch (const Kiln::ThreadKilled &) {
      Kiln::putMVar(outcome, std::string("killed"));
    }
  });
  Kiln::killThread(Kiln::takeMVar(started));
  EXPECT_EQ(Kiln::takeMVar(outcome), "killed");
}

// A device that is not a file descriptor.
class NullDevice final : public H::Device {
public:
  std::size_t read(std::uint8_t *, std::size_t, const char *) override { return 0; }
  bool ready(const char *) override { return true; }
  std::size_t write(const std::uint8_t *, std::size_t n, const char *) override { return n; }
  void close() override {}
};

TEST(TerminalHandles, UnsafeHandleToFDOfANonDescriptor) {
  const H::Handle h = H::mkHandle(std::make_shared<NullDevice>(), H::IOMode::ReadWriteMode, "null");
  try {
    P::unsafeHandleToFD(h);
    FAIL() << "no error";
  } catch (const Kiln::IOError &e) {
    EXPECT_EQ(e.kind, Kiln::IOErrorType::IllegalOperation);
    EXPECT_EQ(e.location, "unsafeHandleToFd");
    EXPECT_EQ(e.description, "handle is not a file descriptor");
    EXPECT_FALSE(e.errnum.has_value());
    EXPECT_FALSE(e.filename.has_value());
  }
  EXPECT_TRUE(H::hIsEOF(h));
}

} // namespace

} // namespace BackendTtyTest
