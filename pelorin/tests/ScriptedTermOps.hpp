// Terminal operations for tests, driven by a script of events and drawing on
// a RecordingTerm.
//
//   PelorinTest::ScriptedTerm t;
//   t.events({KeyInput{charKeys(U"ab\n")}});
//   t.layouts = {Layout{80, 24}};          // getLayout gives these in turn,
//                                          // then repeats the last
//   auto ops = t.ops();
//   ... runCommandLoop(ops, ...) ...
//   t.log                                  // the Term operations, in order
//   t.saved                                // each saveUnusedKeys list
//
// getEvent gives the scripted events in order; when the script is used up it
// raises ScriptEnded, so a loop that would wait forever ends the test
// instead. saveUnusedKeys and externalPrint append to the script, as the
// back ends' event queue does, so the next request reads them. A script entry
// may also be a function, run when its turn comes (to raise an exception
// from the wait, or to change something between events).
#pragma once

#include "RecordingTerm.hpp"

#include <System/Console/Pelorin/Key.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <Kiln/Exception.hpp>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace PelorinTest {

// The script ran out while the loop waited for an event.
struct ScriptEnded final : Kiln::Exception {
  std::string showsPrec(int) const override { return "ScriptEnded"; }
};

class ScriptedTerm {
public:
  using Step = std::variant<PT::Event, std::function<PT::Event()>>;

  std::shared_ptr<Log> log = std::make_shared<Log>();
  std::vector<PT::Layout> layouts{PT::Layout{80, 24}};
  std::shared_ptr<std::vector<std::vector<System::Console::Pelorin::Key::Key>>> savedKeys =
      std::make_shared<std::vector<std::vector<System::Console::Pelorin::Key::Key>>>();
  std::shared_ptr<std::deque<Step>> script = std::make_shared<std::deque<Step>>();
  // How often withGetEvent was entered and left (normally or not).
  std::shared_ptr<int> entered = std::make_shared<int>(0);
  std::shared_ptr<int> left = std::make_shared<int>(0);
  std::shared_ptr<std::size_t> layoutQueries = std::make_shared<std::size_t>(0);

  void events(std::vector<PT::Event> es) {
    for (auto &e : es)
      script->push_back(std::move(e));
  }
  void then(std::function<PT::Event()> f) { script->push_back(std::move(f)); }

  PT::TermOps ops() const {
    auto getLayout = [ls = layouts, n = layoutQueries]() {
      const std::size_t i = (*n)++;
      return ls[i < ls.size() ? i : ls.size() - 1];
    };
    auto withGetEvent = [script = script, entered = entered, left = left](
                            PM::Ctx, const std::function<void(const PT::GetEvent &)> &body) {
      ++*entered;
      struct Leave {
        int *n;
        ~Leave() { ++*n; }
      } leave{left.get()};
      body([script]() -> PT::Event {
        if (script->empty())
          throw ScriptEnded();
        Step s = std::move(script->front());
        script->pop_front();
        if (auto *f = std::get_if<std::function<PT::Event()>>(&s))
          return (*f)();
        return std::get<PT::Event>(std::move(s));
      });
    };
    auto save = [script = script, saved = savedKeys](System::Console::Pelorin::Key::KeyBlock ks) {
      saved->push_back(ks.toVector());
      script->push_back(PT::Event(PT::KeyInput{std::move(ks)}));
    };
    auto print = [script = script](Kiln::Text t) {
      script->push_back(PT::Event(PT::ExternalPrint{std::move(t)}));
    };
    return PT::TermOps{getLayout, withGetEvent, recordingEvalTerm(log), save, print};
  }
};

} // namespace PelorinTest
