/*
 * Checks the text codecs by comparing strict and lossy results with expected text, bytes and
 * failure positions. UTF-8 and UTF-16LE run from tables of DecodeCase rows; the UTF-8 rows run a
 * second time embedded in longer text, to reach the block decoder and its boundaries. Random text
 * and a byte-by-byte reference check that decoder further. Later tests cover iconv converters that
 * hold output back, round-trip encodings that must reproduce arbitrary bytes, and the choice of
 * encoding from the locale variables. Tests that change the environment or the current locale
 * encoding put it back, since the whole process shares both.
 */
#include <Kiln/Encoding.hpp>
#include <Kiln/Utf8.hpp>

#include "Utf8Decode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace CodecTest {

using namespace Kiln;
using namespace std::string_literals;

namespace {

const char32_t R = replacementChar;

// In the UTF-8 rows, n is the number of undecodable bytes, because lossy decoding writes one
// replacement for each byte and not one for each sequence.
Text repl(std::size_t n) {
  return Text(n, R);
}

// The bytes in a heap block of exactly their size, so that the address
// sanitizer reports any read past the end.
class ExactBuffer {
public:
  // An empty string still gets a valid pointer from new char[0], so the empty rows pass a
  // zero-length view that is not null.
  explicit ExactBuffer(const std::string &s) : data_(new char[s.size()]), size_(s.size()) {
    std::copy(s.begin(), s.end(), data_.get());
  }
  // The view borrows data_, so it must not outlive this object.
  std::string_view view() const { return {data_.get(), size_}; }

private:
  std::unique_ptr<char[]> data_;
  std::size_t size_;
};

// One row: the bytes, the strict result (text or the offset of the failure)
// and the lossy result.
struct DecodeCase {
  // More than a label: SameInsideLongText searches it for "at end" to decide whether text may
  // follow the row. A new row that fails only because the input stops needs those words in its
  // name.
  const char *what;
  std::string bytes;
  std::optional<Text> strict; // nullopt: strict decoding fails ...
  std::size_t badOffset;      // ... at this byte
  Text lossy;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DecodeCase. Failures then show the row's name instead of a dump of the object.
void PrintTo(const DecodeCase &c, std::ostream *os) {
  *os << c.what;
}

class Utf8Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decoding, StrictAndLossy) {
  const DecodeCase &c = GetParam();
  if (c.strict) {
    EXPECT_EQ(decodeUtf8(c.bytes), *c.strict);
  } else {
    // Caught by hand because the offset, encoding and message are compared too, which EXPECT_THROW
    // alone would not allow.
    try {
      decodeUtf8(c.bytes);
      ADD_FAILURE() << "decoded without error";
    } catch (const DecodeError &e) {
      EXPECT_EQ(e.offset, c.badOffset) << e.show();
      EXPECT_EQ(e.encoding, "UTF-8");
      // The offset must also appear in the text a user sees, so the message and the field cannot
      // drift apart.
      EXPECT_NE(e.show().find("at byte " + std::to_string(c.badOffset)), std::string::npos)
          << e.show();
    }
  }
  // The strict calls above read a std::string, which has a terminating NUL after its bytes; a read
  // one past the end would go unnoticed there but not in this buffer.
  const ExactBuffer exact(c.bytes);
  EXPECT_EQ(decodeUtf8Lossy(exact.view()), c.lossy);
  // The generic entry points agree with the UTF-8 ones.
  EXPECT_EQ(decodeLossy(utf8Encoding, exact.view()), c.lossy);
  if (c.strict) {
    EXPECT_EQ(decodeUtf8(exact.view()), *c.strict);
  } else {
    EXPECT_THROW(decodeUtf8(exact.view()), DecodeError);
  }
}

// badOffset is the byte that breaks the sequence, or the lead when the input just ends:
// "\xE2\x82z" fails at 2, the z, and "ab\xE2\x82" also at 2, the 0xE2. Lossy decoding replaces the
// bytes before the offending one and resumes there. For F4 90 80 80 that replaces F4 alone, then
// three stray continuation bytes, four in all. In "truncated before lead" it lets C3 A9 still
// decode. Rows with NULs need the s suffix, as a plain literal would stop at the first NUL.
const DecodeCase utf8Cases[] = {
    DecodeCase{"empty", "", U"", 0, U""},
    DecodeCase{"ascii", "abc", U"abc", 0, U"abc"},
    DecodeCase{"NUL bytes", "a\0b\0"s, U"a\0b\0"s, 0, U"a\0b\0"s},
    DecodeCase{"two-byte", "h\xC3\xA9llo", U"h\u00e9llo", 0, U"h\u00e9llo"},
    DecodeCase{"three-byte", "\xE2\x82\xAC", U"\u20ac", 0, U"\u20ac"},
    DecodeCase{"four-byte", "\xF0\x9F\x98\x80", U"\U0001F600", 0, U"\U0001F600"},
    DecodeCase{"last scalar", "\xF4\x8F\xBF\xBF", U"\U0010FFFF", 0, U"\U0010FFFF"},
    DecodeCase{"below surrogates", "\xED\x9F\xBF", U"\ud7ff", 0, U"\ud7ff"},
    DecodeCase{"above surrogates", "\xEE\x80\x80", U"\ue000", 0, U"\ue000"},
    DecodeCase{"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt, 1, repl(4)},
    DecodeCase{"lead 0xC0", "\xC0\xAF", std::nullopt, 0, repl(2)},
    DecodeCase{"lead 0xC1", "a\xC1\xBF", std::nullopt, 1, U"a" + repl(2)},
    DecodeCase{"over-long three-byte", "\xE0\x80\xAF", std::nullopt, 1, repl(3)},
    DecodeCase{"over-long four-byte", "\xF0\x8F\xBF\xBF", std::nullopt, 1, repl(4)},
    DecodeCase{"surrogate D800", "\xED\xA0\x80", std::nullopt, 1, repl(3)},
    DecodeCase{"surrogate DFFF", "x\xED\xBF\xBFy", std::nullopt, 2, U"x" + repl(3) + U"y"},
    DecodeCase{"truncated at end", "ab\xE2\x82", std::nullopt, 2, U"ab" + repl(2)},
    DecodeCase{"lone lead at end", "abc\xC3", std::nullopt, 3, U"abc" + repl(1)},
    DecodeCase{"truncated before ASCII", "\xE2\x82z", std::nullopt, 2, repl(2) + U"z"},
    DecodeCase{"truncated before lead", "\xF0\x9F\xC3\xA9", std::nullopt, 2, repl(2) + U"\u00e9"},
    DecodeCase{"unexpected continuation", "a\x80z", std::nullopt, 1, U"a" + repl(1) + U"z"},
    DecodeCase{"continuation run", "\xBF\xBF\xBF", std::nullopt, 0, repl(3)},
    DecodeCase{"lead 0xF5", "\xF5\x80\x80\x80", std::nullopt, 0, repl(4)},
    DecodeCase{"lead 0xF8 (five-byte form)", "ab\xF8\x88\x80\x80\x80", std::nullopt, 2,
               U"ab" + repl(5)},
    DecodeCase{"lead 0xFE 0xFF", "\xFE\xFF", std::nullopt, 0, repl(2)},
    DecodeCase{"bad byte inside a long ASCII run",
               "0123456789abcdef\xFF"
               "0123456789",
               std::nullopt, 16, U"0123456789abcdef" + repl(1) + U"0123456789"},
};

// Each row inside a longer text, at every offset across the first block
// boundaries of the decoder's fast path (every 64 bytes), after ASCII and
// after two-byte characters, and with well-formed text after it or not:
// the same result, the failure at the same byte of the row.
TEST_P(Utf8Decoding, SameInsideLongText) {
  const DecodeCase &c = GetParam();
  // A failure that needs the input to end right after the row is another
  // failure with text after it.
  const bool atEnd = std::string(c.what).find("at end") != std::string::npos;
  // These 55 bytes mix sequences of two, three and four bytes with ASCII. They also lengthen the
  // input: the block loop runs only while 72 bytes are left, so a row near the start would
  // otherwise be decoded by the tail loop.
  const std::string after = "\xC3\xBC\xE2\x82\xAC-\xF0\x9F\x98\x80 and some ASCII, "
                            "\xC3\x9F\xC3\xB6\xE2\x82\xAC\xE2\x82\xAC 0123456789abcdef|";
  const Text afterText = decodeUtf8(after);
  // 140 starting offsets carry the start of the row across the block boundaries at 64 and 128.
  for (std::size_t k = 0; k < 140; ++k) {
    for (const bool twoByte : {false, true}) {
      // Both variants give exactly k bytes, which the offset check below relies on. For two-byte
      // text with k = 5 this is one x, and the loop adds two characters of two bytes each: 1 + 4 =
      // 5.
      std::string before(twoByte ? k % 2 : k, 'x');
      for (std::size_t j = 0; twoByte && j < k / 2; ++j)
        before += "\xC3\xA9";
      const Text beforeText = decodeUtf8(before);
      SCOPED_TRACE(std::to_string(k) + (twoByte ? " bytes of two-byte text" : " ASCII bytes"));
      for (const bool withAfter : {false, true}) {
        // With text after it, a truncated sequence would meet a wrong byte instead of the end, and
        // the row's badOffset would no longer apply.
        if (withAfter && atEnd)
          continue;
        const std::string bytes = before + c.bytes + (withAfter ? after : "");
        const Text tail = withAfter ? afterText : Text();
        const ExactBuffer exact(bytes);
        EXPECT_EQ(decodeUtf8Lossy(exact.view()), beforeText + c.lossy + tail);
        if (c.strict) {
          EXPECT_EQ(decodeUtf8(exact.view()), beforeText + *c.strict + tail);
          continue;
        }
        try {
          decodeUtf8(exact.view());
          ADD_FAILURE() << "decoded without error";
        } catch (const DecodeError &e) {
          // Offsets count from the start of the whole input, so the k bytes in front are added; a
          // position relative to the current block would show up here.
          EXPECT_EQ(e.offset, k + c.badOffset) << e.show();
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Decoding, ::testing::ValuesIn(utf8Cases));

// Random text of every kind of scalar value, the ends of each length's range
// among them, comes back whole from its UTF-8 form, in texts long enough
// for the fast path and with sequences across its block boundaries.
TEST(Utf8Decoding, RandomScalarTextComesBack) {
  // The first and last values of the one-, two-, three- and four-byte ranges, and the values on
  // either side of the surrogates.
  const char32_t edges[] = {0x0,    0x7F,   0x80,   0x7FF,   0x800,   0xD7FF,
                            0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF};
  // A fixed seed gives the same texts on each run, so the round number printed on failure is
  // enough to reproduce it.
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    Text t;
    const std::size_t length = rng() % 400;
    const unsigned asciiShare = rng() % 4; // from none to mostly ASCII
    for (std::size_t j = 0; j < length; ++j) {
      // Of the eight kinds, asciiShare * 2 go to ASCII. With a share of 3, kinds 0 to 5 are ASCII,
      // 6 is a two-byte character and 7 an edge; with 0, kinds 0, 3 and 6 are two-byte, 1 and 4
      // three-byte, 2 and 5 four-byte. Each branch yields scalar values only, the largest being
      // 0x10000 + 0xFFFFF = 0x10FFFF, so the strict encoder below never has cause to throw.
      const unsigned kind = rng() % 8;
      char32_t c;
      if (kind < asciiShare * 2)
        c = U'a' + rng() % 26;
      else if (kind == 7)
        c = edges[rng() % std::size(edges)];
      else if (kind % 3 == 0)
        c = 0x80 + rng() % 0x780;
      else if (kind % 3 == 1)
        c = 0x800 + rng() % 0xD000; // up to below the surrogates
      else
        c = 0x10000 + rng() % 0x100000;
      t.push_back(c);
    }
    const std::string bytes = encodeUtf8(t);
    const ExactBuffer exact(bytes);
    // ASSERT and not EXPECT, so that the first bad round ends the test instead of printing
    // hundreds of long texts.
    ASSERT_EQ(decodeUtf8(exact.view()), t) << round;
    ASSERT_EQ(decodeUtf8Lossy(exact.view()), t) << round;
  }
}

// The decoder of the fast path, which tests a whole sequence at once, takes
// exactly what the byte-by-byte decoder takes, with the same value and
// length: every lead byte from 0x80 with every second byte, and third and
// fourth bytes from each class (ASCII, the edges of the continuation range
// and of its parts, lead bytes).
TEST(Utf8Decoding, SequenceDecoderAgreesWithTheByteDecoder) {
  const unsigned char later[] = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x8F, 0x90, 0x9F,
                                 0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xF0, 0xFF};
  // Counted rather than reported one by one: the loops make 128 * 256 * 15 * 15 = 7,372,800
  // combinations, and a systematic error would flood the log.
  std::size_t differ = 0;
  for (unsigned b0 = 0x80; b0 <= 0xFF; ++b0)
    for (unsigned b1 = 0; b1 <= 0xFF; ++b1)
      for (const unsigned char b2 : later)
        for (const unsigned char b3 : later) {
          // Four bytes even for short sequences, because decodeSequence requires four readable
          // ones. The reference gets the same four, so it never reports truncation.
          const unsigned char s[4] = {static_cast<unsigned char>(b0),
                                      static_cast<unsigned char>(b1), b2, b3};
          char32_t c = 0;
          const std::size_t length = detail::decodeSequence(s, c);
          const detail::Utf8Step step =
              detail::decodeUtf8Step(std::string_view(reinterpret_cast<const char *>(s), 4), 0);
          // The value is compared only on success; after a failure decodeSequence leaves c with no
          // meaning and only the length 0 counts.
          const bool same = step.ok ? length == step.length && c == step.c : length == 0;
          // The increment sits behind !same, so differ counts mismatches only; past the fifth it
          // still counts but prints nothing.
          if (!same && ++differ <= 5)
            ADD_FAILURE() << std::hex << b0 << " " << b1 << " " << unsigned(b2) << " "
                          << unsigned(b3) << ": length " << length;
        }
  EXPECT_EQ(differ, 0u);
}

TEST(Utf8Encoding, StrictRejectsWhatUtf8CannotHold) {
  // The NUL at the end must come out as one zero byte and must not cut the result short; the s
  // suffix keeps it in the expected string.
  EXPECT_EQ(encodeUtf8(U"h\u00e9\u20ac\U0001F600"s + U'\0'),
            "h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\0"s);
  // Both ends of the surrogate range and the first value above U+10FFFF.
  for (const char32_t bad : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000)}) {
    const Text t = U"ab"s + bad + U"c";
    try {
      encodeUtf8(t);
      ADD_FAILURE() << "encoded " << std::uint32_t(bad);
    } catch (const EncodeError &e) {
      // The index is in characters: "ab" fills 0 and 1, so the bad one is at 2.
      EXPECT_EQ(e.index, 2u);
      EXPECT_EQ(e.character, bad);
    }
    // One question mark for the bad character, and the c after it is still encoded.
    EXPECT_EQ(encodeUtf8Lossy(t), "ab?c");
  }
}

TEST(CodecErrors, AreInputOutputErrors) {
  // Wrapped as the derived type but asked for below as IOError, so a handler for input/output
  // errors must also receive codec errors.
  const SomeException e = toException(DecodeError("UTF-8", 3, "unexpected continuation byte 0x80"));
  const IOError *io = fromException<IOError>(e);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->kind, IOErrorType::InvalidArgument);
  EXPECT_EQ(e.show(), "invalid UTF-8 at byte 3: unexpected continuation byte 0x80");
  // The character is shown as a decimal escape: 0xD800 is 55296.
  EXPECT_EQ(show(EncodeError("UTF-8", 0, 0xD800)), "cannot encode '\\55296' at index 0 in UTF-8");
}

class Utf16Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf16Decoding, StrictAndLossy) {
  const DecodeCase &c = GetParam();
  if (c.strict) {
    EXPECT_EQ(decodeUtf16le(c.bytes), *c.strict);
    // Encoding the text again must give the same bytes, which also shows that no byte order mark
    // is added.
    EXPECT_EQ(encodeUtf16le(*c.strict), c.bytes);
  } else {
    try {
      decodeUtf16le(c.bytes);
      ADD_FAILURE() << "decoded without error";
    } catch (const DecodeError &e) {
      // The offset is in bytes and points at the start of the offending unit: "h\0i" fails at 2,
      // where the incomplete unit begins.
      EXPECT_EQ(e.offset, c.badOffset) << e.show();
      EXPECT_EQ(e.encoding, "UTF-16LE");
    }
  }
  const ExactBuffer exact(c.bytes);
  EXPECT_EQ(decodeUtf16leLossy(exact.view()), c.lossy);
  if (!c.strict) {
    EXPECT_THROW(decodeUtf16le(exact.view()), DecodeError);
  }
}

// Here one replacement stands for one unpaired unit, and a leftover odd byte gets its own, so 3D
// D8 00 gives two. A high surrogate that is not followed by a low one is given up alone: in "two
// highs then low" the second high still pairs with the low. The pair D83D DE00 is 0x10000 + (0x3D
// << 10) + 0x200 = 0x1F600.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf16Decoding,
    ::testing::Values(
        DecodeCase{"empty", "", U"", 0, U""}, DecodeCase{"ascii", "h\0i\0"s, U"hi", 0, U"hi"},
        DecodeCase{"NUL", "\0\0"s, U"\0"s, 0, U"\0"s},
        DecodeCase{"BMP", "\xE9\x00\xAC\x20"s, U"\u00e9\u20ac", 0, U"\u00e9\u20ac"},
        DecodeCase{"pair", "\x3D\xD8\x00\xDE"s, U"\U0001F600", 0, U"\U0001F600"},
        DecodeCase{"odd length", "h\0i"s, std::nullopt, 2, U"h" + repl(1)},
        DecodeCase{"single byte", "h", std::nullopt, 0, repl(1)},
        DecodeCase{"high surrogate then unit", "\x3D\xD8h\0"s, std::nullopt, 0, repl(1) + U"h"},
        DecodeCase{"high surrogate at end", "h\0\x3D\xD8"s, std::nullopt, 2, U"h" + repl(1)},
        DecodeCase{"high surrogate then odd byte", "\x3D\xD8\x00"s, std::nullopt, 0, repl(2)},
        DecodeCase{"lone low surrogate", "\x00\xDEh\0"s, std::nullopt, 0, repl(1) + U"h"},
        DecodeCase{"two highs then low", "\x3D\xD8\x3D\xD8\x00\xDE"s, std::nullopt, 0,
                   repl(1) + U"\U0001F600"}));

TEST(Utf16Encoding, RejectsLoneSurrogates) {
  EXPECT_THROW(encodeUtf16le(Text(1, char32_t(0xDC00))), EncodeError);
  EXPECT_THROW(encodeUtf16le(Text(1, char32_t(0x110000))), EncodeError);
  // The substitute is itself a UTF-16 unit, so the question mark takes two bytes.
  EXPECT_EQ(encodeUtf16leLossy(U"a"s + char32_t(0xD800)), "a\0?\0"s);
}

TEST(Iconv, Latin1EncodesWhatItHasAndQuestionMarksTheRest) {
  const TextEncoding latin1 = mkTextEncoding("ISO-8859-1");
  EXPECT_EQ(latin1.kind(), TextEncoding::Kind::Iconv);
  EXPECT_EQ(latin1.name(), "ISO-8859-1");
  EXPECT_EQ(decode(latin1, "caf\xE9\xFF"), U"caf\u00e9\u00ff");
  EXPECT_EQ(encode(latin1, U"caf\u00e9"), "caf\xE9");
  // The euro sign and the surrogate each become a question mark; the last one was in the input and
  // passes through unchanged.
  EXPECT_EQ(encodeLossy(latin1, U"\u00e9\u20acx"s + char32_t(0xD800) + U"?"), "\xE9?x??");
  try {
    encode(latin1, U"a\u20ac");
    ADD_FAILURE() << "encoded the euro sign in Latin-1";
  } catch (const EncodeError &e) {
    // The index must count characters of the whole input, here the euro sign after the a.
    EXPECT_EQ(e.index, 1u);
    EXPECT_EQ(e.character, U'\u20ac');
    EXPECT_EQ(e.encoding, "ISO-8859-1");
  }
  // A long text crosses the conversion buffer.
  const Text longText(10000, U'\u00e9');
  EXPECT_EQ(decode(latin1, encode(latin1, longText)), longText);
}

TEST(Iconv, UndecodableAndTruncatedBytes) {
  // 0xA5 is not a character of Latin-3.
  const TextEncoding latin3 = mkTextEncoding("ISO-8859-3");
  // Two bad bytes in a row give two replacements, and decoding carries on with the z.
  EXPECT_EQ(decodeLossy(latin3, "a\xA5\xA5z"), U"a" + repl(2) + U"z");
  try {
    decode(latin3, "ab\xA5");
    ADD_FAILURE() << "decoded 0xA5 in Latin-3";
  } catch (const DecodeError &e) {
    EXPECT_EQ(e.offset, 2u);
  }
  // EUC-JP writes this character in two bytes, so the lead A4 alone is an incomplete sequence:
  // lossy decoding replaces it at the end of input and strict decoding throws.
  const TextEncoding eucjp = mkTextEncoding("EUC-JP");
  EXPECT_EQ(decode(eucjp, "\xA4\xA2"), U"\u3042");
  EXPECT_EQ(decodeLossy(eucjp, "a\xA4"), U"a" + repl(1));
  EXPECT_THROW(decode(eucjp, "a\xA4"), DecodeError);
}

// Some converters keep a character back until they see whether the next
// one combines with it (decoders of CP1255 and CP1258, the BIG5-HKSCS
// encoder); others are in a shift state (ISO-2022-JP). What they keep comes
// out at the end and before anything written past the converter, in order;
// a bad byte does not end a decoder's shift state.
struct HeldCase {
  const char *name;
  const char *charset;
  // A function, so that a row may decode or encode. Decoded text goes through show, which lets
  // both kinds be compared as std::string.
  std::function<std::string(const TextEncoding &)> run;
  std::string expected;
};

void PrintTo(const HeldCase &c, std::ostream *os) {
  *os << c.name;
}

class IconvHeld : public ::testing::TestWithParam<HeldCase> {};

TEST_P(IconvHeld, ComesOutInOrder) {
  const TextEncoding enc = mkTextEncoding(GetParam().charset);
  EXPECT_EQ(GetParam().run(enc), GetParam().expected);
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Converters, IconvHeld,
    ::testing::Values(HeldCase{"OneHebrewLetter", "CP1255",
                               [](const TextEncoding &e) { return show(decode(e, "\xE0")); },
                               show(U"\u05d0"s)},
                      HeldCase{"OneLatinLetter", "CP1258",
                               [](const TextEncoding &e) { return show(decode(e, "a")); },
                               show(U"a"s)},
                      HeldCase{"LetterBeforeABadByte", "CP1258",
                               [](const TextEncoding &e) {
                                 // The literal is split because b is a hexadecimal digit and would
                                 // otherwise be read as part of the \x81 escape.
                                 return show(decodeLossy(e, "a\x81"
                                                            "b"));
                               },
                               show(U"a"s + R + U"b")},
                      HeldCase{"BadByteInAShiftState", "ISO-2022-JP",
                               [](const TextEncoding &e) {
                                 return show(decodeLossy(e, "\x1b$BF|\x80K\\\x1b(B"));
                               },
                               show(U"\u65e5"s + R + U"\u672c")},
                      HeldCase{"QuestionMarkOutsideTheShiftState", "ISO-2022-JP",
                               [](const TextEncoding &e) {
                                 // The question mark is a single ASCII byte, so the converter has
                                 // to leave the two-byte state before it and enter again after it,
                                 // as the extra escape sequences in the expected bytes show.
                                 return encodeLossy(e, U"\u65e5"s + char32_t(0xD800) + U"\u672c");
                               },
                               "\x1b$BF|\x1b(B?\x1b$BK\\\x1b(B"},
                      HeldCase{"EscapedByteAfterAHeldLetter", "BIG5-HKSCS",
                               [](const TextEncoding &e) {
                                 // U+00CA can combine with what follows, so the encoder holds it
                                 // back. U+DCFF stands for the raw byte FF, which is written past
                                 // the converter, and 88 66 must be flushed before it or the bytes
                                 // would change places.
                                 return encode(e.withRoundTrip(), U"\u00ca"s + char32_t(0xDCFF));
                               },
                               "\x88\x66\xFF"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(Iconv, UnknownNamesAreIOErrors) {
  try {
    mkTextEncoding("NO-SUCH-CHARSET-42");
    ADD_FAILURE() << "made an encoding of an unknown name";
  } catch (const IOError &e) {
    EXPECT_EQ(e.kind, IOErrorType::NoSuchThing);
    EXPECT_EQ(e.location, "mkTextEncoding");
  }
  // An unrecognised suffix is refused even though the name before it is known.
  EXPECT_THROW(mkTextEncoding("UTF-8//NOSUCHSUFFIX"), IOError);
  // Names are matched without regard to case, and the hyphen in UTF-8 may be left out.
  EXPECT_EQ(mkTextEncoding("utf8"), utf8Encoding);
  EXPECT_EQ(mkTextEncoding("utf-16le").kind(), TextEncoding::Kind::Utf16LE);
}

// Round trip of every byte string through a round-trip encoding.
class RoundTrip : public ::testing::TestWithParam<const char *> {};

// Each sample is decoded to text and encoded again, and the bytes must match exactly, whether or
// not they are valid in the encoding.
TEST_P(RoundTrip, EveryByteStringComesBack) {
  const TextEncoding fs = mkTextEncoding(GetParam()).withRoundTrip();
  EXPECT_TRUE(fs.roundTrip());
  std::mt19937 rng(42);
  std::vector<std::string> samples;
  for (int b = 0; b < 256; ++b)
    samples.push_back(std::string(1, static_cast<char>(b)));
  // Every pair with a high first byte: the double-byte sequences of the
  // East Asian encodings, where several sequences may stand for one
  // character.
  for (int a = 0x80; a < 0x100; ++a)
    for (int b = 0; b < 0x100; ++b)
      samples.push_back({static_cast<char>(a), static_cast<char>(b)});
  for (int n = 0; n < 500; ++n) {
    std::string s(rng() % 24, '\0');
    // A quarter of the draws are forced into the high half and the others fall there half the
    // time, so about 5 in 8 bytes are 0x80 or above. Lengths run from 0 to 23, so empty strings
    // occur too.
    for (char &ch : s)
      ch = static_cast<char>(rng() % 4 == 0 ? 0x80 + rng() % 0x80 : rng() % 256);
    samples.push_back(s);
  }
  // A valid character, an impossible byte, an encoded surrogate and a lead cut off by the end. The
  // surrogate's three bytes have to be escaped one by one, as decoding them to a surrogate would
  // confuse them with an escape.
  samples.push_back("h\xC3\xA9\xFF\xED\xA0\x80\xC3");
  for (const std::string &bytes : samples) {
    const Text t = decode(fs, bytes);
    // In a round-trip encoding undecodable bytes are escaped, so the lossy decoder has nothing to
    // replace and must agree with the strict one.
    EXPECT_EQ(decodeLossy(fs, bytes), t);
    EXPECT_EQ(encode(fs, t), bytes) << show(t);
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, RoundTrip,
                         ::testing::Values("UTF-8", "ANSI_X3.4-1968", "ISO-8859-3", "BIG5",
                                           "BIG5-HKSCS", "CP1258", "ISO-2022-JP"),
                         [](const auto &row) {
                           std::string name = row.param;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names: "ANSI_X3.4-1968" becomes "ANSI_X3_4_1968". The charsets must
                           // stay distinct after this.
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return name;
                         });

// Byte sequences of BIG5 that decode to a character whose own sequence is
// another: escaped, so that they come back.
TEST(RoundTripEscapes, SequencesThatDoNotComeBackAreEscaped) {
  const TextEncoding big5 = mkTextEncoding("BIG5").withRoundTrip();
  EXPECT_EQ(decode(big5, "\xA4\x51"), U"\u5341");
  // Each byte is escaped on its own as 0xDC00 plus its value, so A2 CC gives U+DCA2 and U+DCCC.
  // The x and the full stop around them decode as usual.
  EXPECT_EQ(decode(big5, "x\xA2\xCC."), U"x"s + char32_t(0xDCA2) + char32_t(0xDCCC) + U".");
  EXPECT_EQ(encode(big5, decode(big5, "\xA2\xCC\xA4\x51")), "\xA2\xCC\xA4\x51");
}

TEST(RoundTripEscapes, UndecodableBytesBecomeLoneSurrogates) {
  const TextEncoding fs = utf8Encoding.withRoundTrip();
  // Round-trip mode is part of the name, and making an encoding from that name gives an equal one.
  EXPECT_EQ(fs.name(), "UTF-8//ROUNDTRIP");
  EXPECT_EQ(mkTextEncoding("UTF-8//ROUNDTRIP"), fs);
  EXPECT_EQ(decode(fs, "a\xFF\xC3\xA9"), U"a"s + char32_t(0xDCFF) + U"\u00e9");
  // Only the escapes of bytes 0x80..0xFF encode; other lone surrogates fail.
  EXPECT_THROW(encode(fs, Text(1, char32_t(0xDC41))), EncodeError);
  // U+D800 lies outside the escapes, so the lossy encoder substitutes for it instead of writing a
  // byte.
  EXPECT_EQ(encodeLossy(fs, Text(1, char32_t(0xD800))), "?");
  EXPECT_TRUE(fileSystemEncoding().roundTrip());
  EXPECT_EQ(encodeFS(decodeFS("x\x80y")), "x\x80y");
}

// The locale variables, restored after each test.
class LocaleEnvironment : public ::testing::Test {
protected:
  void SetUp() override {
    // Only variables that are set are recorded, and their values are copied into strings before
    // unsetenv can invalidate the pointers from getenv. Each test then starts with none of the
    // three set.
    for (const char *v : vars)
      if (const char *s = std::getenv(v))
        saved_.emplace_back(v, s);
    for (const char *v : vars)
      unsetenv(v);
  }
  void TearDown() override {
    // Cleared before restoring, so that a variable the test set but which was absent at the start
    // is absent again.
    for (const char *v : vars)
      unsetenv(v);
    for (const auto &[k, v] : saved_)
      setenv(k.c_str(), v.c_str(), 1);
  }
  static constexpr const char *vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(LocaleEnvironment, CLocaleIsAscii) {
  setenv("LANG", "C", 1);
  const TextEncoding enc = environmentLocaleEncoding();
  EXPECT_EQ(enc.kind(), TextEncoding::Kind::Ascii);
  EXPECT_EQ(enc.name(), "ANSI_X3.4-1968");
  // ASCII has no multi-byte sequences, so the two bytes of the accented letter are replaced
  // separately.
  EXPECT_EQ(decodeLossy(enc, "a\xC3\xA9"), U"a" + repl(2));
  EXPECT_EQ(encodeLossy(enc, U"\u00e9?"), "??");
  EXPECT_THROW(decode(enc, "\x80"), DecodeError);
}

TEST_F(LocaleEnvironment, Utf8LocaleAndPrecedenceOfTheVariables) {
  // The variables are added from the weakest to the strongest and none is removed, so each check
  // shows that the newest one wins over those still set.
  setenv("LANG", "C.UTF-8", 1);
  EXPECT_EQ(environmentLocaleEncoding(), utf8Encoding);
  setenv("LC_CTYPE", "C", 1); // LC_CTYPE overrides LANG
  EXPECT_EQ(environmentLocaleEncoding().kind(), TextEncoding::Kind::Ascii);
  setenv("LC_ALL", "C.UTF-8", 1); // LC_ALL overrides both
  EXPECT_EQ(environmentLocaleEncoding(), utf8Encoding);
}

TEST_F(LocaleEnvironment, UnknownLocaleFallsBackToAscii) {
  // The name ends in UTF-8, but the locale does not exist; the ending alone must not select UTF-8.
  setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
  EXPECT_EQ(environmentLocaleEncoding().kind(), TextEncoding::Kind::Ascii);
}

TEST_F(LocaleEnvironment, TheProgramsOwnLocaleStaysAsItIs) {
  // Calling setlocale with a null pointer only queries. The result is copied because a later
  // setlocale call may overwrite the string it points to.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  setenv("LC_ALL", "C.UTF-8", 1);
  environmentLocaleEncoding();
  EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
}

TEST(DefaultEncodings, InitialLocaleEncodingSurvivesChanges) {
  // Both encodings are read before the change: one to show that it does not follow the change, the
  // other to restore at the end, since the setting is shared by the tests that run later in this
  // process.
  const TextEncoding initial = initialLocaleEncoding();
  const TextEncoding before = localeEncoding();
  setLocaleEncoding(utf16leEncoding);
  EXPECT_EQ(localeEncoding(), utf16leEncoding);
  EXPECT_EQ(initialLocaleEncoding(), initial);
  setLocaleEncoding(before);
}

} // namespace

} // namespace CodecTest
