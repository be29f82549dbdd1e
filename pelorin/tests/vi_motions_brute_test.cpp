// Every motion and kill extent checked against its rule in command-mode
// terms (indexes of graphemes) on every line of up to six graphemes over a
// small alphabet of word characters, other characters, brackets and white
// space, at every cursor and target.
#include "CommandInterpreter.hpp"
#include "ViHelpers.hpp"

#include <System/Console/Pelorin/Vi.hpp>

#include <Kiln/Unicode.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ViMotionsBruteTest {

namespace {

namespace Vi = System::Console::Pelorin::Vi;
namespace LS = System::Console::Pelorin::LineState;
namespace KR = System::Console::Pelorin::Command::KillRing;
using System::Console::Pelorin::Key::Key;
using System::Console::Pelorin::Key::simpleChar;

const std::u32string alphabet = U"a()[] ";
// Targets: characters of the alphabet and one that never occurs.
const std::u32string targets = U"a( z";
// Every line of up to six characters (55,987 lines); of up to four under the
// sanitizers (1,555 lines), where each line costs many times more.
const std::size_t maxLength = PelorinTest::longRun(6, 4);

// Calls f on every line over the alphabet of length 0 to maxLength.
template <class F> void forEachLine(F f) {
  for (std::size_t n = 0; n <= maxLength; ++n) {
    std::vector<std::size_t> digits(n, 0);
    for (;;) {
      std::u32string line;
      for (std::size_t d : digits)
        line += alphabet[d];
      f(line);
      std::size_t i = 0;
      while (i < n && ++digits[i] == alphabet.size())
        digits[i++] = 0;
      if (i == n)
        break;
    }
  }
}

bool word(char32_t c) {
  return Kiln::isAlphaNum(c) || c == U'_';
}
bool space(char32_t c) {
  return c == U' ';
}
bool other(char32_t c) {
  return !space(c) && !word(c);
}

using Line = std::u32string;
using Pos = std::size_t;

// A boundary between g(q-1) and gq where a word or a run of other
// characters starts.
bool wordStartAt(const Line &g, Pos q) {
  return (word(g[q]) && !word(g[q - 1])) || (other(g[q]) && !other(g[q - 1]));
}
bool bigStartAt(const Line &g, Pos q) {
  return !space(g[q]) && space(g[q - 1]);
}
// gq ends a word or a run of other characters.
bool wordEndAt(const Line &g, Pos q) {
  return (word(g[q]) && !word(g[q + 1])) || (other(g[q]) && !other(g[q + 1]));
}
bool bigEndAt(const Line &g, Pos q) {
  return !space(g[q]) && space(g[q + 1]);
}

// The smallest q with lo <= q <= hi passing test, else fallback.
template <class T> Pos firstFrom(Pos lo, long hi, Pos fallback, T test) {
  for (long q = static_cast<long>(lo); q <= hi; ++q)
    if (test(static_cast<Pos>(q)))
      return static_cast<Pos>(q);
  return fallback;
}
// The largest q with lo <= q <= hi passing test, else fallback.
template <class T> Pos lastFrom(long lo, long hi, Pos fallback, T test) {
  for (long q = hi; q >= lo; --q)
    if (test(static_cast<Pos>(q)))
      return static_cast<Pos>(q);
  return fallback;
}

// The bracket partner of g[i], if g[i] is a bracket with one.
std::optional<Pos> partner(const Line &g, Pos i) {
  const Line lefts = U"([{", rights = U")]}";
  const auto l = lefts.find(g[i]), r = rights.find(g[i]);
  int depth = 1;
  if (l != Line::npos) {
    for (Pos j = i + 1; j < g.size(); ++j) {
      depth += g[j] == lefts[l] ? 1 : g[j] == rights[l] ? -1 : 0;
      if (depth == 0)
        return j;
    }
  } else if (r != Line::npos) {
    for (Pos j = i; j-- > 0;) {
      depth += g[j] == rights[r] ? 1 : g[j] == lefts[r] ? -1 : 0;
      if (depth == 0)
        return j;
    }
  }
  return std::nullopt;
}

// The insert position the motion of key reaches from the cursor on gi.
Pos motionTarget(char32_t key, const Line &g, Pos i) {
  const Pos n = g.size();
  const long last = static_cast<long>(n) - 1;
  switch (key) {
  case U'h':
    return i == 0 ? 0 : i - 1;
  case U'l':
    return i + 1;
  case U'0':
    return 0;
  case U'$':
    return n;
  case U'^':
    return firstFrom(0, last, n, [&](Pos q) { return !space(g[q]); });
  case U'w':
    return firstFrom(i + 1, last, n, [&](Pos q) { return wordStartAt(g, q); });
  case U'W':
    return firstFrom(i + 1, last, n, [&](Pos q) { return bigStartAt(g, q); });
  case U'b':
    return lastFrom(1, static_cast<long>(i) - 1, 0, [&](Pos q) { return wordStartAt(g, q); });
  case U'B':
    return lastFrom(1, static_cast<long>(i) - 1, 0, [&](Pos q) { return bigStartAt(g, q); });
  case U'e':
    return firstFrom(i + 1, last - 1, n, [&](Pos q) { return wordEndAt(g, q); });
  case U'E':
    return firstFrom(i + 1, last - 1, n, [&](Pos q) { return bigEndAt(g, q); });
  default:
    ADD_FAILURE() << "no rule for " << static_cast<char>(key);
    return i;
  }
}

// The command-mode cursor a motion key gives from gi (n > 0).
Pos motionCursor(char32_t key, const Line &g, Pos i) {
  if (key == U'%')
    return partner(g, i).value_or(i);
  return std::min(motionTarget(key, g, i), g.size() - 1);
}

// The command-mode cursor of a target key with target t from gi (n > 0).
Pos targetCursor(char32_t key, char32_t t, const Line &g, Pos i) {
  const long n = static_cast<long>(g.size());
  const auto is = [&](Pos j) { return g[j] == t; };
  switch (key) {
  case U'f':
    return firstFrom(i + 1, n - 1, g.size() - 1, is);
  case U'F':
    return lastFrom(0, static_cast<long>(i) - 1, 0, is);
  case U't': {
    const Pos j = firstFrom(i + 2, n - 1, g.size(), is);
    return j == g.size() ? g.size() - 1 : j - 1;
  }
  default: { // 'T'
    const Pos j = lastFrom(0, static_cast<long>(i) - 2, g.size(), is);
    return j == g.size() ? 0 : j + 1;
  }
  }
}

// A killed range [from, to) and the insert cursor left.
struct Kill {
  Pos from, to, cursor;
};

// The extent of a motion that reaches insert position p from gi.
Kill extentTo(Pos i, Pos p) {
  if (p > i)
    return {i, p, i};
  if (p < i)
    return {p, i, p};
  return {i, i, i};
}

Kill killExtent(char32_t key, const Line &g, Pos i) {
  const long last = static_cast<long>(g.size()) - 1;
  switch (key) {
  case U'e': // to the end of the run under the cursor, or of the next one
    return extentTo(i, firstFrom(i + 1, last, g.size(), [&](Pos p) {
                      return (word(g[p - 1]) && !word(g[p])) || (other(g[p - 1]) && !other(g[p]));
                    }));
  case U'E':
    return extentTo(i, firstFrom(i + 1, last, g.size(),
                                 [&](Pos p) { return !space(g[p - 1]) && space(g[p]); }));
  case U'%': {
    const auto j = partner(g, i);
    if (!j)
      return {i, i, i};
    return *j > i ? Kill{i, *j + 1, i} : Kill{*j, i + 1, *j};
  }
  default:
    return extentTo(i, motionTarget(key, g, i));
  }
}

Kill targetKillExtent(char32_t key, char32_t t, const Line &g, Pos i) {
  const long n = static_cast<long>(g.size());
  const auto is = [&](Pos j) { return g[j] == t; };
  switch (key) {
  case U'f': {
    const Pos j = firstFrom(i, n - 1, g.size(), is);
    return {i, j == g.size() ? g.size() : j + 1, i};
  }
  case U'F': {
    const Pos j = lastFrom(0, static_cast<long>(i) - 1, 0, is);
    return {j, i, j};
  }
  case U't':
    return {i, firstFrom(i + 1, n - 1, g.size(), is), i};
  default: { // 'T'
    const Pos j = lastFrom(0, static_cast<long>(i) - 2, g.size(), is);
    const Pos from = j == g.size() ? 0 : j + 1;
    return {from, i, from};
  }
  }
}

std::u32string textOf(const LS::GraphemeList &gs) {
  std::u32string out;
  for (const LS::Grapheme &gr : gs)
    out += gr.gBaseChar;
  return out;
}

// The line of an insert state and its cursor position.
std::pair<std::u32string, Pos> readBack(const LS::InsertMode &s) {
  return {textOf(LS::reverseOnto(s.before, s.after)), s.before.size()};
}

std::string where(const Line &g, Pos i, char32_t key, char32_t t = 0) {
  std::string s = "line '" + Kiln::toUtf8(g) + "' cursor " + std::to_string(i) + " key " +
                  Kiln::toUtf8(std::u32string(1, key));
  if (t)
    s += " target '" + Kiln::toUtf8(std::u32string(1, t)) + "'";
  return s;
}

// The key character of a movements entry: arrows act as 'h' and 'l'.
char32_t keyChar(const Key &k) {
  using System::Console::Pelorin::Key::LeftKey;
  using System::Console::Pelorin::Key::RightKey;
  if (k.baseKey == LeftKey)
    return U'h';
  if (k.baseKey == RightKey || k.baseKey.character() == U' ')
    return U'l';
  return k.baseKey.character();
}

// The insert states of a line with the cursor before each grapheme.
std::vector<LS::InsertMode> cursors(const Line &g) {
  std::vector<LS::InsertMode> out;
  LS::InsertMode s{{}, LS::stringToGraphemes(g)};
  for (Pos i = 0; i < g.size(); ++i) {
    out.push_back(s);
    s = LS::goRight(s);
  }
  if (g.empty())
    out.push_back(s);
  return out;
}

void checkMotion(const Vi::Motion &m, const Line &g, const std::vector<LS::InsertMode> &at, Pos i,
                 Pos expected, char32_t key, char32_t t = 0) {
  const auto [line, p] = readBack(m(at[i]));
  if (line != g || std::min(p, g.size() - 1) != expected)
    ADD_FAILURE() << where(g, i, key, t) << ": gave '" << Kiln::toUtf8(line) << "' at " << p
                  << ", expected " << expected;
}

void checkKill(const KR::KillHelper &h, const Line &g, const std::vector<LS::InsertMode> &at, Pos i,
               Kill k, char32_t key, char32_t t = 0) {
  const auto [killed, rest] = KR::applyHelper(h, at[i]);
  const auto [line, p] = readBack(rest);
  const Line expectKilled = g.substr(k.from, k.to - k.from);
  const Line expectRest = g.substr(0, k.from) + g.substr(k.to);
  if (textOf(killed) != expectKilled || line != expectRest || p != k.cursor)
    ADD_FAILURE() << where(g, i, key, t) << ": killed '" << Kiln::toUtf8(textOf(killed))
                  << "' leaving '" << Kiln::toUtf8(line) << "' at " << p << ", expected '"
                  << Kiln::toUtf8(expectKilled) << "' leaving '" << Kiln::toUtf8(expectRest)
                  << "' at " << k.cursor;
}

TEST(ViMotionsBruteForce, Movements) {
  forEachLine([](const Line &g) {
    if (g.empty()) {
      for (const auto &[key, m] : Vi::movements())
        EXPECT_EQ(m(LS::emptyIM), LS::emptyIM);
      return;
    }
    const auto at = cursors(g);
    for (Pos i = 0; i < g.size(); ++i)
      for (const auto &[key, m] : Vi::movements()) {
        const char32_t c = keyChar(key);
        checkMotion(m, g, at, i, motionCursor(c, g, i), c);
      }
  });
}

TEST(ViMotionsBruteForce, TargetMotions) {
  forEachLine([](const Line &g) {
    const auto at = cursors(g);
    for (char32_t key : Line(U"fFtT"))
      for (char32_t t : targets) {
        const Vi::Motion m = *Vi::targetMotion(key, t);
        if (g.empty()) {
          EXPECT_EQ(m(LS::emptyIM), LS::emptyIM);
          continue;
        }
        for (Pos i = 0; i < g.size(); ++i)
          checkMotion(m, g, at, i, targetCursor(key, t, g, i), key, t);
      }
  });
}

TEST(ViMotionsBruteForce, KillTargets) {
  const auto &table = Vi::detail::plainKillTargets();
  forEachLine([&](const Line &g) {
    const auto at = cursors(g);
    for (Pos i = 0; i < at.size(); ++i)
      for (const auto &[key, h] : table) {
        const char32_t c = keyChar(key);
        const Kill k = g.empty() ? Kill{0, 0, 0} : killExtent(c, g, i);
        checkKill(h, g, at, i, k, c);
      }
  });
}

TEST(ViMotionsBruteForce, TargetKills) {
  forEachLine([](const Line &g) {
    const auto at = cursors(g);
    for (char32_t key : Line(U"fFtT"))
      for (char32_t t : targets) {
        const KR::KillHelper h = KR::SimpleMove{*Vi::targetKillMotion(key, t)};
        for (Pos i = 0; i < at.size(); ++i)
          checkKill(h, g, at, i, g.empty() ? Kill{0, 0, 0} : targetKillExtent(key, t, g, i), key,
                    t);
      }
  });
}

// The motions whose counts are shortened ('0', '$', '^', '%') land where
// running them count times lands.
TEST(ViMotionsBruteForce, ShortenedCountsAgreeWithRepetition) {
  const auto map = System::Console::Pelorin::Command::keyCommand(Vi::pureMovements());
  forEachLine([&](const Line &g) {
    if (g.size() > 4)
      return;
    for (Pos i = 0; i < g.size(); ++i)
      for (const auto &[key, m] : Vi::movements()) {
        if (Line(U"0$^%").find(keyChar(key)) == Line::npos)
          continue;
        for (std::int64_t count : {2, 3, 4}) {
          const LS::CommandMode start = ViHelpers::cmAt(g, i);
          const auto run = PelorinTest::runCommand(map, Vi::ArgCommandMode{count, start}, {key});
          const LS::CommandMode expected = LS::withCommandMode(
              [&, &mm = m](LS::InsertMode s) { return LS::repeatN(count, mm, s); }, start);
          EXPECT_EQ(ViHelpers::cursorOf(*run.result), ViHelpers::cursorOf(expected))
              << where(g, i, keyChar(key)) << " count " << count;
        }
      }
  });
}

} // namespace

} // namespace ViMotionsBruteTest
