// Back ends for input-context tests: a Behavior whose back end logs its
// opening and closing, terminal-style over a ScriptedTerm or file-style
// over a list of lines.
//
//   PelorinTest::FakeBackend fake;                  // terminal-style
//   fake.watch = tree.path("history");              // logged at closing
//   runInputTBehavior(fake.behavior(), settings, [&](InputT &in) {
//     fake.note("body");
//     ...
//   });
//   *fake.log    {"open", "body", "close history=[b,a]"}
//
// The closing entry shows the watched file's lines (newest first, as the
// history file holds them), or "close history=none" when it does not exist,
// so a test sees what had been written when the back end closed.
#pragma once

#include "ScriptedTermOps.hpp"

#include <System/Console/Pelorin/InputT.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <Kiln/Exception.hpp>

#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace PelorinTest {

class FakeBackend {
public:
  enum class Style { Terminal, File };

  explicit FakeBackend(Style s = Style::Terminal) : style(s) {}

  Style style;
  std::shared_ptr<Log> log = std::make_shared<Log>();
  // The file whose lines the closing entry shows.
  std::optional<std::string> watch;
  // Terminal-style: the scripted terminal.
  ScriptedTerm term;
  // File-style: the input lines getLocaleLine gives.
  std::shared_ptr<std::deque<Kiln::Text>> lines = std::make_shared<std::deque<Kiln::Text>>();
  // Raised by closeTerm (after logging) when set.
  std::function<void()> failClose;

  void note(std::string s) const { log->push_back(std::move(s)); }

  System::Console::Pelorin::InputT::Behavior behavior() const {
    return {[self = *this] { return self.open(); }};
  }

private:
  static std::string fileLines(const std::optional<std::string> &path) {
    std::ifstream in(*path, std::ios::binary);
    if (!in)
      return "none";
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string shown = "[";
    std::size_t start = 0;
    while (start < bytes.size()) {
      std::size_t nl = bytes.find('\n', start);
      if (nl == std::string::npos)
        nl = bytes.size();
      shown += (start == 0 ? "" : ",") + bytes.substr(start, nl - start);
      start = nl + 1;
    }
    return shown + "]";
  }

  PT::RunTerm open() const {
    log->push_back("open");
    PT::RunTerm rt;
    rt.putStrOut = [log = log](const Kiln::Text &t) { log->push_back("out " + Kiln::show(t)); };
    if (style == Style::Terminal) {
      rt.termOps = term.ops();
    } else {
      PT::FileOps ops;
      ops.withoutInputEcho = [](const std::function<void()> &body) { body(); };
      ops.wrapFileInput = [](const std::function<void()> &body) { body(); };
      ops.getLocaleLine = [lines = lines]() -> std::optional<Kiln::Text> {
        if (lines->empty())
          return std::nullopt;
        Kiln::Text l = lines->front();
        lines->pop_front();
        return l;
      };
      ops.getLocaleChar = []() -> std::optional<char32_t> { return std::nullopt; };
      ops.maybeReadNewline = [] {};
      rt.termOps = ops;
    }
    rt.wrapInterrupt = [](const std::function<void()> &body) { body(); };
    rt.closeTerm = [log = log, watch = watch, fail = failClose] {
      log->push_back(watch ? "close history=" + fileLines(watch) : "close");
      if (fail)
        fail();
    };
    return rt;
  }
};

} // namespace PelorinTest
