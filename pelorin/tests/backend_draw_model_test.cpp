// Differential test of the capability renderer: random edit scripts drawn
// incrementally give the same screen and cursor as a full redraw, at many
// widths, with and without the deferred wrap of automatic margins.
#include "ScreenModel.hpp"

#include <System/Console/Pelorin/Backend/Terminfo.hpp>
#include <System/Console/Pelorin/LineState.hpp>

#include <gtest/gtest.h>

#include <random>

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
  switch (rng() % 10) {
  case 0:
  case 1:
    return LS::goLeft(s);
  case 2:
    return LS::goRight(s);
  case 3:
    return s.before.empty() ? s : LS::InsertMode{s.before.tail(), s.after}; // backspace
  case 4:
    return s.after.empty() ? s : LS::InsertMode{s.before, s.after.tail()}; // delete
  case 5:
    return rng() % 4 == 0 ? LS::moveToStart(s) : LS::moveToEnd(s);
  default:
    return LS::InsertMode{cons(randomGrapheme(rng), s.before), s.after};
  }
}

struct Drawing {
  T::DrawStep step;
  ScreenModel::Screen screen;
  Drawing(std::int64_t width, bool xenl) : screen(width, xenl) { step.width = width; }
  void draw(const LS::LineChars &from, const LS::LineChars &to) {
    step.out.clear();
    T::drawLineDiffT(step, from, to);
    screen.apply(step.out);
  }
};

TEST(RendererModel, IncrementalRedrawsMatchAFullRedraw) {
#ifdef KILN_SANITIZED_BUILD
  const int scripts = 40;
#else
  const int scripts = 200;
#endif
  std::mt19937 rng(20240611);
  const LS::Prefix prompt = LS::stringToGraphemes(U"> ");
  for (int script = 0; script < scripts; ++script) {
    const std::int64_t width = 3 + script % 10;
    const bool xenl = script % 2 == 0;
    Drawing incremental(width, xenl);
    LS::InsertMode state = LS::emptyIM;
    LS::LineChars shown{};
    const int steps = 5 + int(rng() % 60);
    for (int i = 0; i < steps; ++i) {
      state = randomEdit(state, rng);
      const LS::LineChars next = LS::lineChars(prompt, state);
      incremental.draw(shown, next);
      shown = next;

      Drawing full(width, xenl);
      full.draw({}, next);
      ASSERT_EQ(incremental.screen.lines(), full.screen.lines())
          << "script " << script << " step " << i << " width " << width << " xenl " << xenl;
      ASSERT_EQ(incremental.screen.row(), full.screen.row())
          << "script " << script << " step " << i;
      ASSERT_EQ(incremental.screen.col(), full.screen.col())
          << "script " << script << " step " << i;
      ASSERT_EQ(incremental.step.state.pos, full.step.state.pos);
      ASSERT_FALSE(incremental.screen.strayed()) << "script " << script << " step " << i;
    }
    // Erasing the line leaves a blank screen with the cursor at the start.
    incremental.draw(shown, {});
    EXPECT_TRUE(incremental.screen.lines().empty()) << "script " << script;
    EXPECT_EQ(incremental.screen.row(), 0);
    EXPECT_EQ(incremental.screen.col(), 0);
  }
}

// The renderer's account of the cursor is where the model's cursor is.
TEST(RendererModel, TheAccountFollowsTheScreen) {
  std::mt19937 rng(7);
  for (std::int64_t width : {3, 4, 5, 8, 12}) {
    for (bool xenl : {false, true}) {
      Drawing d(width, xenl);
      LS::InsertMode state = LS::emptyIM;
      LS::LineChars shown{};
      for (int i = 0; i < 100; ++i) {
        state = randomEdit(state, rng);
        const LS::LineChars next = LS::lineChars(LS::stringToGraphemes(U"$ "), state);
        d.draw(shown, next);
        shown = next;
        ASSERT_EQ(d.step.state.pos.termRow, d.screen.row()) << width << " " << xenl << " " << i;
        ASSERT_EQ(d.step.state.pos.termCol, d.screen.col()) << width << " " << xenl << " " << i;
      }
    }
  }
}

} // namespace
