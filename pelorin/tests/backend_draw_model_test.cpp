// Differential test of the capability renderer: random edit scripts drawn
// incrementally give the same screen and cursor as a full redraw, at many
// widths, with and without the deferred wrap of automatic margins, on short
// lines and on lines of thousands of graphemes. Lines are handed over as the
// states give them (lists shared from one edit to the next, compared by node
// identity), and the same output must come from the plain left and right
// texts of the same lines (compared by value).
#include "EditScripts.hpp"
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

} // namespace

} // namespace BackendDrawModelTest
