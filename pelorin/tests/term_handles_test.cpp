// The handle helpers over a handle made of a string, and matchInit.
#include <System/Console/Pelorin/Term.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/List.hpp>
#include <Kiln/Utf8.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace TermHandlesTest {

namespace Fake {

// An input handle over a text, with an encoding setting.
struct Handle {
  // Member order matters: the tests fill this struct by position, as in {U"x", 0, false,
  // std::nullopt}, so a field moved or inserted here changes what they set up.
  Kiln::Text input;
  std::size_t pos = 0;
  bool unbuffered = false;
  std::optional<std::string> encoding = std::string("UTF-8");
  int encodingChanges = 0;
};

// Builds the error without throwing it. Its EndOfFile type is what sets it apart from the other
// IOError used in the returnOnEOF test.
inline Kiln::IOError eof() {
  return Kiln::IOError(Kiln::IOErrorType::EndOfFile, "hGetChar", "end of file");
}
inline bool hIsEOF(Handle &h) {
  return h.pos >= h.input.size();
}
// At the end of the input this throws instead of returning false, so a caller that polls an empty
// handle has to cope with the error.
inline bool hReady(Handle &h) {
  if (hIsEOF(h))
    throw eof();
  return true;
}
// Leaves pos alone, unlike hGetChar, so a character can be inspected and still be there for the
// next read.
inline char32_t hLookAhead(Handle &h) {
  if (hIsEOF(h))
    throw eof();
  return h.input[h.pos];
}
inline char32_t hGetChar(Handle &h) {
  if (hIsEOF(h))
    throw eof();
  return h.input[h.pos++];
}
inline Kiln::Text hGetLine(Handle &h) {
  if (hIsEOF(h))
    throw eof();
  const std::size_t nl = h.input.find(U'\n', h.pos);
  // A last line without a line feed runs to the end of the text. In "one\nlast" the first call
  // returns "one" and sets pos to 4, the second returns "last" and sets pos to 8, and a third
  // throws.
  const std::size_t end = nl == Kiln::Text::npos ? h.input.size() : nl;
  Kiln::Text line = h.input.substr(h.pos, end - h.pos);
  h.pos = nl == Kiln::Text::npos ? end : nl + 1;
  return line;
}
// The raw bytes: here each character is taken as UTF-8 of itself.
inline std::string hGetLineBytes(Handle &h) {
  std::string out;
  // An end-of-file error from hGetLine passes straight through, before any byte is collected.
  for (char32_t c : hGetLine(h))
    out += Kiln::toUtf8(Kiln::Text(1, c));
  return out;
}
inline bool hIsUnbuffered(Handle &h) {
  return h.unbuffered;
}
inline std::optional<std::string> hGetEncoding(Handle &h) {
  return h.encoding;
}
inline void hSetEncoding(Handle &h, std::string e) {
  h.encoding = std::move(e);
  // Counts calls rather than real changes: setting the same name again still adds one.
  // hSetBinaryMode does not touch the counter.
  ++h.encodingChanges;
}
// Turning binary mode off does nothing here, since the old encoding name is gone; only
// hSetEncoding can bring it back.
inline void hSetBinaryMode(Handle &h, bool on) {
  if (on)
    h.encoding.reset();
}

} // namespace Fake

namespace {

using namespace System::Console::Pelorin::Term;

TEST(TermHandles, MaybeReadNewline) {
  struct Row {
    Kiln::Text input;
    std::size_t after;
  };
  // Only a line feed at the front is consumed; the empty text must neither move pos nor let the
  // end-of-file error out.
  for (const Row &r : {Row{U"\nabc", 1}, Row{U"abc", 0}, Row{U"", 0}, Row{U"\n", 1}}) {
    Fake::Handle h{r.input};
    hMaybeReadNewline(h);
    EXPECT_EQ(h.pos, r.after) << Kiln::show(r.input);
  }
}

TEST(TermHandles, LinesAndBytes) {
  Fake::Handle h{U"one\n\u00e9t\u00e9\nlast"};
  EXPECT_EQ(hGetLocaleLine(h), std::optional<std::string>("one"));
  EXPECT_EQ(hGetLocaleLine(h), std::optional<std::string>("\xc3\xa9t\xc3\xa9")); // raw bytes
  EXPECT_EQ(hGetLocaleLine(h), std::optional<std::string>("last"));              // no line feed
  EXPECT_EQ(hGetLocaleLine(h), std::nullopt);

  // The third value sets unbuffered. U+00E9 fits in one byte and stays 0xe9, while U+0101 is 257
  // and keeps just 0x01.
  Fake::Handle u{U"\u00e9\u0101\n", 0, true};
  // Unbuffered: the decoded characters, each cut to its low 8 bits.
  EXPECT_EQ(hGetLocaleLine(u), std::optional<std::string>("\xe9\x01"));

  Fake::Handle b{U"\x01\xff"};
  EXPECT_EQ(hGetByte(b), std::optional<unsigned char>(0x01));
  EXPECT_EQ(hGetByte(b), std::optional<unsigned char>(0xff));
  EXPECT_EQ(hGetByte(b), std::nullopt);
}

TEST(TermHandles, ReturnOnEOFTurnsOnlyEndOfFileIntoTheDefault) {
  EXPECT_EQ(returnOnEOF(7, []() -> int { throw Fake::eof(); }), 7);
  EXPECT_EQ(returnOnEOF(7, [] { return 1; }), 1);
  EXPECT_THROW(returnOnEOF(7,
                           []() -> int {
                             // Same exception class as end of file but another type, so catching
                             // every IOError would fail here.
                             throw Kiln::IOError(Kiln::IOErrorType::PermissionDenied, "read", "no");
                           }),
               Kiln::IOError);
  EXPECT_THROW(returnOnEOF(7, []() -> int { throw std::runtime_error("other"); }),
               std::runtime_error);
}

TEST(TermHandles, BinaryModeIsUndoneHoweverTheBodyEnds) {
  Fake::Handle h{U"x"};
  // The body sees no encoding, which shows that binary mode is on while it runs.
  EXPECT_EQ(hWithBinaryMode(h, [&] { return h.encoding.has_value(); }), false);
  EXPECT_EQ(h.encoding, std::optional<std::string>("UTF-8"));
  EXPECT_THROW(hWithBinaryMode(h, []() -> int { throw std::runtime_error("body"); }),
               std::runtime_error);
  EXPECT_EQ(h.encoding, std::optional<std::string>("UTF-8"));

  Fake::Handle bin{U"x", 0, false, std::nullopt};
  hWithBinaryMode(bin, [] { return 0; });
  EXPECT_FALSE(bin.encoding); // already binary: stays binary
  // Zero shows that no encoding was set on the way out, not even one that was cleared again.
  EXPECT_EQ(bin.encodingChanges, 0);
}

TEST(TermHandles, BracketSetRestoresTheOldValue) {
  int setting = 1;
  std::vector<int> writes;
  const auto read = [&] { return setting; };
  const auto write = [&](int v) {
    writes.push_back(v);
    setting = v;
  };
  EXPECT_EQ(bracketSet(read, write, 5, [&] { return setting * 10; }), 50);
  EXPECT_EQ(setting, 1);
  EXPECT_THROW(bracketSet(read, write, 6, []() -> int { throw Interrupt(); }), Interrupt);
  EXPECT_EQ(setting, 1);
  // Each bracket writes twice, the new value and then the saved 1, and the one whose body throws
  // does so too.
  EXPECT_EQ(writes, (std::vector<int>{5, 1, 6, 1}));
}

TEST(TermHandles, MatchInit) {
  using L = Kiln::List<char32_t>;
  struct Row {
    L xs, ys, restX, restY;
  };
  // Both lists in the last row are built on this one tail and are equal throughout, so nothing
  // remains of either.
  const L shared{U'c', U'd'};
  const Row rows[] = {
      {{U'a', U'b', U'c', U'd'}, {U'a', U'b', U'x', U'y'}, {U'c', U'd'}, {U'x', U'y'}},
      {{U'a', U'b'}, {U'a', U'b', U'c'}, {}, {U'c'}},
      {{U'a', U'b'}, {U'a', U'b'}, {}, {}},
      {{}, {U'a'}, {}, {U'a'}},
      {cons(U'a', shared), cons(U'a', shared), {}, {}},
  };
  for (const Row &r : rows) {
    const auto [x, y] = matchInit(r.xs, r.ys);
    EXPECT_EQ(x, r.restX);
    EXPECT_EQ(y, r.restY);
  }
}

} // namespace

} // namespace TermHandlesTest
