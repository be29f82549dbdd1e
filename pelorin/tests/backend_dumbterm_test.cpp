// The dumb-terminal renderer, byte for byte.
#include "BackendHelpers.hpp"
#include "EditScripts.hpp"
#include "LineHelpers.hpp"

#include <System/Console/Pelorin/Backend/DumbTerm.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>

namespace BackendDumbtermTest {

namespace D = System::Console::Pelorin::Backend::DumbTerm;
namespace P = System::Console::Pelorin::Backend::Posix;
namespace H = System::Console::Pelorin::Backend::Handle;
namespace T = System::Console::Pelorin::Term;
namespace M = System::Console::Pelorin::Monads;
namespace LS = System::Console::Pelorin::LineState;
using BackendHelpers::lineChars;

namespace {

// Runs body(term, n) in the renderer's drawing context at the given width;
// the writes to the terminal are recorded one per write.
class DumbFixture {
public:
  DumbFixture() { H::hSetEncoding(rec_.handle, BackendHelpers::lossyUtf8()); }
  template <class F> void run(std::int64_t width, F body) {
    const P::Handles handles{P::Encoder::externalHandle(rec_.handle),
                             P::Encoder::externalHandle(rec_.handle), [] {}};
    M::runReaderT_(T::Layout{width, 24}, M::Ctx{}, [&](M::Ctx c1) {
      M::runReaderT_(handles, c1, [&](M::Ctx c2) {
        const T::EvalTerm et = D::evalDumb();
        et.eval(c2, [&](M::Ctx n) { body(*et.term, n); });
      });
    });
  }
  // The writes since the last call.
  std::vector<std::string> take() {
    std::vector<std::string> w;
    w.swap(rec_.device->writes);
    return w;
  }

private:
  BackendHelpers::Recorder rec_;
};

using Writes = std::vector<std::string>;

TEST(DumbTerm, EditingAShortLine) {
  DumbFixture f;
  f.run(80, [&](const T::Term &t, M::Ctx n) {
    T::drawLine(t, n, lineChars(U"P>ab"));
    EXPECT_EQ(f.take(), Writes{"P>ab"});
    t.drawLineDiff(n, lineChars(U"P>ab"), lineChars(U"P>abx"));
    EXPECT_EQ(f.take(), Writes{"x"}) << "typing at the end";
    t.drawLineDiff(n, lineChars(U"P>abx"), lineChars(U"P>ab"));
    EXPECT_EQ(f.take(), Writes{"\b \b"}) << "backspace at the end";
    t.drawLineDiff(n, lineChars(U"P>ab"), lineChars(U"P>a", U"b"));
    EXPECT_EQ(f.take(), Writes{"\b"}) << "one grapheme left";
    t.drawLineDiff(n, lineChars(U"P>a", U"b"), lineChars(U"P>ac", U"b"));
    EXPECT_EQ(f.take(), Writes{"cb\b"}) << "inserting in the middle";
    t.drawLineDiff(n, lineChars(U"P>ac", U"b"), lineChars(U"P>acb"));
    EXPECT_EQ(f.take(), Writes{"b"}) << "one grapheme right";
    t.drawLineDiff(n, lineChars(U"P>acb"), lineChars(U"P>acb"));
    EXPECT_EQ(f.take(), Writes{}) << "no change";
    EXPECT_EQ(M::get<D::Window>(n).pos, 5);
    T::clearLine(t, n, lineChars(U"P>acb"));
    EXPECT_EQ(f.take(), Writes{"\b\b\b\b\b     \b\b\b\b\b"});
    EXPECT_EQ(M::get<D::Window>(n).pos, 0);
  });
}

TEST(DumbTerm, LongLinesScrollByFrames) {
  DumbFixture f;
  f.run(80, [&](const T::Term &t, M::Ctx n) {
    const Kiln::Text hundred(100, U'a');
    T::drawLine(t, n, lineChars(hundred));
    EXPECT_EQ(f.take(),
              Writes{"\r" + std::string(21, 'a') + std::string(58, ' ') + std::string(58, '\b')});
    EXPECT_EQ(M::get<D::Window>(n).pos, 21);
  });
  f.run(80, [&](const T::Term &t, M::Ctx n) {
    const Kiln::Text line(78, U'a');
    T::drawLine(t, n, lineChars(line));
    f.take();
    // Typing brings the left part to exactly 79 cells: redrawn whole, the
    // cursor in column 79, nothing written there.
    t.drawLineDiff(n, lineChars(line), lineChars(line + U"b"));
    EXPECT_EQ(f.take(), Writes{"\r" + std::string(78, 'a') + "b"});
    EXPECT_EQ(M::get<D::Window>(n).pos, 79);
    // The next character starts a new frame: one cell before the cursor.
    t.drawLineDiff(n, lineChars(line + U"b"), lineChars(line + U"bc"));
    EXPECT_EQ(f.take(), Writes{"\rc" + std::string(78, ' ') + std::string(78, '\b')});
    EXPECT_EQ(M::get<D::Window>(n).pos, 1);
  });
}

TEST(DumbTerm, AWideGraphemeThatDoesNotFitIsNotShown) {
  DumbFixture f;
  f.run(10, [&](const T::Term &t, M::Ctx n) {
    t.reposition(n, T::Layout{80, 24}, lineChars(U"P>abcdef", U"\u4e00"));
    EXPECT_EQ(f.take(), Writes{"\rP>abcdef \b"});
  });
}

TEST(DumbTerm, TheOtherOperations) {
  DumbFixture f;
  f.run(80, [&](const T::Term &t, M::Ctx n) {
    t.clearLayout(n);
    EXPECT_EQ(f.take(), Writes{"\r" + std::string(79, ' ') + "\r"});
    t.ringBell(n, false);
    EXPECT_EQ(f.take(), Writes{});
    t.ringBell(n, true);
    EXPECT_EQ(f.take(), Writes{"\a"});
    t.printLines(n, {U"one", U"two"});
    EXPECT_EQ(f.take(), (Writes{"one\r\n", "two\r\n"}));
    t.printLines(n, {});
    EXPECT_EQ(f.take(), Writes{});
    t.moveToNextLine(n, lineChars(U"abc"));
    EXPECT_EQ(f.take(), Writes{"\r\n"});
    // A new width: the line is refitted for it.
    t.reposition(n, T::Layout{10, 24}, lineChars(U"ab", U"cd"));
    EXPECT_EQ(f.take(), Writes{"\rabcd" + std::string(75, ' ') + std::string(77, '\b')});
  });
  f.run(4, [&](const T::Term &t, M::Ctx n) {
    t.clearLayout(n);
    EXPECT_EQ(f.take(), Writes{"\r   \r"});
  });
}

// Edit scripts over long lines on one row, written twice: with the lines as
// the states give them (shared lists, compared by node identity, frames cut
// again from the current one) and as plain texts (compared by value, frames
// cut from the start of the line). Both write the same bytes. (Narrow
// graphemes and marks: a wide grapheme at a frame's edge may be shown in
// either frame.)
LS::InsertMode scrollEdit(const LS::InsertMode &s, std::mt19937 &rng) {
  return EditScripts::randomEdit(
      s, rng,
      [&] {
        return LS::Grapheme{char32_t(U'a' + rng() % 26), rng() % 8 == 0 ? U"\u0301" : U""};
      },
      100);
}

std::pair<Writes, std::vector<std::int64_t>> scrollScript(std::int64_t width, std::size_t length,
                                                          bool byNodes) {
  DumbFixture f;
  Writes writes;
  std::vector<std::int64_t> windows;
  std::mt19937 rng(std::uint32_t(width * 7919 + length));
  f.run(width, [&](const T::Term &t, M::Ctx n) {
    const LS::Prefix prompt = LS::stringToGraphemes(U"P> ");
    LS::InsertMode s = LS::emptyIM;
    for (std::size_t i = 0; i < length; ++i)
      s = LS::insertChar(char32_t(U'a' + i % 26), s);
    const auto line = [&](const LS::InsertMode &st) {
      return byNodes ? LS::shownLine(prompt, st) : LS::ShownLine(LS::lineChars(prompt, st));
    };
    LS::ShownLine shown = line(s);
    T::drawLine(t, n, shown);
    for (int i = 0; i < 300; ++i) {
      s = scrollEdit(s, rng);
      const LS::ShownLine next = line(s);
      t.drawLineDiff(n, shown, next);
      shown = next;
      for (std::string &w : f.take())
        writes.push_back(std::to_string(i) + ": " + w);
      windows.push_back(M::get<D::Window>(n).pos);
    }
  });
  return {writes, windows};
}

TEST(DumbTerm, EditScriptsScrollAlikeWhateverFormTheLinesCome) {
  for (const auto &[width, length] :
       std::vector<std::pair<std::int64_t, std::size_t>>{{80, 0}, {80, 5000}, {12, 300}}) {
    const auto byNodes = scrollScript(width, length, true);
    const auto byValues = scrollScript(width, length, false);
    EXPECT_EQ(byNodes.first, byValues.first) << width << " " << length;
    EXPECT_EQ(byNodes.second, byValues.second) << width << " " << length;
  }
}

// Lines holding control characters, edited at widths that make them
// scroll: only printable text, carriage returns and backspaces reach the
// terminal; the row shows the line's text (control characters as caret or
// hexadecimal text) from the frame's start, as far as the row's usable width,
// with the cursor after what the part before it shows.
TEST(DumbTerm, ControlCharactersShowAsTextAndMoveTheCursorByWhatIsShown) {
  std::mt19937 rng(35);
  const auto newGrapheme = [&] {
    static const char32_t cs[] = {U'a', U'b', U'c', 0x1B, U'\r', 0x07, 0x7F, 0x9B, 0x00};
    return LS::Grapheme{cs[rng() % 9], {}};
  };
  for (std::int64_t width : {6, 9, 12}) {
    DumbFixture f;
    f.run(width, [&](const T::Term &t, M::Ctx n) {
      const LS::Prefix prompt = LS::stringToGraphemes(U"> ");
      std::string row(std::size_t(width), ' ');
      std::int64_t col = 0;
      LS::InsertMode s = LS::emptyIM;
      LS::ShownLine shown = LS::shownLine(prompt, s);
      T::drawLine(t, n, shown);
      for (int i = 0; i < 300; ++i) {
        s = EditScripts::randomEdit(s, rng, newGrapheme);
        const LS::ShownLine next = LS::shownLine(prompt, s);
        t.drawLineDiff(n, shown, next);
        shown = next;
        const std::string left = "> " + LineHelpers::shownText(LS::reverse(next.before));
        const std::string all = left + LineHelpers::shownText(next.after);
        const std::string what = std::to_string(width) + " step " + std::to_string(i) + ": " + all;
        for (const std::string &w : f.take())
          for (char c : w) {
            ASSERT_TRUE(c == '\r' || c == '\b' || (c >= ' ' && c < 0x7F)) << what;
            if (c == '\r') {
              col = 0;
            } else if (c == '\b') {
              col = std::max<std::int64_t>(col - 1, 0);
            } else {
              ASSERT_LT(col, width - 1) << what; // the last column is never written
              row[std::size_t(col++)] = c;
            }
          }
        const std::int64_t p = M::get<D::Window>(n).pos;
        ASSERT_EQ(col, p) << what;
        const auto start = std::int64_t(left.size()) - p;
        ASSERT_GE(start, 0) << what;
        std::string expected = all.substr(std::size_t(start), std::size_t(width - 1));
        expected.resize(std::size_t(width), ' ');
        ASSERT_EQ(row, expected) << what;
      }
    });
  }
}

// The prompt is the program's own: its markup and its control characters
// are written as given and take no cells, while the same characters in the
// line are shown as text.
TEST(DumbTerm, ThePromptIsWrittenAsGiven) {
  DumbFixture f;
  f.run(80, [&](const T::Term &t, M::Ctx n) {
    const LS::Prefix prompt = LS::stringToGraphemes(U"\x01\x1b[1m\x02>\x01\x1b[0m\x02\a ");
    const LS::InsertMode s{LS::reverse(LS::stringToGraphemes(U"a\x1b[1m")),
                           LS::stringToGraphemes(U"\a")};
    T::drawLine(t, n, LS::shownLine(prompt, s));
    EXPECT_EQ(f.take(), Writes{"\x1b[1m>\x1b[0m\a a^[[1m^G\b\b"});
    EXPECT_EQ(M::get<D::Window>(n).pos, 2 + 6);
  });
}

} // namespace

} // namespace BackendDumbtermTest
