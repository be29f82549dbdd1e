// Keys through the command loop, against a terminal that only counts what it
// is asked to draw.
//
//   Paste/n        one event of n character keys and Enter: every key goes
//                  through the key map and a line change; one redraw
//   Typing/n       n events of one key each, then Enter: one redraw per key
//                  (the line handed over shares its lists with the one before,
//                  so a key costs the same at any length)
//   InsertChars/n  the baseline: insertChar n times, no loop, no key map
//
// Counters: keys/s (keys per second), and peak_rss_MB (the process's peak
// resident memory after the run; the largest run comes last). The ratios
// compare each loop run with the baseline of the same size.
#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/Monads.hpp>
#include <System/Console/Pelorin/Prefs.hpp>
#include <System/Console/Pelorin/RunCommand.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <KilnBench/Ratio.hpp>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace System::Console::Pelorin::Command;
using namespace System::Console::Pelorin::Key;
using namespace System::Console::Pelorin::Term;
namespace LS = System::Console::Pelorin::LineState;
namespace PM = System::Console::Pelorin::Monads;
using LS::InsertMode;
using Line = std::optional<Kiln::Text>;

// A Term that counts the operations it is asked for.
struct CountingTerm final : Term {
  std::shared_ptr<std::size_t> calls = std::make_shared<std::size_t>(0);
  void reposition(Ctx, const Layout &, const LS::ShownLine &) const override { ++*calls; }
  void moveToNextLine(Ctx, const LS::ShownLine &) const override { ++*calls; }
  void printLines(Ctx, const std::vector<Kiln::Text> &) const override { ++*calls; }
  void drawLineDiff(Ctx, const LS::ShownLine &, const LS::ShownLine &) const override { ++*calls; }
  void clearLayout(Ctx) const override { ++*calls; }
  void ringBell(Ctx, bool) const override { ++*calls; }
};

TermOps opsFor(std::shared_ptr<std::deque<Event>> events, std::shared_ptr<CountingTerm> term) {
  const Hoist same = [](Ctx c, const std::function<void(Ctx)> &body) { body(c); };
  return TermOps{[] {
                   return Layout{80, 24};
                 },
                 [events](Ctx, const std::function<void(const GetEvent &)> &body) {
                   body([events] {
                     Event e = std::move(events->front());
                     events->pop_front();
                     return e;
                   });
                 },
                 EvalTerm{term, same, same}, [](KeyBlock) {}, [](Kiln::Text) {}};
}

KeyCommand<InsertMode, Line> editor() {
  const KeyCommand<InsertMode, InsertMode> edits = choiceCmd({
      changeFromChar(LS::insertChar),
      bindKey(simpleKey(LeftKey), change<InsertMode>(LS::goLeft)),
      bindKey(simpleKey(RightKey), change<InsertMode>(LS::goRight)),
      bindKey(simpleKey(Backspace), change<InsertMode>(LS::deletePrev)),
  });
  const KeyCommand<InsertMode, Line> done = bindKey(simpleChar(U'\n'), finish<InsertMode>);
  return fixKeyMap<Command<InsertMode, Line>>(
      [edits, done](const KeyCommand<InsertMode, Line> &self) {
        return choiceCmd({done, andThen(edits, keyCommand(self))});
      });
}

void run(benchmark::State &state, bool oneEvent) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto kc = editor();
  const auto term = std::make_shared<CountingTerm>();
  for (auto _ : state) {
    state.PauseTiming();
    auto events = std::make_shared<std::deque<Event>>();
    if (oneEvent) {
      std::vector<Key> keys(n, simpleChar(U'x'));
      keys.push_back(simpleChar(U'\n'));
      events->push_back(KeyInput{std::move(keys)});
    } else {
      for (std::size_t i = 0; i < n; ++i)
        events->push_back(KeyInput{{simpleChar(U'x')}});
      events->push_back(KeyInput{{simpleChar(U'\n')}});
    }
    const TermOps ops = opsFor(events, term);
    state.ResumeTiming();
    const Line line = PM::runReaderT_(System::Console::Pelorin::Prefs::Prefs(), Ctx{}, [&](Ctx r) {
      return PM::evalStateT_(Layout{80, 24}, r, [&](Ctx m) {
        return System::Console::Pelorin::RunCommand::runCommandLoop(ops, {}, kc, InsertMode{}, m);
      });
    });
    if (!line || line->size() != n)
      state.SkipWithError("wrong line");
    benchmark::DoNotOptimize(line);
  }
  state.counters["keys/s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_rss_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void Paste(benchmark::State &state) {
  run(state, true);
}
void Typing(benchmark::State &state) {
  run(state, false);
}

void InsertChars(benchmark::State &state) {
  const std::int64_t n = state.range(0);
  for (auto _ : state) {
    InsertMode s = LS::emptyIM;
    for (std::int64_t i = 0; i < n; ++i)
      s = LS::insertChar(U'x', s);
    benchmark::DoNotOptimize(s);
  }
  state.counters["keys/s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(InsertChars)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Typing)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Paste)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  KilnBench::RatioReporter reporter({{"Paste/1000", "InsertChars/1000"},
                                     {"Paste/1000000", "InsertChars/1000000"},
                                     {"Typing/100", "InsertChars/100"},
                                     {"Typing/1000", "InsertChars/1000"},
                                     {"Typing/10000", "InsertChars/10000"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
