// What the capability renderer writes and spends per keystroke.
//
//   MiddleKeystroke/500   one character typed in the middle of a 500-character
//                         line: the line difference and its output through
//                         xterm's capabilities
//   FullRedraw/500        the same line drawn whole from nothing (what a
//                         renderer without a line difference would write)
//   EndKeystroke/n        one character typed at the end of an n-character
//                         line, then erased (n = 100, 1,000, 100,000)
//   NearEndKeystroke/n    the same with 40 characters after the cursor (the
//                         text after the cursor is redrawn: it moves)
//   MidLineMove/n         the cursor in the middle of the line moved left,
//                         then right
//
// Each timed iteration is two keystrokes on one drawing state, as the
// renderer keeps it between keys. The lines are handed over as the command
// loop hands them: the states' own lists, shared from one key to the next.
// The counter bytes is the output of one keystroke; the ratio lines compare
// the times, and the line printed at the end compares the bytes.
#include "Backend/Terminfo/Capabilities.hpp"

#include <System/Console/Pelorin/Backend/Terminfo.hpp>

#include <Kiln/Utf8.hpp>

#include <KilnBench/Ratio.hpp>

#include <cstdio>

namespace TI = System::Console::Pelorin::Backend::Terminfo;
namespace Tinfo = System::Console::Pelorin::Backend::Tinfo;
namespace LS = System::Console::Pelorin::LineState;

namespace {

constexpr std::int64_t width = 80;

const Tinfo::Description &xterm() {
  static const Tinfo::Description d = *Tinfo::load("xterm", -1);
  return d;
}
const TI::Actions &actions() {
  static const TI::Actions a = *TI::getActions(xterm());
  return a;
}

std::size_t bytesOf(const TI::ActionOutput &out) {
  std::size_t n = 0;
  for (const TI::Written &w : TI::termOutput(xterm(), actions(), out))
    n += w.raw ? w.bytes.size() : Kiln::toUtf8(w.text).size();
  return n;
}

LS::GraphemeList letters(std::int64_t n) {
  std::vector<LS::Grapheme> v;
  for (std::int64_t i = 0; i < n; ++i)
    v.push_back(LS::Grapheme{char32_t(U'a' + i % 26), {}});
  return LS::listFromVector(v);
}

// The line before and after one keystroke at position `at` of an n-character
// line, as the command loop hands them to the renderer.
struct Keystroke {
  LS::ShownLine before, after;
};
LS::InsertMode lineAt(std::int64_t n, std::int64_t at) {
  auto [left, right] = LS::splitAt(std::size_t(at), letters(n));
  return LS::InsertMode{LS::reverse(left), right};
}
const LS::Prefix &prompt() {
  static const LS::Prefix p = LS::stringToGraphemes(U"> ");
  return p;
}
Keystroke keystroke(std::int64_t n, std::int64_t at) {
  const LS::InsertMode s = lineAt(n, at);
  return {LS::shownLine(prompt(), s), LS::shownLine(prompt(), LS::insertChar(U'X', s))};
}
Keystroke cursorMove(std::int64_t n, std::int64_t at) {
  const LS::InsertMode s = lineAt(n, at);
  return {LS::shownLine(prompt(), s), LS::shownLine(prompt(), LS::goLeft(s))};
}

// The drawing state after drawing `line` from nothing.
TI::DrawState drawnState(const LS::ShownLine &line) {
  TI::DrawStep s;
  s.width = width;
  TI::drawLineDiffT(s, {}, line);
  return s.state;
}

std::size_t middleBytes = 0, fullBytes = 0;

// One drawing step as the renderer runs it: a fresh step on the kept state.
void drawStep(TI::DrawState &state, const LS::ShownLine &from, const LS::ShownLine &to) {
  TI::DrawStep s;
  s.width = width;
  s.state = std::move(state);
  TI::drawLineDiffT(s, from, to);
  const auto pieces = TI::termOutput(xterm(), actions(), s.out);
  benchmark::DoNotOptimize(pieces);
  state = std::move(s.state);
}

void runKeystrokes(benchmark::State &state, const Keystroke &k) {
  TI::DrawState drawn = drawnState(k.before);
  for (auto _ : state) {
    drawStep(drawn, k.before, k.after);
    drawStep(drawn, k.after, k.before);
  }
  TI::DrawStep s;
  s.width = width;
  s.state = drawn;
  TI::drawLineDiffT(s, k.before, k.after);
  state.counters["bytes"] = double(bytesOf(s.out));
  if (state.range(0) == 500)
    middleBytes = bytesOf(s.out);
}

void MiddleKeystroke(benchmark::State &state) {
  runKeystrokes(state, keystroke(state.range(0), state.range(0) / 2));
}
BENCHMARK(MiddleKeystroke)->Arg(500);

void FullRedraw(benchmark::State &state) {
  const Keystroke k = keystroke(state.range(0), state.range(0) / 2);
  std::size_t bytes = 0;
  for (auto _ : state) {
    TI::DrawStep s;
    s.width = width;
    TI::drawLineDiffT(s, {}, k.after);
    const auto pieces = TI::termOutput(xterm(), actions(), s.out);
    benchmark::DoNotOptimize(pieces);
    bytes = bytesOf(s.out);
  }
  state.counters["bytes"] = double(bytes);
  fullBytes = bytes;
}
BENCHMARK(FullRedraw)->Arg(500);

void EndKeystroke(benchmark::State &state) {
  runKeystrokes(state, keystroke(state.range(0), state.range(0)));
}
BENCHMARK(EndKeystroke)->Arg(100)->Arg(1000)->Arg(100000);

void NearEndKeystroke(benchmark::State &state) {
  runKeystrokes(state, keystroke(state.range(0), state.range(0) - 40));
}
BENCHMARK(NearEndKeystroke)->Arg(100)->Arg(1000)->Arg(100000);

void MidLineMove(benchmark::State &state) {
  runKeystrokes(state, cursorMove(state.range(0), state.range(0) / 2));
}
BENCHMARK(MidLineMove)->Arg(100)->Arg(1000)->Arg(100000);

} // namespace

int main(int argc, char **argv) {
  const int r = KilnBench::runWithRatios(argc, argv,
                                         {{"MiddleKeystroke/500", "FullRedraw/500"},
                                          {"EndKeystroke/1000", "EndKeystroke/100"},
                                          {"EndKeystroke/100000", "EndKeystroke/100"},
                                          {"NearEndKeystroke/1000", "NearEndKeystroke/100"},
                                          {"NearEndKeystroke/100000", "NearEndKeystroke/100"},
                                          {"MidLineMove/1000", "MidLineMove/100"},
                                          {"MidLineMove/100000", "MidLineMove/100"}});
  if (fullBytes > 0)
    std::printf("\nbytes per keystroke in the middle of 500 characters: %zu, full redraw: %zu, "
                "ratio %.3f\n",
                middleBytes, fullBytes, double(middleBytes) / double(fullBytes));
  return r;
}
