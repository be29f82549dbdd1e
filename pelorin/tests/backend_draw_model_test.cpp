// Differential test of the capability renderer: random edit scripts drawn
// incrementally give the same screen and cursor as a full redraw, at many
// widths, with and without the deferred wrap of automatic margins, on short
// lines and on lines of thousands of graphemes. Lines are handed over as the
// states give them (lists shared from one edit to the next, compared by node
// identity), and the same output must come from the plain left and right
// texts of the same lines (compared by value).
#include "EditScripts.hpp"
#include "LineHelpers.hpp"
#include "ScreenModel.hpp"

#include <System/Console/Pelorin/Backend/Terminfo.hpp>
#include <System/Console/Pelorin/LineState.hpp>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace BackendDrawModelTest {

namespace T = System::Console::Pelorin::Backend::Terminfo;
namespace LS = System::Console::Pelorin::LineState;

namespace {

// A random grapheme: mostly letters, some wide, some with combining marks.
LS::Grapheme randomGrapheme(std::mt19937 &rng) {
  static const char32_t narrow[] = {U'a', U'b', U'x', U'\u00e9', U'\u03b1', U' '};
  static const char32_t wide[] = {U'\u4e00', U'\uac00', U'\uff21'};
  static const char32_t marks[] = {U'\u0301', U'\u0308', U'\u20d7'};
  std::uniform_int_distribution<int> kind(0, 9);
  const int k = kind(rng);
  LS::Grapheme g;
  g.gBaseChar = k < 3 ? wide[rng() % 3] : narrow[rng() % 6];
  if (k == 9)
    g.combiningChars = Kiln::Text(1, marks[rng() % 3]);
  return g;
}

LS::InsertMode randomEdit(const LS::InsertMode &s, std::mt19937 &rng) {
  return EditScripts::randomEdit(s, rng, [&] { return randomGrapheme(rng); });
}

struct Drawing {
  T::DrawStep step;
  ScreenModel::Screen screen;
  Drawing(std::int64_t width, bool xenl) : screen(width, xenl) { step.width = width; }
  void draw(const LS::ShownLine &from, const LS::ShownLine &to) {
    step.out.clear();
    T::drawLineDiffT(step, from, to);
    screen.apply(step.out);
  }
};

std::string showOut(const T::ActionOutput &out) {
  std::string r;
  for (const T::Action &a : out)
    r += Kiln::show(a) + "; ";
  return r;
}

// Runs a script of edits from `start`, drawn incrementally two ways (the
// shared lists, and the plain texts), and checks every step against a full
// redraw. The prompt sometimes changes (as a count prompt does).
void checkScript(std::int64_t width, bool xenl, LS::InsertMode state, int steps, std::mt19937 &rng,
                 const std::string &what) {
  const LS::Prefix prompt = LS::stringToGraphemes(U"> ");
  Drawing byNodes(width, xenl), byValues(width, xenl);
  LS::ShownLine shown = LS::shownLine(prompt, state);
  LS::LineChars shownChars = LS::lineChars(prompt, state);
  byNodes.draw({}, shown);
  byValues.draw({}, shownChars);
  for (int i = 0; i < steps; ++i) {
    state = randomEdit(state, rng);
    const bool counting = rng() % 10 == 0;
    const LS::ShownLine next =
        counting ? LS::shownLine(prompt, LS::startArg(3, state)) : LS::shownLine(prompt, state);
    const LS::LineChars nextChars =
        counting ? LS::lineChars(prompt, LS::startArg(3, state)) : LS::lineChars(prompt, state);
    byNodes.draw(shown, next);
    byValues.draw(shownChars, nextChars);
    shown = next;
    shownChars = nextChars;
    ASSERT_EQ(showOut(byNodes.step.out), showOut(byValues.step.out)) << what << " step " << i;

    Drawing full(width, xenl);
    full.draw({}, next);
    ASSERT_EQ(byNodes.screen.lines(), full.screen.lines())
        << what << " step " << i << " width " << width << " xenl " << xenl;
    ASSERT_EQ(byNodes.screen.row(), full.screen.row()) << what << " step " << i;
    ASSERT_EQ(byNodes.screen.col(), full.screen.col()) << what << " step " << i;
    ASSERT_EQ(byNodes.step.state.pos, full.step.state.pos) << what << " step " << i;
    ASSERT_FALSE(byNodes.screen.strayed()) << what << " step " << i;
  }
  // Erasing the line leaves a blank screen with the cursor at the start.
  byNodes.draw(shown, {});
  EXPECT_TRUE(byNodes.screen.lines().empty()) << what;
  EXPECT_EQ(byNodes.screen.row(), 0) << what;
  EXPECT_EQ(byNodes.screen.col(), 0) << what;
}

TEST(RendererModel, IncrementalRedrawsMatchAFullRedraw) {
#ifdef KILN_SANITIZED_BUILD
  const int scripts = 40;
#else
  const int scripts = 200;
#endif
  std::mt19937 rng(20240611);
  for (int script = 0; script < scripts; ++script) {
    const std::int64_t width = 3 + script % 10;
    checkScript(width, script % 2 == 0, LS::emptyIM, 5 + int(rng() % 60), rng,
                "script " + std::to_string(script));
    if (HasFatalFailure())
      return;
  }
}

// Lines of 5,000 graphemes on 80 columns (and a few narrow widths), edited
// at the end, in the middle and at the start.
TEST(RendererModel, LongLinesMatchAFullRedraw) {
#ifdef KILN_SANITIZED_BUILD
  const int steps = 25;
#else
  const int steps = 120;
#endif
  std::mt19937 rng(99);
  const LS::GraphemeList line =
      EditScripts::randomGraphemes(5000, [&] { return randomGrapheme(rng); });
  const std::vector<std::pair<std::int64_t, std::size_t>> cases = {
      {80, 5000}, {80, 2500}, {80, 0}, {7, 4000}};
  for (const auto &[width, at] : cases) {
    for (bool xenl : {false, true}) {
      auto [left, right] = LS::splitAt(at, line);
      checkScript(width, xenl, LS::InsertMode{LS::reverse(left), right}, steps, rng,
                  "width " + std::to_string(width) + " at " + std::to_string(at));
      if (HasFatalFailure())
        return;
    }
  }
}

// The renderer's account of the cursor is where the model's cursor is.
TEST(RendererModel, TheAccountFollowsTheScreen) {
  std::mt19937 rng(7);
  for (std::int64_t width : {3, 4, 5, 8, 12}) {
    for (bool xenl : {false, true}) {
      Drawing d(width, xenl);
      LS::InsertMode state = LS::emptyIM;
      LS::ShownLine shown{};
      for (int i = 0; i < 100; ++i) {
        state = randomEdit(state, rng);
        const LS::ShownLine next = LS::shownLine(LS::stringToGraphemes(U"$ "), state);
        d.draw(shown, next);
        shown = next;
        ASSERT_EQ(d.step.state.pos.termRow, d.screen.row()) << width << " " << xenl << " " << i;
        ASSERT_EQ(d.step.state.pos.termCol, d.screen.col()) << width << " " << xenl << " " << i;
      }
    }
  }
}

// Lines holding control characters (letters, C0, DEL and C1, as a history
// entry or a file name may bring them): the screen shows the line's text
// with each control character as caret or hexadecimal text, cut into rows of
// the width (a pair may be split by the margin), the cursor stands after
// what the part before it shows, and incremental redraws match a full one.
TEST(RendererModel, ControlCharactersShowAsTextAndMoveTheCursorByWhatIsShown) {
  std::mt19937 rng(35);
  const auto newGrapheme = [&] {
    static const char32_t cs[] = {U'a', U'b', U'c', 0x1B, U'\r', 0x07, 0x7F, 0x9B, 0x00};
    return LS::Grapheme{cs[rng() % 9], {}};
  };
  const LS::Prefix prompt = LS::stringToGraphemes(U"> ");
  for (std::int64_t width : {4, 5, 7, 10}) {
    for (bool xenl : {false, true}) {
      Drawing d(width, xenl);
      LS::InsertMode state = LS::emptyIM;
      LS::ShownLine shown{};
      for (int i = 0; i < 150; ++i) {
        state = EditScripts::randomEdit(state, rng, newGrapheme);
        const bool counting = rng() % 8 == 0;
        const LS::ShownLine next =
            counting ? LS::shownLine(prompt, LS::startArg(3, state)) : LS::shownLine(prompt, state);
        d.draw(shown, next);
        shown = next;
        const std::string left =
            LineHelpers::text(next.prompt) + LineHelpers::shownText(LS::reverse(next.before));
        const std::string all = left + LineHelpers::shownText(next.after);
        std::vector<std::string> rows;
        for (std::size_t k = 0; k < all.size(); k += std::size_t(width))
          rows.push_back(all.substr(k, std::size_t(width)));
        // Blanks at the end are not shown (the prompt's, on an empty line).
        while (!rows.empty() && rows.back().find_last_not_of(' ') == std::string::npos)
          rows.pop_back();
        if (!rows.empty())
          rows.back().erase(rows.back().find_last_not_of(' ') + 1);
        const std::string what = std::to_string(width) + " " + std::to_string(xenl) + " step " +
                                 std::to_string(i) + ": " + all;
        ASSERT_EQ(d.screen.lines(), rows) << what;
        const auto at = std::int64_t(left.size());
        ASSERT_EQ(d.screen.row(), at / width) << what;
        ASSERT_EQ(d.screen.col(), at % width) << what;
        ASSERT_EQ(d.step.state.pos, (T::TermPos{at / width, at % width})) << what;
        ASSERT_FALSE(d.screen.strayed()) << what;

        Drawing full(width, xenl);
        full.draw({}, next);
        ASSERT_EQ(full.screen.lines(), rows) << what;
      }
    }
  }
}

// The prompt is the program's own: its markup and its control characters
// are written as given and take no cells, while the same characters in the
// line are shown as text.
TEST(RendererModel, ThePromptIsWrittenAsGiven) {
  const LS::Prefix prompt = LS::stringToGraphemes(U"\x01\x1b[1m\x02>\x01\x1b[0m\x02\a ");
  const LS::InsertMode state{LS::reverse(LS::stringToGraphemes(U"a\x1b[1m")),
                             LS::stringToGraphemes(U"\a")};
  T::DrawStep step;
  step.width = 20;
  T::drawLineDiffT(step, {}, LS::shownLine(prompt, state));
  Kiln::Text written;
  for (const T::Action &a : step.out)
    if (a.op == T::Action::Op::Text)
      written += a.text;
  EXPECT_EQ(Kiln::toUtf8(written), "\x1b[1m>\x1b[0m\a a^[[1m^G");
  EXPECT_EQ(step.state.pos, (T::TermPos{0, 2 + 6}));
}

} // namespace

} // namespace BackendDrawModelTest
