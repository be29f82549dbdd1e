// Keys per second through the emacs key map in the scripted terminal (the
// real command loop, request context and drawing steps), beside a minimal
// key map of plain insertion and motions.
//
//   TypeEmacs, TypeMinimal     100,000 characters typed one key at a time,
//                              as 1,000 lines of 100 characters
//   MixEmacs                   word motions, kills and yanks on a line of
//                              words (100,000 keys)
//   MixMinimal                 the same number of plain motions and deletions
//
// The ratios show what the emacs map costs per key over the minimal one.
#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/LineState.hpp>

#include "EditKit.hpp"

#include <KilnBench/Ratio.hpp>

#include <benchmark/benchmark.h>

namespace {

namespace Cmd = System::Console::Pelorin::Command;
namespace K = System::Console::Pelorin::Key;
namespace LS = System::Console::Pelorin::LineState;
using LS::InsertMode;

constexpr int lines = 1000;

// Printable characters insert; Left, Right, Home, End move; Backspace and
// Delete delete; Enter ends the line.
EditKit::Request minimalRequest() {
  using Edit = Cmd::Command<InsertMode, InsertMode>;
  using Ender = Cmd::Command<InsertMode, EditKit::Line>;
  const auto edits = Cmd::choiceCmd<Edit>({
      Cmd::changeFromChar(LS::insertChar),
      Cmd::bindKey(K::simpleKey(K::Backspace), Cmd::change(LS::deletePrev)),
      Cmd::bindKey(K::simpleKey(K::Delete), Cmd::change(LS::deleteNext)),
      Cmd::bindKey(K::simpleKey(K::LeftKey), Cmd::change<InsertMode>(LS::goLeft)),
      Cmd::bindKey(K::simpleKey(K::RightKey), Cmd::change<InsertMode>(LS::goRight)),
      Cmd::bindKey(K::simpleKey(K::Home), Cmd::change<InsertMode>(LS::moveToStart)),
      Cmd::bindKey(K::simpleKey(K::End), Cmd::change<InsertMode>(LS::moveToEnd)),
  });
  return EditKit::keyMapRequest(Cmd::fixKeyMap<Ender>([edits](const auto &self) {
    return Cmd::choiceCmd<Ender>(
        {Cmd::bindKey(K::simpleChar(U'\n'), Ender(Cmd::finish<InsertMode>)),
         Cmd::andThen(edits, Cmd::keyCommand(self))});
  }));
}

// lines requests, each made of the blocks of one line and an Enter.
EditKit::Case requests(const std::vector<std::string> &oneLine, EditKit::Request r,
                       std::pair<Kiln::Text, Kiln::Text> initial = {}) {
  EditKit::Case c;
  c.requests = lines;
  c.line = std::move(initial);
  c.request = std::move(r);
  std::vector<std::vector<K::Key>> blocks;
  for (const std::string &names : oneLine)
    blocks.push_back(EditKit::parseKeys(names));
  blocks.push_back({K::simpleChar(U'\n')});
  // Filled in place: the steps are never moved.
  c.keys = std::vector<EditKit::Step>(std::size_t(lines) * blocks.size());
  for (std::size_t i = 0; i < c.keys.size(); ++i)
    c.keys[i] = blocks[i % blocks.size()];
  return c;
}

std::vector<std::string> typing() {
  std::vector<std::string> keys;
  for (int i = 0; i < 100; ++i)
    keys.push_back(std::string(1, char('a' + i % 26)));
  return keys;
}

std::vector<std::string> mixEmacs() {
  const std::vector<std::string> round = {"ctrl-a", "meta-f",         "meta-f", "meta-d", "ctrl-y",
                                          "meta-b", "meta-u",         "ctrl-e", "ctrl-w", "ctrl-y",
                                          "meta-y", "ctrl-t",         "Left",   "ctrl-k", "ctrl-y",
                                          "Home",   "meta-Backspace", "End",    "meta-b", "ctrl-f"};
  std::vector<std::string> keys;
  for (int i = 0; i < 5; ++i)
    keys.insert(keys.end(), round.begin(), round.end());
  return keys;
}

std::vector<std::string> mixMinimal() {
  const std::vector<std::string> round = {
      "Home", "Right", "Right", "Delete", "x",      "Left", "Right",     "End", "Left", "Backspace",
      "y",    "Left",  "Home",  "Right",  "Delete", "z",    "Backspace", "End", "Left", "Right"};
  std::vector<std::string> keys;
  for (int i = 0; i < 5; ++i)
    keys.insert(keys.end(), round.begin(), round.end());
  return keys;
}

const std::pair<Kiln::Text, Kiln::Text> words{U"the quick brown fox jumps over ", U"the lazy dog"};

void run(benchmark::State &state, const EditKit::Case &c, std::size_t keysPerRun) {
  for (auto _ : state) {
    const EditKit::Outcome o = EditKit::run(c);
    if (o.lines.size() != std::size_t(lines))
      state.SkipWithError("a request did not end");
    benchmark::DoNotOptimize(o);
  }
  state.counters["keys_per_second"] = benchmark::Counter(
      static_cast<double>(keysPerRun), benchmark::Counter::kIsIterationInvariantRate);
}

void TypeEmacs(benchmark::State &state) {
  run(state, requests(typing(), EditKit::emacsRequest()), lines * 101);
}
void TypeMinimal(benchmark::State &state) {
  run(state, requests(typing(), minimalRequest()), lines * 101);
}
void MixEmacs(benchmark::State &state) {
  run(state, requests(mixEmacs(), EditKit::emacsRequest(), words), lines * 101);
}
void MixMinimal(benchmark::State &state) {
  run(state, requests(mixMinimal(), minimalRequest(), words), lines * 101);
}

BENCHMARK(TypeEmacs)->Unit(benchmark::kMillisecond);
BENCHMARK(TypeMinimal)->Unit(benchmark::kMillisecond);
BENCHMARK(MixEmacs)->Unit(benchmark::kMillisecond);
BENCHMARK(MixMinimal)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  return KilnBench::runWithRatios(argc, argv,
                                  {{"TypeEmacs", "TypeMinimal"}, {"MixEmacs", "MixMinimal"}});
}
