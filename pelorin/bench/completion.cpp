// File-name completion in a directory of 100,000 files, with a typed prefix
// that every name shares (so the common prefix adds nothing).
//
//   TabToQuestion      the Tab key through the completion command, from the
//                      key to the "Display all ... possibilities?" question:
//                      listing, testing each entry and the common prefix (the
//                      columns are laid out only if the answer is y)
//   ListFiles          listFiles of the typed path alone
//   DirectoryIterator  std::filesystem listing of the same directory with a
//                      directory test of each entry (the work listFiles must
//                      do at the least)
#include <System/Console/Pelorin/Command/Completion.hpp>
#include <System/Console/Pelorin/Command/Undo.hpp>
#include <System/Console/Pelorin/Completion.hpp>
#include <System/Console/Pelorin/Prefs.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <Kiln/Utf8.hpp>

#include <KilnBench/Ratio.hpp>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <variant>

namespace {

namespace Cmd = System::Console::Pelorin::Command;
namespace C = System::Console::Pelorin::Completion;
namespace K = System::Console::Pelorin::Key;
namespace LS = System::Console::Pelorin::LineState;
namespace M = System::Console::Pelorin::Monads;
namespace T = System::Console::Pelorin::Term;

constexpr int files = 100000;

const std::string &directory() {
  static const std::string dir = [] {
    const char *tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/pelorin-bench-XXXXXX";
    if (!::mkdtemp(templ.data()))
      std::abort();
    for (int i = 0; i < files; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/file%06d", i);
      if (std::FILE *f = std::fopen((templ + name).c_str(), "w"))
        std::fclose(f);
      else
        std::abort();
    }
    return templ;
  }();
  return dir;
}

// The typed word: every name begins with "file0".
std::u32string typed() {
  return Kiln::fromUtf8(directory() + "/file0");
}

// Runs the tree to the first key it waits for (or its end); gives whether
// the last line drawn before that was the question.
bool runToQuestion(Cmd::CmdM<LS::InsertMode> t, M::Ctx c) {
  bool asked = false;
  for (;;) {
    auto v = t.view();
    using Tree = Cmd::CmdM<LS::InsertMode>;
    if (auto *a = std::get_if<Tree::Action>(&v)) {
      t = a->run(c);
    } else if (auto *d = std::get_if<Tree::DoEffect>(&v)) {
      if (auto *lc = std::get_if<Cmd::LineChange>(&d->effect))
        asked = LS::graphemesToString(lc->change({}).screenBefore()).starts_with(U"Display all ");
      t = d->rest();
    } else {
      return asked;
    }
  }
}

void TabToQuestion(benchmark::State &state) {
  const LS::InsertMode line = LS::insertString(typed(), LS::emptyIM);
  const K::Key tab = K::simpleChar(U'\t');
  const auto bound = Cmd::Completion::completionCmd(tab).lookupKM(tab);
  M::runReaderT_(System::Console::Pelorin::Prefs::defaultPrefs, M::Ctx{}, [&](M::Ctx c1) {
    M::runReaderT_(T::Layout{80, 24}, c1, [&](M::Ctx c2) {
      M::runReaderT_(T::RunCompletion{C::completeFilename}, c2, [&](M::Ctx c3) {
        Cmd::Undo::runUndoT(c3, [&](M::Ctx c) {
          for (auto _ : state)
            if (!runToQuestion(bound->value(line), c))
              state.SkipWithError("the command did not ask");
        });
      });
    });
  });
}
BENCHMARK(TabToQuestion)->Unit(benchmark::kMillisecond);

void ListFiles(benchmark::State &state) {
  const std::u32string path = typed();
  for (auto _ : state) {
    auto cs = C::listFiles(path);
    if (cs.size() != files)
      state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(cs);
  }
}
BENCHMARK(ListFiles)->Unit(benchmark::kMillisecond);

void DirectoryIterator(benchmark::State &state) {
  for (auto _ : state) {
    std::size_t dirs = 0, n = 0;
    for (const auto &e : std::filesystem::directory_iterator(directory())) {
      ++n;
      if (std::filesystem::is_directory(e.path()))
        ++dirs;
    }
    benchmark::DoNotOptimize(dirs);
    if (n != files)
      state.SkipWithError("wrong count");
  }
}
BENCHMARK(DirectoryIterator)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  const int rc = KilnBench::runWithRatios(
      argc, argv, {{"TabToQuestion", "ListFiles"}, {"ListFiles", "DirectoryIterator"}});
  std::error_code ec;
  std::filesystem::remove_all(directory(), ec);
  return rc;
}
