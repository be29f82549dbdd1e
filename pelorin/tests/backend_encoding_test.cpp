// Lossy recovery, the handle layer's codecs, and withCodingMode.
#include <System/Console/Pelorin/Backend/Handle.hpp>
#include <System/Console/Pelorin/Backend/Posix/Encoder.hpp>
#include <System/Console/Pelorin/Recover.hpp>

#include <Kiln/Encoding.hpp>
#include <Kiln/MVar.hpp>
#include <Kiln/Thread.hpp>
#include <Kiln/Utf8.hpp>

#include <KilnTest/WaitBlocked.hpp>

#include "BackendHelpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace BackendEncodingTest {

namespace Codecs = System::Console::Pelorin::Backend::Codec;
namespace H = System::Console::Pelorin::Backend::Handle;
namespace Enc = System::Console::Pelorin::Backend::Posix::Encoder;
using System::Console::Pelorin::Recover::transliterateFailure;

namespace {

using BackendHelpers::lossyUtf8;

// The lossy decoder gives one U+FFFD for each byte it can't decode, not one per broken sequence,
// and goes on at the very next byte. In "\xE2\x82x" the first two bytes open a three-byte
// character that x can't complete, so the result is two replacements and then x, which is kept.
TEST(LossyEncoding, DecodingTable) {
  struct Row {
    std::string bytes;
    Kiln::Text text;
  };
  // The first literal is split because a hexadecimal escape takes in every hex digit after it, so
  // "\xFFb" would be read as a single escape. The row with the zero byte passes its length on both
  // sides, since otherwise the string would end at the zero.
  const std::vector<Row> rows = {
      {"a\xFF"
       "b",
       U"a\uFFFDb"},
      {"h\xC3\xA9llo", U"h\u00E9llo"},
      {"\xE2\x82", U"\uFFFD\uFFFD"}, // cut short at the end: one per byte
      {"\xE2\x82x", U"\uFFFD\uFFFDx"},
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate
      {"\xC0\xAF", U"\uFFFD\uFFFD"},           // over-long
      {"\x80\x80", U"\uFFFD\uFFFD"},
      {std::string("a\0b", 3), Kiln::Text(U"a\0b", 3)},
      {"", U""},
  };
  for (const Row &r : rows)
    EXPECT_EQ(Codecs::decodeWith(lossyUtf8(), r.bytes), r.text) << Kiln::show(r.text);
}

TEST(LossyEncoding, EncodingTable) {
  const Codecs::TextEncoding ascii =
      transliterateFailure(Codecs::iconvEncoding(Kiln::asciiEncoding));
  EXPECT_EQ(Codecs::encodeWith(ascii, U"caf\u00E9"), "caf?");
  EXPECT_EQ(Codecs::encodeWith(ascii, U"?"), "?");
  EXPECT_EQ(Codecs::encodeWith(ascii, U"\u00E9\u4E00?x"), "???x");
  // The surrogate is built from its number because a string literal may not name one. It is no
  // valid character in UTF-8, so even an encoding that covers all of Unicode needs the replacement
  // here.
  const Kiln::Text surrogate(1, char32_t(0xD800));
  EXPECT_EQ(Codecs::encodeWith(lossyUtf8(), surrogate + U"a"), "?a");
  EXPECT_EQ(Codecs::encodeWith(lossyUtf8(), U"\u00E9"), "\xC3\xA9");
}

// An encoder for the letters a to z only: it cannot encode "?" either.
class LettersEncoder final : public Codecs::TextEncoder {
public:
  // Stops in front of a character it can't take: readPos still points at it, so it's for the
  // recovery step to move past it. Room is checked before the character is looked at, so a full
  // output is reported first and nothing is written beyond the buffer.
  Codecs::CodingProgress convert(Codecs::CharBuffer &in, Codecs::ByteBuffer &out) override {
    while (in.available() > 0) {
      if (out.room() == 0)
        return Codecs::CodingProgress::OutputUnderflow;
      const char32_t c = in.data[in.readPos];
      if (c < U'a' || c > U'z')
        return Codecs::CodingProgress::InvalidSequence;
      out.data[out.writePos++] = static_cast<std::uint8_t>(c);
      ++in.readPos;
    }
    return Codecs::CodingProgress::InputUnderflow;
  }
};

TEST(LossyEncoding, UnencodableQuestionMarkDropsTheCharacter) {
  const Codecs::TextEncoding letters{"letters", nullptr, [] {
                                       auto e = std::make_unique<LettersEncoder>();
                                       // This recover always throws, which makes the plain
                                       // encoding strict. The two checks below rest on it:
                                       // unwrapped, the "?" in "a?b" raises, and wrapped, the same
                                       // kind of input doesn't, so the wrapper must have put its
                                       // own recovery in place of this one.
                                       e->recover = [](Codecs::CharBuffer &, Codecs::ByteBuffer &) {
                                         throw std::runtime_error("strict");
                                       };
                                       return std::unique_ptr<Codecs::TextEncoder>(std::move(e));
                                     }};
  EXPECT_THROW(Codecs::encodeWith(letters, U"a?b"), std::runtime_error);
  const Codecs::TextEncoding lossy = transliterateFailure(letters);
  EXPECT_EQ(lossy.textEncodingName, "letters");
  EXPECT_EQ(Codecs::encodeWith(lossy, U"a\u00E9b?c Dd"), "abcd");
}

// Without the lossy wrapper the codecs raise. The lone "\xC3" is a valid start that is merely cut
// short, and it counts as an error too once the input has ended, instead of being dropped
// silently.
TEST(LossyEncoding, StrictCodecsRaise) {
  const Codecs::TextEncoding strict = Codecs::iconvEncoding(Kiln::utf8Encoding);
  EXPECT_THROW(Codecs::decodeWith(strict, "a\xFF"), Kiln::DecodeError);
  EXPECT_THROW(Codecs::decodeWith(strict, "\xC3"), Kiln::DecodeError);
  EXPECT_THROW(Codecs::encodeWith(Codecs::iconvEncoding(Kiln::asciiEncoding), U"\u00E9"),
               Kiln::EncodeError);
}

// Wrapping changes the recovery but keeps the name, so the name alone doesn't tell a lossy
// encoding from the strict one it was made from.
TEST(LossyEncoding, PelorinEncodingWrapsTheInitialLocaleEncoding) {
  EXPECT_EQ(Enc::pelorinEncoding().textEncodingName, Kiln::initialLocaleEncoding().name());
  // Every locale encoding of the system is ASCII-compatible and rejects 0xFF
  // alone or maps it to a character; either way nothing is raised.
  EXPECT_NO_THROW(Codecs::decodeWith(Enc::pelorinEncoding(), "\xFF\xFE"));
  EXPECT_EQ(Codecs::decodeWith(Enc::pelorinEncoding(), "abc"), U"abc");
}

// The direct UTF-8 codecs against iconv's conversion of UTF-8 (reached
// through another name of the character set): the same output and the same
// invalid sequences at the same positions, with the input arriving in
// pieces, the output room small, and each invalid sequence skipped a byte at
// a time as the lossy recovery does. (Where both input and output run out
// at once the two may stop for either reason; the caller's next call is the
// same either way.)
template <class From, class To>
std::string codingResult(Codecs::Codec<From, To> &codec, const std::vector<From> &input,
                         std::size_t piece, std::size_t room) {
  // The buffers hold pointers to data that can be changed, so the codec works on a copy of the
  // caller's input.
  std::vector<From> in(input);
  std::vector<To> out(room);
  // The buffer covers the whole input, but writePos marks only the first piece as having arrived.
  // Raising writePos later plays the part of another read, and the codec may not look beyond it.
  Codecs::Buffer<From> ib{in.data(), in.size(), 0, std::min(piece, in.size())};
  std::string result;
  // The bound turns a codec that neither reads nor writes into a test failure instead of an
  // endless loop.
  for (int guard = 0; guard < 10000; ++guard) {
    // A fresh output buffer for each call means writePos counts just what this call wrote, and
    // that is copied to the result before the stop reason is looked at. For "a\xFF" in one piece
    // with ample room the result is "97,invalid@1,left 0".
    Codecs::Buffer<To> ob{out.data(), out.size(), 0, 0};
    const Codecs::CodingProgress p = codec.convert(ib, ob);
    for (std::size_t i = 0; i < ob.writePos; ++i)
      result += std::to_string(static_cast<std::uint32_t>(out[i])) + ",";
    if (p == Codecs::CodingProgress::InvalidSequence) {
      result += "invalid@" + std::to_string(ib.readPos) + ",";
      // Skipping one byte, not the whole sequence, makes the codec judge the remaining bytes
      // afresh, so a difference in how the two codecs resume shows up in the result.
      ++ib.readPos;
    } else if (p == Codecs::CodingProgress::InputUnderflow && ob.writePos < ob.size) {
      // More input is given only when the codec asked for it and left room in the output. If the
      // output is exactly full, the loop calls again with the same input, which evens out codecs
      // that report a different reason at that point. At the end, "left" counts the units held
      // back as an unfinished character, such as 1 for a lone "\xC3".
      if (ib.writePos == in.size())
        return result + "left " + std::to_string(ib.available());
      ib.writePos = std::min(ib.writePos + piece, in.size());
    }
  }
  // The function still returns what it gathered, so the comparison in the calling test can also
  // print it.
  ADD_FAILURE() << "no progress: " << result.substr(0, 200);
  return result;
}

TEST(Utf8Codecs, DecodeAsIconvDoes) {
  const Codecs::TextEncoding direct = Codecs::utf8CodecEncoding(Kiln::utf8Encoding);
  const Codecs::TextEncoding viaIconv =
      Codecs::iconvEncoding(Kiln::mkTextEncoding("ISO-10646/UTF8/"));
  std::vector<std::string> inputs = {"",
                                     "abc",
                                     std::string("a\0b", 3),
                                     "h\xC3\xA9llo",
                                     "\xE2\x82\xAC",
                                     "\xF0\x9F\x98\x80",
                                     "\xC0\xAF",
                                     "\xC1\xBF",
                                     "\xC2\x80",
                                     "\xDF\xBF",
                                     "\xE0\x80\x80",
                                     "\xE0\x9F\xBF",
                                     "\xE0\xA0\x80",
                                     "\xED\x9F\xBF",
                                     "\xED\xA0\x80",
                                     "\xED\xBF\xBF",
                                     "\xEE\x80\x80",
                                     "\xEF\xBF\xBF",
                                     "\xF0\x80\x80\x80",
                                     "\xF0\x8F\xBF\xBF",
                                     "\xF0\x90\x80\x80",
                                     "\xF4\x8F\xBF\xBF",
                                     "\xF4\x90\x80\x80",
                                     "\xF5\x80\x80\x80",
                                     "\xF7\xBF\xBF\xBF",
                                     "\xF8\x88\x80\x80\x80",
                                     "\xFC\x84\x80\x80\x80\x80",
                                     "\xFF",
                                     "\x80",
                                     "\xBF",
                                     "\xC3",
                                     "\xE2\x82",
                                     "\xE2\x82x",
                                     "\xE0\x80",
                                     "\xED\xA0",
                                     "\xF4\x90",
                                     "\xF5\x80",
                                     "\xC3\xC3\xA9",
                                     "\xEF\xBB\xBF"
                                     "a"};
  // Random strings of the bytes where UTF-8 has its boundaries.
  const std::uint8_t pool[] = {'a',  0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                               0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0,
                               0xF4, 0xF5, 0xF7, 0xF8, 0xFC, 0xFE, 0xFF};
  // The seed is fixed, so each run tries the same strings and a failure can be repeated. Lengths
  // run from 0 to 8 bytes, enough for two four-byte characters or for several broken ones in a
  // row.
  std::mt19937 rng(39);
  for (int i = 0; i < 3000; ++i) {
    std::string s(rng() % 9, '\0');
    for (char &c : s)
      c = static_cast<char>(pool[rng() % std::size(pool)]);
    inputs.push_back(s);
  }
  for (const std::string &s : inputs) {
    const std::vector<std::uint8_t> bytes(s.begin(), s.end());
    // Pieces of 1 split every multi-byte character between calls, pieces of 2 split some of them,
    // and 64 is longer than any input here, so it arrives whole. Room for 1 makes the decoder stop
    // after each character it writes.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{64}})
      for (const std::size_t room : {std::size_t{1}, std::size_t{2}, std::size_t{16}}) {
        // New decoders for each combination keep anything one run left behind from reaching the
        // next.
        const auto a = direct.mkTextDecoder();
        const auto b = viaIconv.mkTextDecoder();
        ASSERT_EQ(codingResult(*a, bytes, piece, room), codingResult(*b, bytes, piece, room))
            << ::testing::PrintToString(bytes) << " piece " << piece << " room " << room;
      }
  }
}

TEST(Utf8Codecs, EncodeAsIconvDoes) {
  const Codecs::TextEncoding direct = Codecs::utf8CodecEncoding(Kiln::utf8Encoding);
  const Codecs::TextEncoding viaIconv =
      Codecs::iconvEncoding(Kiln::mkTextEncoding("ISO-10646/UTF8/"));
  // The values sit on both sides of each limit: where the encoded length grows (0x7F and 0x80,
  // 0x7FF and 0x800, 0xFFFF and 0x10000), where the surrogates begin and end, and where Unicode
  // ends at 0x10FFFF. The last three show that a value with its top bit set is refused like any
  // other that is too large.
  const char32_t pool[] = {U'a',    0,        0x7F,     0x80,       0x7FF,      0x800,     0xD7FF,
                           0xD800,  0xDBFF,   0xDC00,   0xDFFF,     0xE000,     0xFFFD,    0xFFFF,
                           0x10000, 0x10FFFF, 0x110000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  std::mt19937 rng(39);
  for (int i = 0; i < 2000; ++i) {
    std::vector<char32_t> chars(rng() % 6);
    for (char32_t &c : chars)
      c = pool[rng() % std::size(pool)];
    // Room for any one character: less never lets a four-byte one through.
    for (const std::size_t room : {std::size_t{4}, std::size_t{5}, std::size_t{32}}) {
      // The piece size of 64 is more than the 5 characters an input can have, so here only the
      // output room varies.
      const auto a = direct.mkTextEncoder();
      const auto b = viaIconv.mkTextEncoder();
      ASSERT_EQ(codingResult(*a, chars, 64, room), codingResult(*b, chars, 64, room))
          << Kiln::show(Kiln::Text(chars.begin(), chars.end())) << " room " << room;
    }
  }
}

// The direct codecs must be as strict as the ones they stand in for: a surrogate raises in both
// directions, as three encoded bytes and as a character.
TEST(Utf8Codecs, TheLocaleCodecsOfUtf8AreTheDirectOnes) {
  const Codecs::TextEncoding utf8 = Codecs::iconvEncoding(Kiln::utf8Encoding);
  EXPECT_EQ(utf8.textEncodingName, Kiln::utf8Encoding.name());
  EXPECT_EQ(Codecs::decodeWith(utf8, "h\xC3\xA9"), U"h\u00E9");
  EXPECT_EQ(Codecs::encodeWith(utf8, U"\u20AC"), "\xE2\x82\xAC");
  EXPECT_THROW(Codecs::decodeWith(utf8, "\xED\xA0\x80"), Kiln::DecodeError);
  EXPECT_THROW(Codecs::encodeWith(utf8, Kiln::Text(1, char32_t(0xDC00))), Kiln::EncodeError);
}

using BackendHelpers::Pipe;

TEST(Handles, LossyDecodingAcrossReads) {
  Pipe p;
  const H::Handle h = H::fdToHandle(p.r, H::IOMode::ReadMode, "pipe", false);
  H::hSetEncoding(h, lossyUtf8());
  // The write ends with the first byte of a two-byte character. 0xFF can't start anything and is
  // replaced at once, but 0xC3 may still be completed, so the handle has to keep it until the next
  // write brings 0xA9.
  p.write("a\xFF\xC3");
  EXPECT_EQ(H::hGetChar(h), U'a');
  EXPECT_EQ(H::hGetChar(h), Kiln::replacementChar);
  EXPECT_FALSE(H::hReady(h)); // half a character is not a character
  p.write("\xA9x\nlast");
  EXPECT_EQ(H::hGetChar(h), U'\u00E9');
  EXPECT_EQ(H::hGetLine(h), U"x");
  // The write end must be closed before "last" is read: while it is open, a line without its line
  // feed could still grow, and the read would wait for more.
  p.closeWrite();
  EXPECT_FALSE(H::hIsEOF(h));
  EXPECT_EQ(H::hGetLine(h), U"last"); // a last line without a line feed
  EXPECT_TRUE(H::hIsEOF(h));
  try {
    H::hGetLine(h);
    FAIL() << "no end of file";
  } catch (const Kiln::IOError &e) {
    EXPECT_TRUE(Kiln::isEOFError(e));
  }
  // At the end of input hReady raises instead of answering false, so false means only that nothing
  // can be read yet.
  EXPECT_THROW(H::hReady(h), Kiln::IOError);
}

// Raw line reads after characters were decoded and looked at.
TEST(Handles, RawLinesAfterDecodedCharacters) {
  Pipe p;
  const H::Handle h = H::fdToHandle(p.r, H::IOMode::ReadMode, "in", false);
  H::hSetEncoding(h, lossyUtf8());
  p.write("\xC3\xA9\xFF\nxyz\n\nend");
  p.closeWrite();
  // Looking ahead decodes the character without taking it. The raw read after it must start at
  // that character's first byte and return the bytes as they arrived, with 0xFF still 0xFF and not
  // a replacement, so decoding ahead must not lose the source bytes.
  EXPECT_EQ(H::hLookAhead(h), U'\u00E9');
  EXPECT_EQ(H::hGetLineBytes(h), "\xC3\xA9\xFF");
  EXPECT_EQ(H::hGetChar(h), U'x');
  EXPECT_EQ(H::hGetLineBytes(h), "yz");
  // The line feed has been seen but not taken, so it still ends the raw line, which is empty. Were
  // it lost here, the next read would give "end" one step too early.
  EXPECT_EQ(H::hLookAhead(h), U'\n');
  EXPECT_EQ(H::hGetLineBytes(h), "");
  EXPECT_EQ(H::hGetLineBytes(h), "end");
  EXPECT_THROW(H::hGetLineBytes(h), Kiln::IOError);
}

TEST(Handles, ReadinessAndBinaryMode) {
  Pipe p;
  const H::Handle in = H::fdToHandle(p.r, H::IOMode::ReadMode, "in", false);
  // Binary mode means no encoding at all: each byte is one character with the same number, so the
  // two bytes of one UTF-8 character are read as 0xC3 and 0xA9.
  H::hSetBinaryMode(in, true);
  EXPECT_FALSE(H::hGetEncoding(in).has_value());
  EXPECT_FALSE(H::hReady(in));
  p.write("\xC3\xA9");
  EXPECT_TRUE(H::hReady(in));
  EXPECT_EQ(H::hLookAhead(in), char32_t(0xC3));
  EXPECT_EQ(H::hGetChar(in), char32_t(0xC3));
  EXPECT_EQ(H::hGetChar(in), char32_t(0xA9));

  Pipe q;
  const H::Handle out = H::fdToHandle(q.w, H::IOMode::WriteMode, "out", false);
  H::hSetEncoding(out, lossyUtf8());
  H::hPutStr(out, U"\u00E9");
  H::hPutBytes(out, "\x1b[K");
  // The mode changes while earlier output may still be waiting. That output keeps the form it was
  // written in, and only what follows is binary, where a character is cut to its low eight bits:
  // U+01E9 becomes 0xE9.
  H::hSetBinaryMode(out, true);
  H::hPutStr(out, U"\u01E9z");
  H::hFlush(out);
  EXPECT_EQ(q.readAvailable(), "\xC3\xA9\x1b[K\xE9z");
}

TEST(Handles, BufferingDecidesWhenOutputIsWritten) {
  Pipe p;
  const H::Handle out = H::fdToHandle(p.w, H::IOMode::WriteMode, "out", false);
  H::hSetBuffering(out, H::BufferMode::LineBuffering);
  H::hPutStr(out, U"ab");
  EXPECT_EQ(p.readAvailable(), "");
  // A line feed anywhere in the string sends everything buffered, including the "d" after it, and
  // the "ab" from the earlier call goes first.
  H::hPutStr(out, U"c\nd");
  EXPECT_EQ(p.readAvailable(), "abc\nd");
  H::hSetBuffering(out, H::BufferMode::BlockBuffering);
  H::hPutStr(out, U"e\n");
  EXPECT_EQ(p.readAvailable(), "");
  H::hSetBuffering(out, H::BufferMode::NoBuffering); // writes what is buffered
  EXPECT_EQ(p.readAvailable(), "e\n");
  H::hPutChar(out, U'f');
  EXPECT_EQ(p.readAvailable(), "f");
  H::hClose(out);
  EXPECT_THROW(H::hPutStr(out, U"g"), Kiln::IOError);
  H::hClose(out); // a second close does nothing
}

TEST(Handles, AKillReachesAThreadWaitingForInput) {
  Pipe p;
  const H::Handle in = H::fdToHandle(p.r, H::IOMode::ReadMode, "in", false);
  auto done = Kiln::newEmptyMVar<std::string>();
  auto started = Kiln::newEmptyMVar<Kiln::ThreadId>();
  KilnTest::forkAndWaitUntilBlocked([=] {
    // The thread reports its id before it starts to read, so the main thread has something to
    // kill. Both ways out fill done, so the last takeMVar ends whether the read was killed or
    // returned.
    Kiln::putMVar(started, Kiln::myThreadId());
    try {
      H::hGetChar(in);
      Kiln::putMVar(done, std::string("read"));
    } catch (const Kiln::ThreadKilled &) {
      Kiln::putMVar(done, std::string("killed"));
    }
  });
  Kiln::killThread(Kiln::takeMVar(started));
  EXPECT_EQ(Kiln::takeMVar(done), "killed");
  // Nothing was lost: the handle still reads what arrives later.
  p.write("z");
  EXPECT_EQ(H::hGetChar(in), U'z');
}

TEST(CodingMode, OtherModeHandlesGetTheirEncodingBack) {
  Pipe p;
  const H::Handle h = H::fdToHandle(p.r, H::IOMode::ReadMode, "in", false);
  const Enc::ExternalHandle eh = Enc::externalHandle(h);
  EXPECT_EQ(eh.externalMode, Enc::ExternalMode::OtherMode);

  // Having no encoding is a state to be restored as well, so the wrapper has to remember the
  // absence and not just a name.
  H::hSetBinaryMode(h, true);
  const std::string inside =
      Enc::withCodingMode(eh, [&] { return H::hGetEncoding(h).value().textEncodingName; });
  EXPECT_EQ(inside, Enc::pelorinEncoding().textEncodingName);
  EXPECT_FALSE(H::hGetEncoding(h).has_value());
  EXPECT_THROW(Enc::withCodingMode(eh, [] { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_FALSE(H::hGetEncoding(h).has_value()) << "binary mode again after a throw";

  // UTF-16LE has a name of its own, which shows whether the old encoding is back after the nested
  // calls.
  H::hSetEncoding(h, Codecs::iconvEncoding(Kiln::utf16leEncoding));
  Enc::withCodingMode(eh, [&] {
    // Nested on the same handle: the inner call saves and restores the
    // lossy encoding.
    Enc::withCodingMode(eh, [] {});
    EXPECT_EQ(H::hGetEncoding(h)->textEncodingName, Enc::pelorinEncoding().textEncodingName);
  });
  EXPECT_EQ(H::hGetEncoding(h)->textEncodingName, "UTF-16LE");

  // The handle decodes lossily while the action runs.
  p.write("\xFF");
  // Outside the wrapper the handle is still UTF-16LE, where a single byte is half a unit. It reads
  // as a replacement character here because the lossy encoding is in force during the call.
  EXPECT_EQ(Enc::withCodingMode(eh, [&] { return H::hGetChar(h); }), Kiln::replacementChar);
}

TEST(CodingMode, CodingModeHandlesAreLeftAlone) {
  // An array and not a pointer to a literal, because mkstemp writes the chosen name over the X's.
  char path[] = "/tmp/pelorin-coding-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const Enc::ExternalHandle eh = Enc::openInCodingMode(path, H::IOMode::WriteMode);
  EXPECT_EQ(eh.externalMode, Enc::ExternalMode::CodingMode);
  EXPECT_EQ(H::hGetEncoding(eh.eH)->textEncodingName, Enc::pelorinEncoding().textEncodingName);
  // The encoding is changed by hand so that the wrapper's inaction can be seen: had it set its own
  // encoding, the name inside would be that of pelorinEncoding.
  H::hSetEncoding(eh.eH, Codecs::iconvEncoding(Kiln::utf16leEncoding));
  Enc::withCodingMode(eh, [&] { EXPECT_EQ(H::hGetEncoding(eh.eH)->textEncodingName, "UTF-16LE"); });
  H::hClose(eh.eH);
  ::unlink(path);
  EXPECT_THROW(Enc::openInCodingMode("/nonexistent-dir/x", H::IOMode::ReadMode), Kiln::IOError);
}

} // namespace

} // namespace BackendEncodingTest
