// Round-trip properties over a generated corpus of short paths: every text of
// up to five characters over an alphabet of separators, drive and extension
// characters, letters, a space and a non-ASCII letter (about 400,000 texts).
#include "Flavours.hpp"

#include <System/Wayname/Internal.hpp>

#include <gtest/gtest.h>

namespace PropertiesTest {

using namespace WaynameTest;

namespace {

const std::vector<Text> &corpus5() {
  static const std::vector<Text> c = corpus(corpusAlphabet, corpusLength(5));
  return c;
}

template <class Pair> Text joined(const Pair &p) {
  return Text(p.first) + Text(p.second);
}

Text concat(const std::vector<Text> &xs) {
  Text r;
  for (const Text &x : xs)
    r += x;
  return r;
}

// The splits of one rule set each join back to their argument.
template <class R> void checkSplitsJoin() {
  using Rs = System::Wayname::Internal::Rules<char32_t, R>;
  std::size_t failures = 0;
  for (const Text &x : corpus5()) {
    const auto elements = Rs::splitPath(x);
    Text whole;
    for (const auto e : elements)
      whole += e;
    const bool ok = joined(Rs::splitDrive(x)) == x && joined(Rs::splitFileName_(x)) == x &&
                    joined(Rs::splitExtension(x)) == x && joined(Rs::splitExtensions(x)) == x &&
                    whole == x;
    if (!ok && failures++ < 5)
      ADD_FAILURE() << "a split does not join back: " << Kiln::show(x);
  }
  EXPECT_EQ(failures, 0u);
}

TEST(CorpusProperties, SplitsJoinBackUnderPosixRules) {
  checkSplitsJoin<System::Wayname::Internal::PosixRules>();
}
TEST(CorpusProperties, SplitsJoinBackUnderWindowsRules) {
  checkSplitsJoin<System::Wayname::Internal::WindowsRules>();
}

// The same properties through the exported text operations.
TEST(CorpusProperties, ExportedSplitsJoinBack) {
  namespace P = System::Wayname::Posix;
  namespace W = System::Wayname::Windows;
  for (const Text &x : corpus(corpusAlphabet, 3)) {
    EXPECT_EQ(joined(P::splitDrive(x)), x);
    EXPECT_EQ(joined(W::splitDrive(x)), x);
    EXPECT_EQ(joined(P::splitFileName_(x)), x);
    EXPECT_EQ(joined(W::splitFileName_(x)), x);
    EXPECT_EQ(P::dropExtension(x) + P::takeExtension(x), x);
    EXPECT_EQ(W::dropExtensions(x) + W::takeExtensions(x), x);
    EXPECT_EQ(concat(P::splitPath(x)), x);
    EXPECT_EQ(concat(W::splitPath(x)), x);
  }
}

TEST(CorpusProperties, JoinPathOfSplitPathIsThePathUnderPosixRules) {
  namespace P = System::Wayname::Posix;
  std::size_t failures = 0;
  for (const Text &x : corpus5())
    if (P::joinPath(P::splitPath(x)) != x && failures++ < 5)
      ADD_FAILURE() << Kiln::show(x);
  EXPECT_EQ(failures, 0u);
}

// Under Windows rules a later element with a drive discards the ones before.
TEST(CorpusProperties, JoinPathOfSplitPathUnderWindowsRulesCanDropElements) {
  namespace W = System::Wayname::Windows;
  EXPECT_EQ(W::joinPath(W::splitPath(UR"(c:\c:\)")), UR"(c:\)");
  EXPECT_EQ(W::joinPath(W::splitPath(UR"(a\c:\b)")), UR"(c:\b)");
}

// Every split element is non-empty, and the file name of splitFileName_
// never holds a separator.
TEST(CorpusProperties, SplitElementsAreNonEmptyAndFileNamesHoldNoSeparator) {
  namespace P = System::Wayname::Posix;
  namespace W = System::Wayname::Windows;
  for (const Text &x : corpus(corpusAlphabet, corpusLength(4))) {
    for (const Text &e : W::splitPath(x))
      ASSERT_FALSE(e.empty()) << Kiln::show(x);
    for (const char32_t c : W::takeFileName(x))
      ASSERT_FALSE(W::isPathSeparator(c)) << Kiln::show(x);
    for (const char32_t c : P::takeFileName(x))
      ASSERT_FALSE(P::isPathSeparator(c)) << Kiln::show(x);
  }
}

} // namespace

} // namespace PropertiesTest
