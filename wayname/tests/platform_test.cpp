// Platform paths: the platform flavours against the text flavours over the
// corpus, the uneven-length failure of WindowsString, the fronts, the
// encodings and the accepted path literals.
#include "FileSystemEncoding.hpp"
#include "Flavours.hpp"

#include <System/OsPath.hpp>
#include <System/OsPath/Internal.hpp>
#include <System/OsPath/Posix.hpp>
#include <System/OsPath/Windows.hpp>

#include <Kiln/Exception.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <variant>

namespace PlatformTest {

using namespace WaynameTest;

namespace {

// ---- differential: platform flavour against text flavour ----

struct Differential {
  // Key into the operation tables, and the tail of the generated test name.
  std::string op;
  // Chooses between the two corpora: pairs of short texts when true, single longer texts when
  // false.
  bool binary;
  bool windows;
};
// googletest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Differential.
void PrintTo(const Differential &d, std::ostream *os) {
  *os << (d.windows ? "Windows " : "POSIX ") << d.op;
}

class PlatformEqualsText : public ::testing::TestWithParam<Differential> {};

// Every text of up to four characters (about 31,000) for an operation of one
// path; every pair of texts of up to two characters for two paths.
TEST_P(PlatformEqualsText, OverTheCorpus) {
  const Differential &d = GetParam();
  // The names come from the POSIX text table, so the other three tables must hold each of them too
  // for at to find it.
  const Op &text = (d.windows ? textWindowsOps() : textPosixOps()).at(d.op);
  const Op &platform = (d.windows ? platformWindowsOps() : platformPosixOps()).at(d.op);
  // Both corpora are static, so the first row to run builds them and the later rows reuse them.
  // NUL is added to the alphabet for single paths but not for pairs.
  static const std::vector<Text> singles = corpus(corpusAlphabet + Text(1, U'\0'), corpusLength(4));
  static const std::vector<Text> shortOnes = corpus(corpusAlphabet, 2);
  std::size_t failures = 0;
  // The counter moves only on a mismatch, because && stops earlier when the results agree. Seven
  // mismatches print five pairs, and the final check then reports 7.
  const auto compare = [&](const Text &a, const Text &b) {
    if (text(a, b) != platform(a, b) && failures++ < 5)
      ADD_FAILURE() << Kiln::show(a) << " " << Kiln::show(b);
  };
  if (d.binary) {
    for (const Text &a : shortOnes)
      for (const Text &b : shortOnes)
        compare(a, b);
  } else {
    // The operations share one two-argument signature, so those of one path get an empty second
    // text.
    for (const Text &a : singles)
      compare(a, Text());
  }
  EXPECT_EQ(failures, 0u);
}

std::vector<Differential> differentials() {
  // A name missing from this list counts as an operation of one path. An operation of two paths
  // left out here would therefore be compared with an empty second argument and nothing else.
  const std::vector<std::string> binary = {
      "joinDrive",        "addExtension",   "replaceExtension", "replaceExtensions",
      "isExtensionOf",    "stripExtension", "replaceFileName",  "replaceBaseName",
      "replaceDirectory", "combine",        "equalWayname",     "makeRelative"};
  std::vector<Differential> out;
  for (const bool windows : {false, true})
    for (const auto &[name, op] : textPosixOps()) {
      const bool isBinary = std::find(binary.begin(), binary.end(), name) != binary.end();
      // joinPath gets hand-picked rows in the JoinPath test instead.
      if (name != "joinPath")
        out.push_back({name, isBinary, windows});
    }
  return out;
}

// Test names must be unique and hold just letters, digits and underscores. The prefix keeps the
// two rule sets apart, as in Posix_combine and Windows_combine.
INSTANTIATE_TEST_SUITE_P(Corpus, PlatformEqualsText, ::testing::ValuesIn(differentials()),
                         [](const auto &row) {
                           return (row.param.windows ? "Windows_" : "Posix_") + row.param.op;
                         });

// A plain TEST may share the suite name, since the parameterised rows are registered under
// Corpus/PlatformEqualsText.
TEST(PlatformEqualsText, JoinPath) {
  for (const Text &xs : {Text(), Text(U"a"), Text(U"a|b"), Text(U"/|a|b"), Text(U"a|/b|c"),
                         Text(U"a||b"), Text(U"c:|x"), Text(U"a\\|c:\\|b"), Text(U"|")}) {
    EXPECT_EQ(textPosixOps().at("joinPath")(xs, U""), platformPosixOps().at("joinPath")(xs, U""));
    EXPECT_EQ(textWindowsOps().at("joinPath")(xs, U""),
              platformWindowsOps().at("joinPath")(xs, U""));
  }
}

// ---- WindowsString of odd byte length ----

namespace OW = System::OsPath::Windows;
using System::OsPath::UnevenLengthError;

WindowsString w(const Text &t) {
  return WindowsPaths::to(t);
}
// Three bytes cannot be divided into 16-bit units. Construction accepts them, and the error comes
// later, from an operation that reads the units.
const WindowsString odd(std::string("abc"));

// Every operation of one path reads its units, so each fails on it.
TEST(UnevenLength, EveryOperationOfOnePathFails) {
  EXPECT_THROW(OW::splitSearchPath(odd), UnevenLengthError);
  EXPECT_THROW(OW::splitDrive(odd), UnevenLengthError);
  EXPECT_THROW(OW::takeDrive(odd), UnevenLengthError);
  EXPECT_THROW(OW::hasDrive(odd), UnevenLengthError);
  EXPECT_THROW(OW::isDrive(odd), UnevenLengthError);
  EXPECT_THROW(OW::isRelative(odd), UnevenLengthError);
  EXPECT_THROW(OW::isAbsolute(odd), UnevenLengthError);
  EXPECT_THROW(OW::splitExtension(odd), UnevenLengthError);
  EXPECT_THROW(OW::takeExtensions(odd), UnevenLengthError);
  EXPECT_THROW(OW::hasExtension(odd), UnevenLengthError);
  EXPECT_THROW(OW::splitFileName(odd), UnevenLengthError);
  EXPECT_THROW(OW::takeBaseName(odd), UnevenLengthError);
  EXPECT_THROW(OW::hasTrailingPathSeparator(odd), UnevenLengthError);
  EXPECT_THROW(OW::addTrailingPathSeparator(odd), UnevenLengthError);
  EXPECT_THROW(OW::dropTrailingPathSeparator(odd), UnevenLengthError);
  EXPECT_THROW(OW::takeDirectory(odd), UnevenLengthError);
  EXPECT_THROW(OW::splitPath(odd), UnevenLengthError);
  EXPECT_THROW(OW::splitDirectories(odd), UnevenLengthError);
  EXPECT_THROW(OW::normalise(odd), UnevenLengthError);
  EXPECT_THROW(OW::isValid(odd), UnevenLengthError);
  EXPECT_THROW(OW::makeValid(odd), UnevenLengthError);
  // With two arguments, odd is tried in each position, so a version that checks one side alone
  // would fail here.
  EXPECT_THROW(OW::equalWayname(odd, w(U"")), UnevenLengthError);
  EXPECT_THROW(OW::equalWayname(w(U"a"), odd), UnevenLengthError);
  EXPECT_THROW(OW::makeRelative(odd, w(U"")), UnevenLengthError);
  EXPECT_THROW(OW::makeRelative(w(U""), odd), UnevenLengthError);
}

TEST(UnevenLength, TheEmptyStringIsWellFormed) {
  // Zero bytes is an even length, so nothing throws and the ordinary rules for an empty path
  // apply: it is invalid, normalises to "." and is repaired to "_".
  const WindowsString empty;
  EXPECT_FALSE(OW::isValid(empty));
  EXPECT_EQ(OW::normalise(empty), w(U"."));
  EXPECT_TRUE(OW::equalWayname(empty, w(U".")));
  EXPECT_EQ(OW::makeValid(empty), w(U"_"));
  EXPECT_TRUE(OW::splitSearchPath(empty).empty());
}

// An argument that an operation passes on whole is not read, so its length
// is not checked; one that the rules look at is.
TEST(UnevenLength, ArgumentsPassedOnWholeAreNotRead) {
  // When one side is empty the other comes back as it is, in either position.
  EXPECT_EQ(OW::joinDrive(WindowsString(), odd), odd);
  EXPECT_EQ(OW::joinDrive(odd, WindowsString()), odd);
  // The drive ends in a separator, so the rest is appended byte for byte: 4 + 3 = 7 bytes, again
  // uneven. That is why the comparison goes through bytes(). The next row does the same for a
  // letter drive.
  EXPECT_EQ(OW::joinDrive(w(UR"(a\)"), odd).bytes(), w(UR"(a\)").bytes() + "abc");
  EXPECT_EQ(OW::joinDrive(w(U"c:"), odd).bytes(), w(U"c:").bytes() + "abc");
  EXPECT_THROW(OW::joinDrive(w(U"a"), odd), UnevenLengthError);
  EXPECT_THROW(OW::joinDrive(odd, w(U"x")), UnevenLengthError);

  // A second path that is empty returns the first one, and a second path that is rooted or has a
  // drive replaces it, so odd goes unread in these three rows. A plain relative "x" makes combine
  // look at it.
  EXPECT_EQ(OW::combine(odd, WindowsString()), odd);
  EXPECT_EQ(OW::combine(odd, w(UR"(\x)")), w(UR"(\x)"));
  EXPECT_EQ(OW::combine(odd, w(U"c:x")), w(U"c:x"));
  EXPECT_THROW(OW::combine(odd, w(U"x")), UnevenLengthError);
  // The second path decides whether the first is dropped, so it is read even when the first is
  // empty.
  EXPECT_THROW(OW::combine(w(U""), odd), UnevenLengthError);
  EXPECT_EQ(odd / WindowsString(), odd);

  // An empty extension leaves the path as it is, while a non-empty one needs the units of both
  // arguments.
  EXPECT_EQ(OW::addExtension(odd, WindowsString()), odd);
  EXPECT_THROW(OW::addExtension(odd, w(U"e")), UnevenLengthError);
  EXPECT_THROW(OW::addExtension(w(U"x"), odd), UnevenLengthError);
  EXPECT_EQ(OW::stripExtension(WindowsString(), odd), odd);
  EXPECT_THROW(OW::stripExtension(w(U"e"), odd), UnevenLengthError);
  EXPECT_THROW(OW::isExtensionOf(odd, w(U"x.e")), UnevenLengthError);

  // "a/" has no file name to put behind the new directory, so odd is the whole result. With "a/b"
  // a name has to be joined on, and odd is read.
  EXPECT_EQ(OW::replaceDirectory(w(U"a/"), odd), odd);
  EXPECT_THROW(OW::replaceDirectory(w(U"a/b"), odd), UnevenLengthError);
  EXPECT_THROW(OW::replaceDirectory(odd, w(U"d")), UnevenLengthError);
  // Nothing precedes or follows the base name in "x", so the result is odd itself. In the next row
  // the directory ends in a separator and the result is 8 + 3 = 11 bytes.
  EXPECT_EQ(OW::replaceBaseName(w(U"x"), odd), odd);
  EXPECT_EQ(OW::replaceBaseName(w(UR"(dir\)"), odd).bytes(), w(UR"(dir\)").bytes() + "abc");
  EXPECT_THROW(OW::replaceBaseName(w(UR"(\\srv)"), odd), UnevenLengthError);
  EXPECT_THROW(OW::replaceBaseName(w(U"a.txt"), odd), UnevenLengthError);
  EXPECT_THROW(OW::replaceFileName(w(UR"(a\b)"), odd), UnevenLengthError);
  EXPECT_THROW(OW::replaceExtension(w(U"a.b"), odd), UnevenLengthError);

  // A single element is returned unread. In the last row the rooted "/x" displaces odd, just as it
  // does in combine.
  EXPECT_EQ(OW::joinPath({odd}), odd);
  EXPECT_THROW(OW::joinPath({odd, w(U"x")}), UnevenLengthError);
  EXPECT_EQ(OW::joinPath({odd, w(U"/x")}), w(U"/x"));
}

TEST(UnevenLength, ErrorText) {
  EXPECT_EQ(UnevenLengthError(3).show(), "16-bit string of uneven byte length 3");
}

// ---- the fronts ----

TEST(Fronts, NativeFrontIsThePosixFront) {
  namespace O = System::OsPath;
  namespace OP = System::OsPath::Posix;
  // The three operations differ in what they return: a truth value, a path and a list. Passing a
  // PosixString to the native front also makes this test compile only where that is the native
  // path type.
  for (const Text &t : corpus(corpusAlphabet, 3)) {
    const PosixString x = PosixPaths::to(t);
    ASSERT_EQ(O::isValid(x), OP::isValid(x));
    ASSERT_EQ(O::normalise(x), OP::normalise(x));
    ASSERT_EQ(O::splitDirectories(x), OP::splitDirectories(x));
  }
  // Joining no elements gives the empty string, not ".".
  EXPECT_EQ(O::joinPath({}), PosixString());
  EXPECT_EQ(O::joinPath({PosixString("a/b")}), PosixString("a/b"));
  EXPECT_EQ(OW::joinPath({}), WindowsString());
  EXPECT_EQ(PosixString("/usr") / PosixString("lib"), PosixString("/usr/lib"));
  // No separator goes in after a bare letter drive: "C:x" is relative to the current directory of
  // that drive, whereas "C:\x" would start at its root.
  EXPECT_EQ(w(U"C:") / w(U"x"), w(U"C:x"));
}

TEST(Fronts, DisplayForm) {
  // Escapes are decimal and go by unit. The same letter shows as two bytes in a PosixString, 0xC3
  // = 195 and 0xA9 = 169, but as one 16-bit unit in a WindowsString, 0xE9 = 233.
  EXPECT_EQ(Kiln::show(PosixString("a\\b\"\xC3\xA9\n")), "\"a\\\\b\\\"\\195\\169\\n\"");
  EXPECT_EQ(Kiln::show(w(U"c:\\\u00e9")), "\"c:\\\\\\233\"");
}

// ---- encodings ----

namespace OI = System::OsPath::Internal;
using System::OsPath::Encoding::TextEncoding;
// Built by a cast because C++ does not allow a surrogate to be written as a universal character
// name.
const Text loneSurrogate(1, char32_t(0xD800));

TEST(Encodings, Utf8RoundTrip) {
  const Text t = U"/home/\u00e9t\u00e9/\U0001F600";
  const PosixString p = OI::encodeUtf(t);
  // The accented letters take two bytes each and U+1F600 takes four, while the ASCII characters
  // stay single bytes.
  EXPECT_EQ(p.bytes(), "/home/\xC3\xA9t\xC3\xA9/\xF0\x9F\x98\x80");
  EXPECT_EQ(OI::decodeUtf(p), t);
}

TEST(Encodings, LoneSurrogatesCannotBeEncoded) {
  EXPECT_THROW(OI::encodeUtf(U"a" + loneSurrogate), Kiln::EncodeError);
  // The message matters here as well as the type, hence the try block. ADD_FAILURE covers the case
  // where nothing is thrown.
  try {
    OI::unsafeEncodeUtf(U"a" + loneSurrogate);
    ADD_FAILURE() << "no error";
  } catch (const Kiln::ErrorCall &e) {
    // 55296 is 0xD800 in decimal, and the index counts from zero, so the surrogate after "a" is at
    // 1.
    EXPECT_EQ(e.message(), "cannot encode '\\55296' at index 1 in UTF-8");
  }
  EXPECT_EQ(OI::unsafeEncodeUtf(U"abc"), PosixString("abc"));
  // encodeWith hands the error back in a variant instead of throwing. The first encoding is the
  // one in use here, and the second differs from it so that a mix-up would show in the reported
  // name.
  const auto utf8 = OI::encodeWith(TextEncoding::Utf8, TextEncoding::Utf16le, loneSurrogate);
  ASSERT_TRUE(std::holds_alternative<Kiln::EncodeError>(utf8));
  EXPECT_EQ(std::get<Kiln::EncodeError>(utf8).encoding, "UTF-8");
  const auto utf16 = OI::encodeWith(TextEncoding::Utf16le, TextEncoding::Utf8, loneSurrogate);
  ASSERT_TRUE(std::holds_alternative<Kiln::EncodeError>(utf16));
  EXPECT_EQ(std::get<Kiln::EncodeError>(utf16).show(),
            "cannot encode '\\55296' at index 0 in UTF-16LE");
  // A lone surrogate outside the escape range has no file-system encoding.
  EXPECT_THROW(OI::encodeFS(loneSurrogate), Kiln::EncodeError);
}

TEST(Encodings, EncodeWithUsesTheEncodingForPosixHosts) {
  const auto r = OI::encodeWith(TextEncoding::Utf16le, TextEncoding::Utf8, U"a\U0001F600");
  ASSERT_TRUE(std::holds_alternative<PosixString>(r));
  // U+1F600 is the surrogate pair D83D DE00, stored low byte first as 3D D8 00 DE after 61 00 for
  // "a". The explicit length of 6 is needed because a plain C string would end at the first NUL.
  EXPECT_EQ(std::get<PosixString>(r).bytes(), std::string("a\0\x3D\xD8\x00\xDE", 6));
  const auto back =
      OI::decodeWith(TextEncoding::Utf16le, TextEncoding::Utf8, std::get<PosixString>(r));
  ASSERT_TRUE(std::holds_alternative<Text>(back));
  EXPECT_EQ(std::get<Text>(back), U"a\U0001F600");
}

TEST(Encodings, DecodingFailures) {
  EXPECT_THROW(OI::decodeUtf(PosixString("\xFF")), Kiln::DecodeError);
  // Three bytes leave half a UTF-16 unit over.
  EXPECT_TRUE(std::holds_alternative<Kiln::DecodeError>(
      OI::decodeWith(TextEncoding::Utf16le, TextEncoding::Utf8, PosixString("abc"))));
  // The unit 0xD800 is a high surrogate with nothing after it.
  EXPECT_TRUE(std::holds_alternative<Kiln::DecodeError>(OI::decodeWith(
      TextEncoding::Utf16le, TextEncoding::Utf8, PosixString(std::string("\x00\xD8", 2)))));
  // The unit 0xDC00 is a low surrogate with no high one before it, followed by an ordinary "A".
  EXPECT_TRUE(std::holds_alternative<Kiln::DecodeError>(OI::decodeWith(
      TextEncoding::Utf16le, TextEncoding::Utf8, PosixString(std::string("\x00\xDC\x41\x00", 4)))));
  // 0xC3 opens a two-byte UTF-8 sequence whose second byte is absent.
  EXPECT_TRUE(std::holds_alternative<Kiln::DecodeError>(
      OI::decodeWith(TextEncoding::Utf8, TextEncoding::Utf16le, PosixString("\xC3"))));
}

// Any bytes go through the file-system encoding and back unchanged: every
// string of up to two bytes, and random longer ones.
TEST(Encodings, FileSystemEncodingRoundTripsArbitraryBytes) {
  // The expectations below hold for UTF-8 with the round-trip escapes, so this is set up before
  // the first call of decodeFS or encodeFS.
  const FileSystemEncoding utf8("UTF-8//ROUNDTRIP");
  // The list starts with the empty string and grows to 1 + 256 + 65,536 + 20,000 = 85,793 inputs.
  std::vector<std::string> inputs{""};
  for (int a = 0; a < 256; ++a) {
    inputs.push_back(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b)
      inputs.push_back(std::string{static_cast<char>(a), static_cast<char>(b)});
  }
  // The fixed seed repeats the same inputs from run to run. Lengths start at 3, where the
  // exhaustive part stops.
  std::mt19937 rng(7);
  // The distribution draws int and the loop casts, since the standard does not permit char as its
  // type.
  std::uniform_int_distribution<int> byte(0, 255), len(3, 12);
  for (int i = 0; i < 20000; ++i) {
    std::string s;
    for (int k = len(rng); k > 0; --k)
      s += static_cast<char>(byte(rng));
    inputs.push_back(s);
  }
  for (const std::string &s : inputs) {
    const PosixString p(s);
    // The order matters: bytes to text and back is exact, but text to bytes and back need not be.
    // The escapes U+DCC3 U+DCA9 encode to C3 A9, which decodes as one accented letter.
    ASSERT_EQ(OI::encodeFS(OI::decodeFS(p)), p) << Kiln::show(p);
  }
  // Well-formed UTF-8 decodes as UTF-8; other bytes as U+DC00 plus the byte.
  EXPECT_EQ(OI::decodeFS(PosixString("\xC3\xA9\xFF\xED\xA0\x80")),
            (Text{0xE9, 0xDCFF, 0xDCED, 0xDCA0, 0xDC80}));
  EXPECT_EQ(OI::encodeFS(U"\u00e9"), PosixString("\xC3\xA9"));
}

TEST(Encodings, PackAndUnpack) {
  // The NUL and the byte 0xFF show that packing neither stops at a terminator nor requires valid
  // UTF-8.
  const std::vector<char> units{'/', 'a', '\0', '\xFF'};
  EXPECT_EQ(OI::unpack(OI::pack(units)), units);
  const PosixString p(std::string("x\0\x80y", 4));
  EXPECT_EQ(OI::pack(OI::unpack(p)), p);
  EXPECT_EQ(OI::pack({}), PosixString());
  // Both bytes are kept, so fromBytes counts the trailing NUL and takes bytes that are not UTF-8.
  EXPECT_EQ(OI::fromBytes(std::string("\xFF\x00", 2)).size(), 2u);
}

// ---- accepted path literals ----

TEST(Literals, AcceptedLiteralsHoldTheEncodedUnits) {
  using System::OsPath::Internal::operator""_osp;
  using System::OsPath::Posix::operator""_pstr;
  EXPECT_EQ(U"/usr/lib"_pstr, PosixString("/usr/lib"));
  EXPECT_EQ(U"\u00e9t\u00e9"_osp, PosixString("\xC3\xA9t\xC3\xA9"));
  // Literals are held to the rules of their own flavour: "nul" is an ordinary name under POSIX
  // rules, though reserved under Windows rules.
  EXPECT_EQ(U"c:\\nul"_pstr, PosixString("c:\\nul"));
  // The _osp literal follows the native POSIX rules here, so a colon after the drive is accepted.
  EXPECT_EQ(U"c:\\a:b"_osp, PosixString("c:\\a:b"));
  {
    using System::OsPath::Windows::operator""_pstr;
    // The using-declaration in this block hides the outer _pstr, so the same suffix now gives a
    // WindowsString. U+1F600 becomes two units.
    EXPECT_EQ(U"c:\\x\U0001F600"_pstr, WindowsString::fromUnits(u"c:\\x\U0001F600"));
    EXPECT_EQ(U"\\\\server\\share"_pstr, w(UR"(\\server\share)"));
  }
}

// In the place of a pattern: exact equality, unit for unit.
TEST(Literals, MatchExactly) {
  using System::OsPath::Internal::operator""_osp;
  using System::OsPath::Posix::operator""_pstr;
  const auto classify = [](const PosixString &p) {
    // The comparison does not normalise, so "foo" falls through to 0 here although equalWayname
    // treats it as equal to "foo/". Letter case counts too: "a" gives 0 and "A" gives 2.
    if (p == U"foo/"_pstr)
      return 1;
    if (p == U"A"_osp)
      return 2;
    return 0;
  };
  EXPECT_EQ(classify(PosixString("foo")), 0);
  EXPECT_EQ(classify(PosixString("foo/")), 1);
  EXPECT_EQ(classify(PosixString("a")), 0);
  EXPECT_EQ(classify(PosixString("A")), 2);
}

} // namespace

} // namespace PlatformTest
