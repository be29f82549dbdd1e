// The history file with 100,000 entries, beside plain standard-library
// reading and writing of the same lines.
//
//   ReadHistory        readHistory of the file (lossy UTF-8 decoding)
//   GetlineRead        std::getline of the same file into std::strings
//   StifleHistory      stifleHistory cutting the history to 50,000 lines
//   AddUnderLimit      one addHistory to a full history with a limit
//   WriteHistory       writeHistory (a new file flushed to the disk and
//                      renamed over the old one)
//   OfstreamWrite      std::ofstream writing the lines in place
//   HistoryStart       the historyStart command at the start of a request
//                      (a fresh log: the walk passes every line)
//   SearchMiss         one ctrl-R step for a term no line holds, over a
//                      fresh log (the file's bytes searched, no line decoded
//                      or split)
//   SearchMissAgain    the same again over the same log
#include <System/Console/Pelorin/Command/History.hpp>
#include <System/Console/Pelorin/History.hpp>

#include <Kiln/Utf8.hpp>

#include <KilnBench/Ratio.hpp>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

namespace H = System::Console::Pelorin::History;
namespace CH = System::Console::Pelorin::Command::History;
namespace Cmd = System::Console::Pelorin::Command;
namespace LS = System::Console::Pelorin::LineState;
namespace M = System::Console::Pelorin::Monads;

constexpr int entries = 100000;

std::string scratchDir() {
  const char *tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/pelorin-bench-XXXXXX";
  if (!::mkdtemp(templ.data()))
    std::abort();
  return templ;
}

const std::string &dir() {
  static const std::string d = scratchDir();
  return d;
}

std::vector<std::string> sampleLines() {
  std::vector<std::string> lines;
  lines.reserve(entries);
  for (int i = 0; i < entries; ++i)
    lines.push_back("git commit -m \"change number " + std::to_string(i) + "\" --verbose");
  return lines;
}

const std::string &sampleFile() {
  static const std::string path = [] {
    std::string p = dir() + "/sample";
    std::ofstream out(p, std::ios::binary);
    for (const std::string &l : sampleLines())
      out << l << '\n';
    return p;
  }();
  return path;
}

const H::History &sampleHistory() {
  static const H::History h = H::readHistory(Kiln::fromUtf8(sampleFile()));
  return h;
}

void ReadHistory(benchmark::State &state) {
  const std::u32string path = Kiln::fromUtf8(sampleFile());
  for (auto _ : state) {
    H::History h = H::readHistory(path);
    benchmark::DoNotOptimize(h);
  }
}
BENCHMARK(ReadHistory)->Unit(benchmark::kMillisecond);

void GetlineRead(benchmark::State &state) {
  for (auto _ : state) {
    std::ifstream in(sampleFile(), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
      lines.push_back(l);
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(GetlineRead)->Unit(benchmark::kMillisecond);

void StifleHistory(benchmark::State &state) {
  const H::History &h = sampleHistory();
  for (auto _ : state) {
    H::History cut = H::stifleHistory(entries / 2, h);
    benchmark::DoNotOptimize(cut);
  }
}
BENCHMARK(StifleHistory)->Unit(benchmark::kMillisecond);

void AddUnderLimit(benchmark::State &state) {
  H::History h = H::stifleHistory(entries, sampleHistory());
  for (auto _ : state) {
    h = H::addHistory(U"ls -l", h);
    benchmark::DoNotOptimize(h);
  }
}
BENCHMARK(AddUnderLimit);

void WriteHistory(benchmark::State &state) {
  const H::History &h = sampleHistory();
  const std::u32string path = Kiln::fromUtf8(dir() + "/written");
  for (auto _ : state)
    H::writeHistory(path, h);
}
BENCHMARK(WriteHistory)->Unit(benchmark::kMillisecond);

void OfstreamWrite(benchmark::State &state) {
  const std::vector<std::string> lines = sampleLines();
  const std::string path = dir() + "/plain";
  for (auto _ : state) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string &l : lines)
      out << l << '\n';
  }
}
BENCHMARK(OfstreamWrite)->Unit(benchmark::kMillisecond);

// Runs a tree that waits for no key to its result.
template <class A> A runToResult(Cmd::CmdM<A> t, M::Ctx c) {
  for (;;) {
    auto v = t.view();
    if (auto *a = std::get_if<typename Cmd::CmdM<A>::Action>(&v))
      t = a->run(c);
    else if (auto *d = std::get_if<typename Cmd::CmdM<A>::DoEffect>(&v))
      t = d->rest();
    else if (auto *r = std::get_if<typename Cmd::CmdM<A>::Result>(&v))
      return r->value;
    else
      std::abort();
  }
}

void HistoryStart(benchmark::State &state) {
  const H::History &h = sampleHistory();
  for (auto _ : state) {
    M::evalStateT_(CH::histLog(h), M::Ctx{}, [](M::Ctx c) {
      benchmark::DoNotOptimize(runToResult(CH::historyStart(LS::emptyIM), c));
    });
  }
}
BENCHMARK(HistoryStart)->Unit(benchmark::kMillisecond);

const CH::SearchMode missing{LS::stringToGraphemes(U"no such thing"), LS::emptyIM,
                             CH::Direction::Reverse};

void SearchMiss(benchmark::State &state) {
  const H::History &h = sampleHistory();
  for (auto _ : state) {
    M::evalStateT_(CH::histLog(h), M::Ctx{}, [](M::Ctx c) {
      auto r = CH::doSearch(false, missing, c);
      if (!r.isLeft())
        std::abort();
    });
  }
}
BENCHMARK(SearchMiss)->Unit(benchmark::kMillisecond);

void SearchMissAgain(benchmark::State &state) {
  const H::History &h = sampleHistory();
  M::evalStateT_(CH::histLog(h), M::Ctx{}, [&](M::Ctx c) {
    CH::doSearch(false, missing, c);
    for (auto _ : state) {
      auto r = CH::doSearch(false, missing, c);
      if (!r.isLeft())
        std::abort();
    }
  });
}
BENCHMARK(SearchMissAgain)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  const int rc = KilnBench::runWithRatios(
      argc, argv, {{"ReadHistory", "GetlineRead"}, {"WriteHistory", "OfstreamWrite"}});
  for (const char *f : {"/sample", "/written", "/plain"})
    std::remove((dir() + f).c_str());
  ::rmdir(dir().c_str());
  return rc;
}
