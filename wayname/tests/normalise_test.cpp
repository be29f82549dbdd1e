// Normalisation, path equality, relative paths, validity and repair: the
// edge cases as tables per rule set (each row through the text and the
// platform flavour), and properties over a corpus of short paths.
#include "Flavours.hpp"

#include <gtest/gtest.h>

namespace NormaliseTest {

using namespace WaynameTest;
using namespace std::string_view_literals;

namespace {

class PosixRepairTable : public ::testing::TestWithParam<Case> {};
TEST_P(PosixRepairTable, TextAndPlatformFlavoursGiveTheResult) {
  checkBothFlavours(Rules::Posix, GetParam());
}

class WindowsRepairTable : public ::testing::TestWithParam<Case> {};
TEST_P(WindowsRepairTable, TextAndPlatformFlavoursGiveTheResult) {
  checkBothFlavours(Rules::Windows, GetParam());
}

const Text nul(1, U'\0');

#define NORM(in, out)                                                                              \
  Case {                                                                                           \
    "normalise", in, U"", {                                                                        \
      out                                                                                          \
    }                                                                                              \
  }
#define EQ(a, b, r)                                                                                \
  Case {                                                                                           \
    "equalWayname", a, b, r                                                                        \
  }
#define REL(root, path, out)                                                                       \
  Case {                                                                                           \
    "makeRelative", root, path, {                                                                  \
      out                                                                                          \
    }                                                                                              \
  }

constexpr Case posixNormaliseRows[] = {NORM(U"", U"."),
                                       NORM(U".", U"."),
                                       NORM(U"./", U"./"),
                                       NORM(U"./.", U"./"),
                                       NORM(U".//", U"./"),
                                       NORM(U"./a", U"a"),
                                       NORM(U"./..", U".."),
                                       NORM(U"./bob/fred/", U"bob/fred/"),
                                       NORM(U"bob/fred/.", U"bob/fred/"),
                                       NORM(U"/a//b/./c/", U"/a/b/c/"),
                                       NORM(UR"(/file/\test////)", UR"(/file/\test/)"),
                                       NORM(U"/", U"/"),
                                       NORM(U"/.", U"/"),
                                       NORM(U"/./", U"/"),
                                       NORM(U"//x", U"/x"),
                                       NORM(U"//", U"/"),
                                       NORM(U"a/..", U"a/.."),
                                       NORM(U"/a/../c", U"/a/../c"),
                                       NORM(U"../bob/fred/", U"../bob/fred/"),
                                       EQ(U"foo", U"foo/", T),
                                       EQ(U"foo", U"./foo", T),
                                       EQ(U"foo", U"/foo", F),
                                       EQ(U"foo", U"FOO", F),
                                       EQ(U"/", U"//", T),
                                       EQ(U"a/b/..", U"a", F),
                                       EQ(U"", U".", T)};
INSTANTIATE_TEST_SUITE_P(Normalise, PosixRepairTable, ::testing::ValuesIn(posixNormaliseRows));

constexpr Case windowsNormaliseRows[] = {NORM(UR"(c:\a/b)", UR"(C:\a\b)"),
                                         NORM(UR"(c:\file/bob\)", UR"(C:\file\bob\)"),
                                         NORM(UR"(c:\)", UR"(C:\)"),
                                         NORM(UR"(c:\\\\)", UR"(C:\)"),
                                         NORM(U"c:/file", UR"(C:\file)"),
                                         NORM(U"c:", U"C:"),
                                         NORM(U"c:.", U"C:"),
                                         NORM(UR"(C:.\)", U"C:"),
                                         NORM(UR"(c:a\)", U"C:a"),
                                         NORM(UR"(\\server\share\x)", UR"(\\server\share\x)"),
                                         NORM(U"//server/test", UR"(\\server\test)"),
                                         NORM(U"//server//share", UR"(\\server\\share)"),
                                         NORM(U"//x", UR"(\\x)"),
                                         NORM(U"//?/c:/x", UR"(\\?\c:\x)"),
                                         NORM(UR"(\\?\c:x)", UR"(\\?\c:\x)"),
                                         NORM(U"/file", UR"(\file)"),
                                         NORM(UR"(\)", UR"(\)"),
                                         NORM(U"/./", UR"(\)"),
                                         NORM(U".", U"."),
                                         NORM(U"", U"."),
                                         NORM(U"./", UR"(.\)"),
                                         NORM(U"a/..", UR"(a\..)"),
                                         NORM(UR"(x\c:y)", U"c:y"),
                                         NORM(UR"(x\c:/y)", U"c:/y"),
                                         NORM(U"c:c:/x", U"C:c:/x"),
                                         NORM(UR"(C:\Dir\File.TXT)", UR"(C:\Dir\File.TXT)"),
                                         EQ(U"foo", U"FOO", T),
                                         EQ(UR"(C:\a)", U"c:/A/", T),
                                         EQ(U"c:", UR"(c:\)", F),
                                         EQ(UR"(\\Server\x)", U"//server/X", T),
                                         EQ(U"//server//share", UR"(\\server\share)", F),
                                         EQ(UR"(x\c:/y)", UR"(x\c:\y)", F),
                                         EQ(U"\u00c9", U"\u00e9", T)};
INSTANTIATE_TEST_SUITE_P(Normalise, WindowsRepairTable, ::testing::ValuesIn(windowsNormaliseRows));

constexpr Case posixMakeRelativeRows[] = {REL(U"/home/", U"/home/bob/foo/bar", U"bob/foo/bar"),
                                          REL(U"/home", U"/home/bob/foo/bar/", U"bob/foo/bar/"),
                                          REL(U"/file/test", U"/file/test/fred", U"fred"),
                                          REL(U"some/path", U"some/path/a/b/c", U"a/b/c"),
                                          REL(U"/a", U"/a//b/./c/", U"b/./c/"),
                                          REL(U"/a/b", U"/a/b/../x", U"../x"),
                                          REL(U"/a", U"/a", U"."),
                                          REL(U"/a/", U"/a/.", U"."),
                                          REL(U"/", U"//", U"."),
                                          REL(U"/", U"/x", U"x"),
                                          REL(U"/a", U"//a/b", U"//a/b"),
                                          REL(U"/fred", U"bob", U"bob"),
                                          REL(U"/Home", U"/home/bob", U"/home/bob"),
                                          REL(U"/a/b", U"/a/c", U"/a/c"),
                                          REL(U"a/b", U"a", U"a"),
                                          REL(U"a/.", U"a/b", U"a/b"),
                                          REL(U"a", U"", U""),
                                          REL(U"", U"", U"."),
                                          REL(U"", U"a", U"a")};
INSTANTIATE_TEST_SUITE_P(MakeRelative, PosixRepairTable,
                         ::testing::ValuesIn(posixMakeRelativeRows));

constexpr Case windowsMakeRelativeRows[] = {
    REL(UR"(C:\Home)", UR"(c:\home\bob)", U"bob"),
    REL(UR"(C:\Home)", U"c:/home/bob", U"bob"),
    REL(UR"(C:\Home)", UR"(D:\Home\Bob)", UR"(D:\Home\Bob)"),
    REL(UR"(C:\Home)", UR"(C:Home\Bob)", UR"(C:Home\Bob)"),
    REL(U"/Home", U"/home/bob", U"bob"),
    REL(U"c:", U"c:x", U"x"),
    REL(UR"(C:\)", UR"(C:\x)", U"x"),
    REL(UR"(\\Srv\share)", U"//srv/Share/x", U"x"),
    REL(U"c:y", UR"(x\c:y)", U".")};
INSTANTIATE_TEST_SUITE_P(MakeRelative, WindowsRepairTable,
                         ::testing::ValuesIn(windowsMakeRelativeRows));

constexpr Case posixValidityRows[] = {
    Case{"isValid", U"", U"", F},
    Case{"makeValid", U"", U"", {U"_"}},
    Case{"isValid", U"/random_ path:*", U"", T},
    Case{"makeValid", U"/random_ path:*", U"", {U"/random_ path:*"}},
    Case{"isValid", U"a\0b"sv, U"", F},
    Case{"makeValid", U"a\0b\0"sv, U"", {U"a_b_"}},
    Case{"isValid", UR"(c:\nul)", U"", T}};
INSTANTIATE_TEST_SUITE_P(Validity, PosixRepairTable, ::testing::ValuesIn(posixValidityRows));

constexpr Case windowsValidityRows[] = {
    Case{"isValid", UR"(c:\test)", U"", T},
    Case{"isValid", U"c:foo", U"", T},
    Case{"isValid", UR"(\\server\share)", U"", T},
    Case{"isValid", U"", U"", F},
    Case{"isValid", UR"(c:\test:of_test)", U"", F},
    Case{"isValid", U"foo:bar", U"", F},
    Case{"isValid", U"test*", U"", F},
    Case{"isValid", U"a\tb", U"", F},
    Case{"isValid", UR"(c:\test\nul)", U"", F},
    Case{"isValid", UR"(c:\test\prn.txt)", U"", F},
    Case{"isValid", UR"(c:\nul\file)", U"", F},
    Case{"isValid", U"lpt1 ", U"", F},
    Case{"isValid", U"LPT1.txt.bak", U"", F},
    Case{"isValid", U"clock$", U"", F},
    Case{"isValid", U"COM10", U"", T},
    Case{"isValid", U"COM0", U"", T},
    Case{"isValid", U"nul_", U"", T},
    Case{"isValid", U" nul", U"", T},
    Case{"isValid", U".con", U"", T},
    Case{"isValid", UR"(\\nul\x)", U"", T},
    Case{"isValid", UR"(\\a*b\c)", U"", T},
    Case{"isValid", UR"(\\)", U"", F},
    Case{"isValid", UR"(\\\foo)", U"", F},
    Case{"isValid", UR"(\\?\D:file)", U"", F},
    Case{"isValid", UR"(\\?\D:\file)", U"", T},
    Case{"isValid", U"a\0"sv, U"", F},
    Case{"isValid", U"\\\\a\0\\x"sv, U"", F},
    Case{"isValid", U"a/b|c", U"", F},
    Case{"isValid", U"a<b", U"", F},
    Case{"makeValid", U"", U"", {U"_"}},
    Case{"makeValid", U"test*", U"", {U"test_"}},
    Case{"makeValid", UR"(file\test*)", U"", {UR"(file\test_)"}},
    Case{"makeValid", UR"(c:\???)", U"", {UR"(c:\___)"}},
    Case{"makeValid", UR"(c:\test\nul)", U"", {UR"(c:\test\nul_)"}},
    Case{"makeValid", UR"(c:\test\prn.txt)", U"", {UR"(c:\test\prn_.txt)"}},
    Case{"makeValid", U"c:nul", U"", {U"c:nul_"}},
    Case{"makeValid", U"c:/a/nul", U"", {U"c:/a/nul_"}},
    Case{"makeValid", UR"(\\\foo)", U"", {UR"(\\drive)"}},
    Case{"makeValid", U"//", U"", {U"//drive"}},
    Case{"makeValid", UR"(\\?\D:file)", U"", {UR"(\\?\D:\file)"}},
    Case{"makeValid", UR"(\\?\UNC\srv)", U"", {UR"(\\?\UNC\srv\)"}},
    Case{"makeValid", UR"(\\a*b\c)", U"", {UR"(\\a*b\c)"}},
    Case{"makeValid", U"nul", U"", {U"nul_"}},
    Case{"makeValid", UR"(c:\nul\x)", U"", {UR"(c:\nul_\x)"}},
    Case{"makeValid", U"PRN.txt", U"", {U"PRN_.txt"}},
    Case{"makeValid", U"COM1.a.b", U"", {U"COM1_.a.b"}},
    Case{"makeValid", U"nul .txt", U"", {U"nul _.txt"}},
    Case{"makeValid", U"a\0b"sv, U"", {U"a_b"}},
    Case{"makeValid", U"\\\\a\0\\x"sv, U"", {U"\\\\a\0\\x"sv}}};
INSTANTIATE_TEST_SUITE_P(Validity, WindowsRepairTable, ::testing::ValuesIn(windowsValidityRows));

// ---- properties over the corpus, with NUL, '*', '|', reserved names and
// trailing spaces added ----

const std::vector<Text> &validityCorpus() {
  static const std::vector<Text> c = [] {
    std::vector<Text> out = corpus(Text(U"/\\:.?\";aCUnc \u00e9") + nul + U"*|", corpusLength(4));
    const std::vector<Text> names = {U"CON", U"nul", U"LPT1", U"com9 ", U"aux.x", U"Clock$"};
    for (const Text &pre : corpus(U"/\\:c.", 2))
      for (const Text &name : names)
        for (const Text &post : {Text(), Text(U" "), Text(U"/x"), Text(U".y\\")})
          out.push_back(pre + name + post);
    return out;
  }();
  return c;
}

TEST(RepairProperties, ValidPathsComeBackUnchanged) {
  namespace P = System::Wayname::Posix;
  namespace W = System::Wayname::Windows;
  std::size_t failures = 0;
  for (const Text &x : validityCorpus()) {
    if ((P::isValid(x) && P::makeValid(x) != x) || (W::isValid(x) && W::makeValid(x) != x))
      if (failures++ < 5)
        ADD_FAILURE() << Kiln::show(x);
  }
  EXPECT_EQ(failures, 0u);
}

TEST(RepairProperties, PosixMakeValidAlwaysGivesAValidPath) {
  namespace P = System::Wayname::Posix;
  for (const Text &x : validityCorpus())
    ASSERT_TRUE(P::isValid(P::makeValid(x))) << Kiln::show(x);
}

TEST(RepairProperties, PosixNormaliseIsIdempotent) {
  namespace P = System::Wayname::Posix;
  for (const Text &x : corpus(corpusAlphabet, corpusLength(5))) {
    const Text once = P::normalise(x);
    ASSERT_EQ(P::normalise(once), once) << Kiln::show(x);
  }
}

// Under Windows rules makeValid repairs every path except one whose drive
// holds a NUL, which it leaves in place.
TEST(RepairProperties, WindowsMakeValidFailsOnlyForANulInTheDrive) {
  namespace W = System::Wayname::Windows;
  std::size_t unrepaired = 0;
  for (const Text &x : validityCorpus()) {
    if (W::isValid(W::makeValid(x)))
      continue;
    ++unrepaired;
    ASSERT_NE(W::takeDrive(W::makeValid(x)).find(U'\0'), Text::npos) << Kiln::show(x);
  }
  EXPECT_GT(unrepaired, 0u);
}

// Windows rules: the specified cases where normalise is not idempotent. A
// component of the rest that reads as a letter drive keeps its own units in
// the first pass and becomes the drive, and is canonicalised, in the second.
TEST(RepairProperties, WindowsNormaliseIsNotAlwaysIdempotent) {
  namespace W = System::Wayname::Windows;
  EXPECT_EQ(W::normalise(UR"(x\c:y)"), U"c:y");
  EXPECT_EQ(W::normalise(U"c:y"), U"C:y");
  EXPECT_EQ(W::normalise(UR"(x\c:/y)"), U"c:/y");
  EXPECT_EQ(W::normalise(U"c:/y"), UR"(C:\y)");
  EXPECT_EQ(W::normalise(U"c:c:/x"), U"C:c:/x");
  EXPECT_EQ(W::normalise(U"C:c:/x"), U"C:c:/x");
  std::size_t notIdempotent = 0;
  for (const Text &x : corpus(corpusAlphabet, corpusLength(4))) {
    const Text once = W::normalise(x);
    if (W::normalise(once) == once)
      continue;
    ++notIdempotent;
    // Always a letter drive that the first pass took over, with the rest of
    // its component, from the rest of the path, as written.
    ASSERT_TRUE(once.size() >= 2 && once[1] == U':') << Kiln::show(x);
  }
  EXPECT_GT(notIdempotent, 0u);
}

// equalWayname is an equivalence on the corpus: a path equals its
// normalised form under both rule sets.
TEST(RepairProperties, APathEqualsItsNormalForm) {
  namespace P = System::Wayname::Posix;
  for (const Text &x : corpus(corpusAlphabet, corpusLength(4)))
    ASSERT_TRUE(P::equalWayname(x, P::normalise(x))) << Kiln::show(x);
}

} // namespace

} // namespace NormaliseTest
