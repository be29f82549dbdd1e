// The one-pass forms of normalise, equality, makeRelative and the directory
// splits against their straightforward forms (split into parts, filter, join
// the parts back one combine at a time, compare normal forms as strings),
// which follow the rules step by step. Every text of up to five characters of
// the corpus alphabet is normalised both ways; makeRelative and equality run
// over every pair of short texts and over paths paired with their prefixes.
#include "Flavours.hpp"

#include <System/Wayname/Internal.hpp>
#include <System/Wayname/Posix.hpp>
#include <System/Wayname/Windows.hpp>

#include <gtest/gtest.h>

namespace ReferenceTest {

using namespace WaynameTest;

namespace {

using System::Wayname::Internal::PosixRules;
using System::Wayname::Internal::Rules;
using System::Wayname::Internal::WindowsRules;

template <class R> struct Straightforward {
  using Rs = Rules<char32_t, R>;
  using View = typename Rs::View;

  static Text normalDrive(View drive) {
    if (drive.empty())
      return Text();
    if constexpr (!R::windows) {
      return Text(1, U'/');
    } else {
      Text x(drive);
      for (char32_t &c : x)
        if (Rs::isPathSeparator(c))
          c = U'\\';
      if (Rs::readDriveLetter(x)) {
        Text r{Rs::asciiUpper(x[0]), U':'};
        if (x.size() > 2)
          r += U'\\';
        return r;
      }
      return x;
    }
  }

  static Text normalise(View p) {
    const auto [drive, rest] = Rs::splitDrive(p);
    const Text d = normalDrive(drive);
    std::vector<View> parts = Rs::splitDirectories(rest);
    if (!parts.empty() && Rs::allSeparators(parts.front()))
      parts.front() = View(Rs::separatorUnits, 1);
    std::vector<View> kept;
    for (const View part : parts)
      if (part != U".")
        kept.push_back(part);
    const Text q = Rs::joinPath(kept);
    Text r = d.empty() && q.empty() ? Text(U".") : Rs::joinDrive(d, q);
    if (Rs::isDirectoryPath(rest) && !Rs::hasTrailingPathSeparator(r) &&
        !Rs::isRelativeDrive(drive))
      r += Rs::pathSeparator;
    return r;
  }

  static Text key(View x) {
    Text n = normalise(x);
    if constexpr (R::windows)
      for (char32_t &c : n)
        c = Kiln::toLower(c);
    return Text(Rs::dropTrailingPathSeparator(n));
  }
  static bool equal(View a, View b) { return key(a) == key(b); }

  static Text takeAbs(View x) {
    if (Rs::rootedWithoutDrive(x))
      return Text(1, Rs::pathSeparator);
    Text d(Rs::takeDrive(x));
    if constexpr (R::windows)
      for (char32_t &c : d)
        c = Rs::isPathSeparator(c) ? Rs::pathSeparator : Kiln::toLower(c);
    return d;
  }

  static Text makeRelative(View root, View path) {
    if (equal(root, path))
      return U".";
    if (takeAbs(root) != takeAbs(path))
      return Text(path);
    View x = Rs::dropAbs(root);
    View y = Rs::dropAbs(path);
    for (;;) {
      if (x.empty())
        return Text(y.substr(Rs::skipSeparators(y, 0)));
      const auto [x1, xs] = Rs::firstComponent(x);
      const auto [y1, ys] = Rs::firstComponent(y);
      if (!equal(x1, y1))
        return Text(path);
      x = xs;
      y = ys;
    }
  }

  static std::vector<Text> splitDirectories(View x) {
    std::vector<Text> out;
    Rs::forEachPathElement(x, [&](View e) { out.emplace_back(Rs::dropTrailingPathSeparator(e)); });
    return out;
  }
  static std::vector<Text> splitPath(View x) {
    std::vector<Text> out;
    Rs::forEachPathElement(x, [&](View e) { out.emplace_back(e); });
    return out;
  }
};

// The longest texts paired with each other: shorter under the sanitizers,
// which make every comparison many times slower.
#ifdef KILN_SANITIZED_BUILD
constexpr std::size_t pairLength = 1;
#else
constexpr std::size_t pairLength = 2;
#endif

const std::vector<Text> &corpus5() {
  static const std::vector<Text> c = corpus(corpusAlphabet, corpusLength(5));
  return c;
}

Text upper(Text x) {
  for (char32_t &c : x)
    if (c >= U'a' && c <= U'z')
      c -= 32;
  return x;
}

// Paths with their prefixes and with paths that share a prefix, for
// makeRelative: most of its work is on such pairs.
std::vector<std::pair<Text, Text>> prefixPairs() {
  std::vector<std::pair<Text, Text>> out;
  const std::vector<Text> tails = corpus(U"/\\:.aC", pairLength + 1);
  for (const char32_t *head :
       {U"", U"/", U"//", U"c:", U"C:\\", U"\\\\s\\h\\", U"/a", U"a/b", U"./a/"})
    for (const Text &a : tails)
      for (const Text &b : {Text(), Text(U"/x"), Text(U"\\y"), Text(U"/./z/"), Text(U"//A")}) {
        out.emplace_back(Text(head) + a, Text(head) + a + b);
        out.emplace_back(Text(head) + a + b, Text(head) + a);
        out.emplace_back(Text(head) + a, Text(head) + b + a);
        out.emplace_back(Text(head) + a, upper(head) + a + b);
      }
  return out;
}

template <class R> using Fast = Rules<char32_t, R>;

template <class R> void checkNormalise() {
  std::size_t failures = 0;
  for (const Text &x : corpus5()) {
    const Text want = Straightforward<R>::normalise(x);
    if (Fast<R>::normalise(x) != want && failures++ < 5)
      ADD_FAILURE() << Kiln::show(x) << " should normalise to " << Kiln::show(want) << ", gives "
                    << Kiln::show(Fast<R>::normalise(x));
    if (Straightforward<R>::splitDirectories(x) !=
            Fast<R>::template directoriesAs<Text>(x, [](auto e) { return Text(e); }) &&
        failures++ < 5)
      ADD_FAILURE() << "splitDirectories " << Kiln::show(x);
    if (Straightforward<R>::splitPath(x) !=
            Fast<R>::template pathElementsAs<Text>(x, [](auto e) { return Text(e); }) &&
        failures++ < 5)
      ADD_FAILURE() << "splitPath " << Kiln::show(x);
  }
  EXPECT_EQ(failures, 0u);
}

template <class R> void checkPairs(const std::vector<std::pair<Text, Text>> &pairs) {
  std::size_t failures = 0;
  for (const auto &[a, b] : pairs) {
    const Text want = Straightforward<R>::makeRelative(a, b);
    const Text got = Fast<R>::makeRelative(a, b);
    if (got != want && failures++ < 5)
      ADD_FAILURE() << "makeRelative " << Kiln::show(a) << " " << Kiln::show(b) << " should give "
                    << Kiln::show(want) << ", gives " << Kiln::show(got);
    if (Fast<R>::equalWayname(a, b) != Straightforward<R>::equal(a, b) && failures++ < 5)
      ADD_FAILURE() << "equalWayname " << Kiln::show(a) << " " << Kiln::show(b);
  }
  EXPECT_EQ(failures, 0u);
}

std::vector<std::pair<Text, Text>> allPairs(std::size_t maxLength) {
  const std::vector<Text> xs = corpus(corpusAlphabet, maxLength);
  std::vector<std::pair<Text, Text>> out;
  out.reserve(xs.size() * xs.size());
  for (const Text &a : xs)
    for (const Text &b : xs)
      out.emplace_back(a, b);
  return out;
}

TEST(OnePassForms, NormaliseAndSplitsUnderPosixRules) {
  checkNormalise<PosixRules>();
}
TEST(OnePassForms, NormaliseAndSplitsUnderWindowsRules) {
  checkNormalise<WindowsRules>();
}
TEST(OnePassForms, MakeRelativeAndEqualityUnderPosixRules) {
  checkPairs<PosixRules>(allPairs(pairLength));
  checkPairs<PosixRules>(prefixPairs());
}
TEST(OnePassForms, MakeRelativeAndEqualityUnderWindowsRules) {
  checkPairs<WindowsRules>(allPairs(pairLength));
  checkPairs<WindowsRules>(prefixPairs());
}

} // namespace

} // namespace ReferenceTest
