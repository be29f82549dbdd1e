// The file-style back end and the interrupt wrapper.
#include "BackendHelpers.hpp"

#include <System/Console/Pelorin/Backend/Posix.hpp>

#include <Kiln/MVar.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <pty.h>

namespace BackendFileTest {

namespace P = System::Console::Pelorin::Backend::Posix;
namespace H = System::Console::Pelorin::Backend::Handle;
namespace Enc = System::Console::Pelorin::Backend::Posix::Encoder;
namespace T = System::Console::Pelorin::Term;
using BackendHelpers::Pipe;

namespace {

// std::get throws if the RunTerm holds terminal operations instead, so a wrong style fails the
// test at once. The reference points into rt and is valid only as long as rt lives.
const T::FileOps &fileOps(const T::RunTerm &rt) {
  return std::get<T::FileOps>(rt.termOps);
}

TEST(FileBackEnd, LinesAndCharacters) {
  Pipe p;
  const H::Handle in = H::fdToHandle(p.r, H::IOMode::ReadMode, "in", false);
  const T::RunTerm rt = P::fileRunTerm(in);
  EXPECT_FALSE(T::isTerminalStyle(rt));
  const T::FileOps &ops = fileOps(rt);
  p.write("first\na\nbc\nlast");
  // With the write end closed before reading, the reads past "last" find the end of input instead
  // of waiting for more.
  p.closeWrite();
  T::runWrapped(ops.wrapFileInput, [&] {
    EXPECT_EQ(ops.getLocaleLine(), std::optional<Kiln::Text>(U"first"));
    EXPECT_EQ(ops.getLocaleChar(), std::optional<char32_t>(U'a'));
    ops.maybeReadNewline(); // the line feed after it
    EXPECT_EQ(ops.getLocaleChar(), std::optional<char32_t>(U'b'));
    ops.maybeReadNewline(); // "c" is not a line feed: nothing
    EXPECT_EQ(ops.getLocaleChar(), std::optional<char32_t>(U'c'));
    // This takes the line feed after "c". Without it the next line read would return an empty line
    // and not "last".
    ops.maybeReadNewline();
    EXPECT_EQ(ops.getLocaleLine(), std::optional<Kiln::Text>(U"last"));
    EXPECT_EQ(ops.getLocaleLine(), std::nullopt);
    EXPECT_EQ(ops.getLocaleChar(), std::nullopt);
    ops.maybeReadNewline(); // at the end of input: nothing
  });
  rt.closeTerm();
  EXPECT_FALSE(H::hIsClosed(in)) << "the caller's handle stays open";
  EXPECT_FALSE(H::hIsClosed(H::stdoutHandle()));
}

TEST(FileBackEnd, FileInputIsDecodedLossilyOnlyWhileWrapped) {
  Pipe p;
  const H::Handle in = H::fdToHandle(p.r, H::IOMode::ReadMode, "in", false);
  // Binary mode leaves the handle with no encoding, so both the change inside the wrapper and the
  // return afterwards can be seen.
  H::hSetBinaryMode(in, true);
  const T::RunTerm rt = P::fileRunTerm(in);
  std::string inside;
  T::runWrapped(fileOps(rt).wrapFileInput,
                [&] { inside = H::hGetEncoding(in).value().textEncodingName; });
  EXPECT_EQ(inside, Enc::pelorinEncoding().textEncodingName);
  EXPECT_FALSE(H::hGetEncoding(in).has_value());
}

TEST(FileBackEnd, OutputAndEcho) {
  int master = -1, slave = -1;
  // Echo is a setting of terminals, which a pipe doesn't have, so the input is the slave side of a
  // pseudo-terminal. The output can stay a pipe, where the written bytes are easy to read back.
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const H::Handle in = H::fdToHandle(slave, H::IOMode::ReadMode, "pty", false);
  Pipe out;
  bool closed = false;
  const H::Handle outHandle = H::fdToHandle(out.w, H::IOMode::WriteMode, "out", false);
  // The third member of Handles is the closing action. The test sets a flag in it to learn that
  // closeTerm runs it.
  const T::RunTerm rt = P::posixFileRunTerm(
      P::Handles{Enc::externalHandle(in), Enc::externalHandle(outHandle), [&] { closed = true; }});
  rt.putStrOut(U"prompt> ");
  EXPECT_EQ(out.readAvailable(), "prompt> ") << "written at once, no line feed added";

  EXPECT_TRUE(H::hGetEcho(in));
  bool echoInside = true;
  T::runWrapped(fileOps(rt).withoutInputEcho, [&] { echoInside = H::hGetEcho(in); });
  EXPECT_FALSE(echoInside);
  EXPECT_TRUE(H::hGetEcho(in));
  EXPECT_THROW(T::runWrapped(fileOps(rt).withoutInputEcho, [&] { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_TRUE(H::hGetEcho(in)) << "echo is back after a throw";

  rt.closeTerm();
  EXPECT_TRUE(closed);
  ::close(master);
  ::close(slave);
}

struct sigaction sigintDisposition() {
  // With a null new action, sigaction only reports the current one and changes nothing.
  struct sigaction a {};
  ::sigaction(SIGINT, nullptr, &a);
  a.sa_flags &= ~0x04000000; // the C library's restorer flag, set on every install
  return a;
}

TEST(InterruptKey, OneInterruptPerSignalInsideTheWrapper) {
  const struct sigaction before = sigintDisposition();
  int interrupts = 0;
  // Nobody fills this MVar, so a take from it can end only by an exception.
  const auto never = Kiln::newEmptyMVar<int>();
  P::withSigIntHandler([&] {
    for (int press = 0; press < 2; ++press) {
      // The try block is inside the loop, so the second signal shows that the handler goes on
      // working after its first Interrupt. The kill is inside the try too, because the Interrupt
      // may arrive before the wait begins.
      try {
        ::kill(::getpid(), SIGINT);
        Kiln::takeMVar(never); // a wait, where the Interrupt arrives
      } catch (const T::Interrupt &) {
        ++interrupts;
      }
    }
  });
  EXPECT_EQ(interrupts, 2);
  // Both handler and flags are compared, since a wrapper could put the function back and still
  // leave other flags set.
  const struct sigaction after = sigintDisposition();
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  EXPECT_EQ(after.sa_flags, before.sa_flags);

  // The previous handler is back also when the body ends by the Interrupt.
  EXPECT_THROW(P::withSigIntHandler([&] {
                 ::kill(::getpid(), SIGINT);
                 Kiln::takeMVar(never);
               }),
               T::Interrupt);
  EXPECT_EQ(sigintDisposition().sa_handler, before.sa_handler);
}

} // namespace

} // namespace BackendFileTest
