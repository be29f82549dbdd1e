// One vi line run through the test interpreter: the insert-mode map from a
// starting line, in a context with a history log, an undo history, a kill
// ring and a fresh vi state, fed keys written as a short script.
//
//   const ViRun r = runVi(U"abc<esc>0x<return>");
//   r.result()     "bc" (the finished line; "EOF" for end of input,
//                  "(pending)" when the keys ran out)
//   r.screen()     the last line drawn, prompt included: "> b|c"
//   r.run.end      Finished, WaitingForKey or UnboundKey (where the command
//                  loop rings the bell)
//
// checkCases runs a table of scripts, each from its starting line, and
// checks the line drawn last and the line Enter then returns.
//
// In a script, <name> is the key parseKey reads from name (<esc>, <return>,
// <backspace>, <left>, <ctrl-w>, <meta-x>, <pageup>, ...); every other
// character is its own plain key.
#pragma once

#include <System/Console/Pelorin/Command/History.hpp>
#include <System/Console/Pelorin/Command/KillRing.hpp>
#include <System/Console/Pelorin/Command/Undo.hpp>
#include <System/Console/Pelorin/History.hpp>
#include <System/Console/Pelorin/Key.hpp>
#include <System/Console/Pelorin/Vi.hpp>

#include "CommandInterpreter.hpp"
#include "HistoryHelpers.hpp"
#include "LineHelpers.hpp"

#include <Kiln/Utf8.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace ViSession {

namespace Cmd = System::Console::Pelorin::Command;
namespace H = System::Console::Pelorin::History;
namespace K = System::Console::Pelorin::Key;
namespace LS = System::Console::Pelorin::LineState;
namespace M = System::Console::Pelorin::Monads;
namespace Vi = System::Console::Pelorin::Vi;

inline std::vector<K::Key> keys(Kiln::TextView script) {
  std::vector<K::Key> ks;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] == U'<' && i + 1 < script.size() && script[i + 1] != U'>') {
      const std::size_t close = script.find(U'>', i);
      if (close == Kiln::TextView::npos)
        throw std::invalid_argument("unclosed key name");
      const auto k = K::parseKey(script.substr(i + 1, close - i - 1));
      if (!k)
        throw std::invalid_argument("unknown key name");
      ks.push_back(*k);
      i = close;
    } else {
      ks.push_back(K::simpleChar(script[i]));
    }
  }
  return ks;
}

struct ViRun {
  PelorinTest::Run<Vi::LineResult> run;
  Cmd::KillRing::KillRing ring;
  Cmd::Undo::Undo undo;
  Cmd::History::HistLog log;
  Vi::ViState vi;

  std::string result() const {
    if (!run.result)
      return "(pending)";
    return *run.result ? Kiln::toUtf8(**run.result) : "EOF";
  }
  std::string screen() const {
    for (auto it = run.effects.rbegin(); it != run.effects.rend(); ++it)
      if (it->rfind("LineChange ", 0) == 0)
        return it->substr(11);
    return "(none)";
  }
  // The kill ring, newest first, entries separated by ",".
  std::string killed() const {
    std::vector<std::string> entries;
    for (const LS::GraphemeList &g : ring.front)
      entries.push_back(LineHelpers::text(g));
    std::vector<std::string> older;
    for (const LS::GraphemeList &g : ring.back)
      older.push_back(LineHelpers::text(g));
    entries.insert(entries.end(), older.rbegin(), older.rend());
    std::string s;
    for (std::size_t i = 0; i < entries.size(); ++i)
      s += (i == 0 ? "" : ",") + entries[i];
    return s;
  }
  bool rang() const {
    for (const std::string &e : run.effects)
      if (e == "RingBell")
        return true;
    return false;
  }
};

struct ViSetup {
  LS::InsertMode start = LS::emptyIM;
  H::History history = H::emptyHistory;
  Cmd::KillRing::KillRing ring = Cmd::KillRing::emptyStack<LS::GraphemeList>();
};

inline ViRun runVi(Kiln::TextView script, const ViSetup &setup = {}) {
  const std::vector<K::Key> ks = keys(script);
  return M::evalStateT_(Cmd::History::histLog(setup.history), M::Ctx{}, [&](M::Ctx c1) {
    return M::evalStateT_(Cmd::Undo::initialUndo, c1, [&](M::Ctx c2) {
      return M::evalStateT_(setup.ring, c2, [&](M::Ctx c3) {
        return Vi::runViT(c3, [&](M::Ctx c) {
          ViRun r{PelorinTest::interpret(Cmd::keyCommand(Vi::viKeyCommands())(setup.start), c, ks,
                                         LineHelpers::gs(U"> ")),
                  M::get<Cmd::KillRing::KillRing>(c), M::get<Cmd::Undo::Undo>(c),
                  M::get<Cmd::History::HistLog>(c), M::get<Vi::ViState>(c)};
          return r;
        });
      });
    });
  });
}

inline ViRun runVi(Kiln::TextView script, Kiln::TextView startText) {
  return runVi(script, ViSetup{LineHelpers::im(startText)});
}

// A script from a starting line: the line drawn last (cursor at '|'), and,
// when given, the line Enter then returns ("EOF" for end of input).
struct Case {
  const char32_t *start;
  const char32_t *script;
  const char *screen;
  const char *accepted;
};

inline void checkCases(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    SCOPED_TRACE(Kiln::toUtf8(c.start) + " / " + Kiln::toUtf8(c.script));
    const ViRun r = runVi(c.script, c.start);
    EXPECT_EQ(r.run.end, PelorinTest::End::WaitingForKey);
    EXPECT_EQ(r.screen(), c.screen);
    if (c.accepted) {
      EXPECT_EQ(runVi(std::u32string(c.script) + U"<return>", c.start).result(), c.accepted);
    }
  }
}

} // namespace ViSession
