// What a key does at a handle in one turn: blocks of characters taken in
// one (the first waited for, then every character that comes without
// waiting, as hGetChar and hReady would take them one at a time), and a
// redraw's output put and flushed in one.
#include <System/Console/Pelorin/Backend/Handle.hpp>
#include <System/Console/Pelorin/Backend/Posix.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/MVar.hpp>
#include <Kiln/Thread.hpp>

#include <KilnTest/WaitBlocked.hpp>

#include "BackendHelpers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace BackendHandleBatchTest {

namespace H = System::Console::Pelorin::Backend::Handle;
namespace P = System::Console::Pelorin::Backend::Posix;
using BackendHelpers::lossyUtf8;
using BackendHelpers::Pipe;

namespace {

// Each step writes its bytes to the pipe (when any) and takes the next block.
struct Step {
  std::string written;
  Kiln::Text block;
};

struct Case {
  const char *name;
  bool binary;
  std::vector<Step> steps;
};

Kiln::Text repeated(char32_t c, std::size_t n) {
  return Kiln::Text(n, c);
}

TEST(CharBlocks, EachBlockIsWhatCameWithoutWaiting) {
  const std::string many(10'000, 'x'); // more than one read of the device
  const std::vector<Case> cases = {
      {"one key", false, {{"a", U"a"}}},
      {"keys typed together", false, {{"abc", U"abc"}, {"d", U"d"}}},
      {"a character of several bytes", false, {{"\xC3\xA9z", U"\u00E9z"}}},
      {"half a character waits for its rest", false, {{"a\xC3", U"a"}, {"\xA9", U"\u00E9"}}},
      {"an invalid byte", false, {{"a\xFF\x62", U"a\uFFFDb"}}},
      {"binary mode: a byte a character", true, {{"\xC3\xA9", U"\u00C3\u00A9"}}},
      {"a paste larger than a read", false, {{many, repeated(U'x', many.size())}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Pipe p;
    const H::Handle h = H::fdToHandle(p.r, H::IOMode::ReadMode, "pipe", false);
    if (c.binary)
      H::hSetBinaryMode(h, true);
    else
      H::hSetEncoding(h, lossyUtf8());
    for (const Step &s : c.steps) {
      p.write(s.written);
      EXPECT_EQ(P::getNextBlockOfChars(h), s.block);
    }
    EXPECT_FALSE(H::hReady(h)) << "nothing is left behind";
  }
}

// The end of input after some characters ends their block; the next read
// meets it and reports it. getBlockOfChars goes on from characters taken
// before, the same way.
TEST(CharBlocks, TheEndOfInputEndsABlockAndTheNextReadReportsIt) {
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "after a character taken" : "in one block");
    Pipe p;
    const H::Handle h = H::fdToHandle(p.r, H::IOMode::ReadMode, "pipe", false);
    H::hSetEncoding(h, lossyUtf8());
    p.write("ab\xC3");
    p.closeWrite();
    if (taken)
      EXPECT_EQ(P::getBlockOfChars(h, Kiln::Text(1, H::hGetChar(h))), U"ab\uFFFD");
    else
      EXPECT_EQ(P::getNextBlockOfChars(h), U"ab\uFFFD");
    try {
      P::getNextBlockOfChars(h);
      FAIL() << "no end of file";
    } catch (const Kiln::IOError &e) {
      EXPECT_TRUE(Kiln::isEOFError(e));
    }
  }
}

// What is already buffered is a block without a wait on the device: the
// characters a line read left behind come first, then what the device holds.
TEST(CharBlocks, BufferedCharactersComeFirstWithoutAWait) {
  Pipe p;
  const H::Handle h = H::fdToHandle(p.r, H::IOMode::ReadMode, "pipe", false);
  H::hSetEncoding(h, lossyUtf8());
  p.write("x\nyz");
  EXPECT_EQ(H::hLookAhead(h), U'x');
  EXPECT_EQ(H::hGetLine(h), U"x");
  p.write("w");
  EXPECT_EQ(P::getNextBlockOfChars(h), U"yzw");
  Kiln::Text none;
  H::hGetReadyChars(h, none);
  EXPECT_EQ(none, U"");
}

// A thread waiting for a block receives a kill there, and gives the handle's
// reading turn back: the next reader takes what comes later.
TEST(CharBlocks, AKillReachesTheWaitAndTheTurnComesBack) {
  Pipe p;
  const H::Handle h = H::fdToHandle(p.r, H::IOMode::ReadMode, "pipe", false);
  H::hSetEncoding(h, lossyUtf8());
  const auto outcome = Kiln::newEmptyMVar<std::string>();
  const auto waiter = Kiln::newEmptyMVar<Kiln::ThreadId>();
  KilnTest::forkAndWaitUntilBlocked([=] {
    Kiln::putMVar(waiter, Kiln::myThreadId());
    try {
      P::getNextBlockOfChars(h);
      Kiln::putMVar(outcome, std::string("read"));
    } catch (const Kiln::ThreadKilled &) {
      Kiln::putMVar(outcome, std::string("killed"));
      throw;
    }
  });
  Kiln::killThread(Kiln::takeMVar(waiter));
  EXPECT_EQ(Kiln::takeMVar(outcome), "killed");
  p.write("later");
  EXPECT_EQ(P::getNextBlockOfChars(h), U"later");
}

// Bytes and text come out in the order put, the text through the encoding,
// and are written as the buffering says: at once when unbuffered, else in
// one write at the flush.
TEST(HandleOutput, PiecesInOrderWrittenAsTheBufferingSays) {
  struct Row {
    const char *name;
    H::BufferMode mode;
    std::vector<std::string> writes;
  };
  const std::vector<Row> rows = {
      {"line buffering", H::BufferMode::LineBuffering, {"\x1b[2D\xC3\xA9x\x1b[K"}},
      {"block buffering", H::BufferMode::BlockBuffering, {"\x1b[2D\xC3\xA9x\x1b[K"}},
      {"no buffering", H::BufferMode::NoBuffering, {"\x1b[2D", "\xC3\xA9x", "\x1b[K"}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    BackendHelpers::Recorder r;
    H::hSetEncoding(r.handle, lossyUtf8());
    H::hSetBuffering(r.handle, row.mode);
    H::hPutFlushed(r.handle, [](const H::Output &out) {
      out.bytes("\x1b[2D");
      out.text(U"\u00E9x");
      out.bytes("\x1b[K");
    });
    EXPECT_EQ(r.device->writes, row.writes);
  }
}

// Text with a line feed is written at once under line buffering, as hPutStr
// writes it; what follows waits for the flush.
TEST(HandleOutput, ALineFeedWritesAtOnceUnderLineBuffering) {
  BackendHelpers::Recorder r;
  H::hSetEncoding(r.handle, lossyUtf8());
  H::hSetBuffering(r.handle, H::BufferMode::LineBuffering);
  std::vector<std::string> seenInside;
  H::hPutFlushed(r.handle, [&](const H::Output &out) {
    out.text(U"one\n");
    seenInside = r.device->writes;
    out.bytes("two");
  });
  EXPECT_EQ(seenInside, std::vector<std::string>{"one\n"});
  EXPECT_EQ(r.device->writes, (std::vector<std::string>{"one\n", "two"}));
}

// Text is encoded whole however long it is (longer than the pieces the
// encoder is given at a time), characters the encoding lacks are rewritten
// by a lossy encoding's recovery, and text that fails to encode leaves
// nothing of itself behind: what was put before it is still written.
TEST(HandleOutput, LongTextEncodedWholeAndFailedTextLeavesNothing) {
  namespace Codec = System::Console::Pelorin::Backend::Codec;
  const Codec::TextEncoding strictAscii = Codec::iconvEncoding(Kiln::asciiEncoding);
  const Codec::TextEncoding lossyAscii =
      System::Console::Pelorin::Recover::transliterateFailure(strictAscii);
  Kiln::Text mixed;
  std::string mixedUtf8, mixedAscii;
  for (int i = 0; i < 300; ++i) {
    mixed += U"a\u00E9\U0001F600";
    mixedUtf8 += "a\xC3\xA9\xF0\x9F\x98\x80";
    mixedAscii += "a??";
  }
  const Kiln::Text failing = Kiln::Text(400, U'b') + U"\u00E9";
  struct Row {
    const char *name;
    const Codec::TextEncoding &encoding;
    Kiln::Text text;
    bool fails;
    std::string written;
  };
  const std::vector<Row> rows = {
      {"UTF-8", lossyUtf8(), mixed, false, "<" + mixedUtf8},
      {"lossy ASCII", lossyAscii, mixed, false, "<" + mixedAscii},
      {"strict ASCII", strictAscii, failing, true, "<"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    BackendHelpers::Recorder r;
    H::hSetEncoding(r.handle, row.encoding);
    H::hSetBuffering(r.handle, H::BufferMode::BlockBuffering);
    H::hPutStr(r.handle, U"<");
    bool failed = false;
    try {
      H::hPutStr(r.handle, row.text);
    } catch (const std::exception &) {
      failed = true;
    }
    EXPECT_EQ(failed, row.fails);
    H::hFlush(r.handle);
    EXPECT_EQ(r.device->all(), row.written);
  }
}

} // namespace

} // namespace BackendHandleBatchTest
