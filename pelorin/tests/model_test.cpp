// Random edit sequences checked against a plain model: a vector of
// graphemes (each a string of a base character and its marks) and a cursor
// index.
#include "LineHelpers.hpp"

#include <Kiln/Unicode.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace ModelTest {

using namespace System::Console::Pelorin::LineState;
using namespace LineHelpers;

namespace {

// Each string in g is non-empty, its base character first and then its marks. The cursor is the
// number of graphemes to its left, from 0 to g.size().
struct Model {
  std::vector<Kiln::Text> g;
  std::size_t cur = 0;
};

bool alpha(const Kiln::Text &g) {
  return Kiln::isAlpha(g[0]);
}
bool space(const Kiln::Text &g) {
  return Kiln::isSpace(g[0]);
}

// Splits on combining marks alone and knows nothing of escape sequences. It can stand beside
// stringToGraphemes because the random characters include no escape, U+0001 or U+0002.
std::vector<Kiln::Text> modelGraphemes(Kiln::TextView t) {
  std::vector<Kiln::Text> out;
  for (char32_t c : t) {
    if (isCombiningChar(c)) {
      if (!out.empty())
        out.back() += c;
    } else {
      out.emplace_back(1, c);
    }
  }
  return out;
}

std::vector<Grapheme> asGraphemes(const std::vector<Kiln::Text> &g) {
  std::vector<Grapheme> out;
  for (const auto &t : g)
    out.push_back(Grapheme{t[0], t.substr(1)});
  return out;
}

// With equal contents, the number of graphemes right of the cursor settles where it is, so these
// two checks compare the whole state.
void expectSame(const InsertMode &s, const Model &m, int step) {
  ASSERT_EQ(toVector(listSave(s)), asGraphemes(m.g)) << "step " << step;
  ASSERT_EQ(lengthToEnd(s), m.g.size() - m.cur) << "step " << step;
}

// The command cursor in the model: an index, or none for CEmpty.
void expectSame(const CommandMode &s, const Model &m, std::optional<std::size_t> c, int step) {
  if (!c) {
    ASSERT_TRUE(std::holds_alternative<CEmpty>(s)) << "step " << step;
    ASSERT_TRUE(m.g.empty());
    return;
  }
  ASSERT_TRUE(std::holds_alternative<CMode>(s)) << "step " << step;
  ASSERT_EQ(toVector(listSave(s)), asGraphemes(m.g)) << "step " << step;
  ASSERT_EQ(std::get<CMode>(s).before.size(), *c) << "step " << step;
}

// Reduces the generator's output directly, because the standard fixes what mt19937 produces but
// not what the distributions make of it. A seed thus replays the same edits with every library.
// The bound n must not be 0.
class Rng {
public:
  explicit Rng(std::uint32_t seed) : gen_(seed) {}
  std::size_t below(std::size_t n) { return gen_() % n; }
  char32_t character() {
    static constexpr char32_t pool[] = {U'a', U'b', U'c', U' ', U'x', 0x0301, 0x0302, U'.'};
    return pool[below(std::size(pool))];
  }
  // Zero to three characters, so a text may be empty or consist of marks alone, which splits into
  // no graphemes.
  Kiln::Text text() {
    Kiln::Text t;
    for (std::size_t n = below(4); n > 0; --n)
      t += character();
    return t;
  }

private:
  std::mt19937 gen_;
};

// One command-mode excursion: enter, edit, leave.
void commandStep(Rng &rng, InsertMode &s, Model &m, int step) {
  // Entering command mode steps onto the grapheme left of the cursor, or the first one if the
  // cursor is at the start. An empty line has no index.
  CommandMode c = enterCommandMode(s);
  std::optional<std::size_t> mc;
  if (!m.g.empty())
    mc = m.cur > 0 ? m.cur - 1 : 0;
  expectSame(c, m, mc, step);
  switch (rng.below(6)) {
  case 0:
    c = deleteChar(c);
    if (mc) {
      // The index then names the following grapheme. After deleting the last one it must step
      // back: abc at 2 becomes ab at 1.
      m.g.erase(m.g.begin() + static_cast<std::ptrdiff_t>(*mc));
      if (m.g.empty())
        mc.reset();
      else if (*mc == m.g.size())
        --*mc;
    }
    break;
  case 1: {
    const char32_t ch = rng.character();
    // A mark is added to the grapheme under the cursor; any other character replaces it together
    // with its marks.
    c = replaceChar(ch, c);
    if (mc) {
      if (isCombiningChar(ch))
        m.g[*mc] += ch;
      else
        m.g[*mc] = Kiln::Text(1, ch);
    }
    break;
  }
  case 2:
  case 3: {
    const Kiln::Text t = rng.text();
    const auto xs = modelGraphemes(t);
    const bool before = rng.below(2) == 0;
    c = before ? pasteGraphemesBefore(stringToGraphemes(t), c)
               : pasteGraphemesAfter(stringToGraphemes(t), c);
    if (!xs.empty()) {
      // The cursor ends on the last pasted grapheme. Pasting xy after b in abc inserts at 2 and
      // gives abxyc with the cursor at 3, on y.
      const std::size_t at = !mc ? 0 : before ? *mc : *mc + 1;
      m.g.insert(m.g.begin() + static_cast<std::ptrdiff_t>(at), xs.begin(), xs.end());
      mc = at + xs.size() - 1;
    }
    break;
  }
  case 4:
    if (rng.below(2) == 0) {
      c = goLeft(c);
      if (mc && *mc > 0)
        --*mc;
    } else {
      c = goRight(c);
      if (mc && *mc + 1 < m.g.size())
        ++*mc;
    }
    break;
  default: {
    // A count of deletions in the insert form, then back to command mode.
    const std::int64_t n = static_cast<std::int64_t>(rng.below(4)) - 1;
    // The count runs from -1 to 2, and anything below 1 deletes once. Deletion stops at the end of
    // the line: with 5 graphemes, cursor 4 and count 2, only one goes.
    c = applyCmdArg([](const InsertMode &i) { return deleteNext(i); }, startArg(n, c));
    if (mc) {
      const std::size_t k =
          std::min<std::size_t>(n < 1 ? 1 : static_cast<std::size_t>(n), m.g.size() - *mc);
      m.g.erase(m.g.begin() + static_cast<std::ptrdiff_t>(*mc),
                m.g.begin() + static_cast<std::ptrdiff_t>(*mc + k));
      if (m.g.empty())
        mc.reset();
      else if (*mc == m.g.size())
        --*mc;
    }
    break;
  }
  }
  expectSame(c, m, mc, step);
  // Appending leaves the cursor after the current grapheme, inserting before it. Without an edit,
  // appending therefore returns to the old position and inserting lands one to the left, unless
  // the cursor was at the start.
  if (rng.below(2) == 0) {
    s = appendFromCommandMode(c);
    m.cur = mc ? *mc + 1 : 0;
  } else {
    s = insertFromCommandMode(c);
    m.cur = mc ? *mc : 0;
  }
}

TEST(EditingModel, RandomEditSequencesMatchThePlainModel) {
  Rng rng(20261217);
  InsertMode s = emptyIM;
  Model m;
  std::vector<std::pair<InsertMode, Model>> snapshots;
  for (int step = 0; step < 5000; ++step) {
    // The length before the edit; the bounds below rely on it not following the changes to m.g.
    const std::size_t n = m.g.size();
    switch (rng.below(16)) {
    case 0:
    case 1:
    case 2: {
      const char32_t c = rng.character();
      s = insertChar(c, s);
      if (!isCombiningChar(c))
        m.g.insert(m.g.begin() + static_cast<std::ptrdiff_t>(m.cur++), Kiln::Text(1, c));
      else if (m.cur > 0)
        m.g[m.cur - 1] += c;
      break;
    }
    case 3: {
      const Kiln::Text t = rng.text();
      s = insertString(t, s);
      // Marks at the start of the inserted string are dropped, whereas insertChar would attach one
      // to the grapheme on the left.
      const auto xs = modelGraphemes(t);
      m.g.insert(m.g.begin() + static_cast<std::ptrdiff_t>(m.cur), xs.begin(), xs.end());
      m.cur += xs.size();
      break;
    }
    case 4: {
      const char32_t c = rng.character();
      s = replaceCharIM(c, s);
      // Overwrites and moves on, or appends at the end. A mark joins the grapheme to the left or,
      // at the start, the first one; on an empty line it is lost.
      if (!isCombiningChar(c)) {
        if (m.cur < n)
          m.g[m.cur] = Kiln::Text(1, c);
        else
          m.g.emplace_back(1, c);
        ++m.cur;
      } else if (m.cur > 0) {
        m.g[m.cur - 1] += c;
      } else if (n > 0) {
        m.g[0] += c;
      }
      break;
    }
    case 5:
      s = deleteNext(s);
      if (m.cur < n)
        m.g.erase(m.g.begin() + static_cast<std::ptrdiff_t>(m.cur));
      break;
    case 6:
      s = deletePrev(s);
      if (m.cur > 0)
        m.g.erase(m.g.begin() + static_cast<std::ptrdiff_t>(--m.cur));
      break;
    case 7:
      s = transposeChars(s);
      // At the end the last two swap and the cursor stays. Elsewhere its two neighbours swap and
      // it moves past them: ab|c becomes acb|.
      if (m.cur > 0 && m.cur == n && n >= 2) {
        std::swap(m.g[n - 2], m.g[n - 1]);
      } else if (m.cur > 0 && m.cur < n) {
        std::swap(m.g[m.cur - 1], m.g[m.cur]);
        ++m.cur;
      }
      break;
    case 8:
      s = goLeft(s);
      if (m.cur > 0)
        --m.cur;
      break;
    case 9:
      s = goRight(s);
      if (m.cur < n)
        ++m.cur;
      break;
    case 10:
      if (rng.below(2) == 0) {
        s = moveToStart(s);
        m.cur = 0;
      } else {
        s = moveToEnd(s);
        m.cur = n;
      }
      break;
    case 11:
      s = skipLeft(Kiln::isSpace, s);
      while (m.cur > 0 && space(m.g[m.cur - 1]))
        --m.cur;
      break;
    case 12:
      s = skipRight(Kiln::isAlpha, s);
      while (m.cur < n && alpha(m.g[m.cur]))
        ++m.cur;
      break;
    case 13:
      // Back to the start of a word.
      s = goLeftUntil([](const InsertMode &t) { return atStart(Kiln::isAlpha, t); }, s);
      // Moves before it tests, so a cursor already at a word start goes on to an earlier one, or
      // to the start of the line.
      while (m.cur > 0) {
        --m.cur;
        if (m.cur == 0 || (!alpha(m.g[m.cur - 1]) && alpha(m.g[m.cur])))
          break;
      }
      break;
    case 14:
      // On to the end of a word.
      s = goRightUntil([](const InsertMode &t) { return atEnd(Kiln::isAlpha, t); }, s);
      // Stops before the last letter of a word, and only if something follows that letter. In "ab
      // cd" the stops from 0 are 1 and then 5, the end of the line.
      while (m.cur < n) {
        ++m.cur;
        if (m.cur == n || (m.cur + 1 < n && alpha(m.g[m.cur]) && !alpha(m.g[m.cur + 1])))
          break;
      }
      break;
    default:
      commandStep(rng, s, m, step);
      break;
    }
    expectSame(s, m, step);
    // A failed assertion in expectSame returns only from that function, so the loop has to be left
    // here.
    if (HasFailure())
      return;
    // The pair has just been found equal, so a mismatch in the final pass means that a later edit
    // changed an old state.
    if (step % 97 == 0)
      snapshots.emplace_back(s, m);
  }
  // Earlier states are untouched by the edits that followed them.
  for (const auto &[old, model] : snapshots)
    expectSame(old, model, -1);
}

} // namespace

} // namespace ModelTest
