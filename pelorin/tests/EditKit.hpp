// A scripted terminal for testing edit modes: a request of the real command
// loop, in a real request context of an input context (InputT), over a
// terminal that takes its keys from a script and draws with the capability
// renderer's drawing steps into a screen model.
//
//   EditKit::Case c;
//   c.line = {U"foo ", U"bar"};                    // cursor after "foo "
//   c.keys = {"ctrl-a meta-f", "'xyz' Enter"};     // two blocks of keys
//   const EditKit::Outcome o = EditKit::run(c);
//   o.shown()        "> fooxyz| bar"   the line last drawn, | at the cursor
//   o.lines          {"fooxyz bar"}    what each finished request gave
//                                      (std::nullopt: end of input)
//   o.finished       true: the last request ended; false: it still waited
//                                      for keys when the script ran out
//   o.bells          how often the bell rang
//   o.printed        the lines printed above the line (PrintLines)
//   o.cleared        how often the screen was cleared
//   o.typedDrawn     how many line changes were drawn as one grapheme typed
//                    onto the line on the screen (Term::drawTyped)
//   o.killRing       the kill ring afterwards, top entry first
//   o.pastUndo, o.futureRedo
//                    the last request's undo lists, newest first, each
//                    entry drawn as "ab|c"
//   o.unused         the keys the last request handed back unused
//   o.screen, o.row, o.col
//                    the screen's rows (right-trimmed, empty rows at the end
//                    left out) and the cursor, as the capability renderer's
//                    steps drew them on a terminal of c.layout (80x24 with
//                    automatic margins and the deferred wrap)
//
// A key block is one event of the terminal: key names separated by blanks,
// each read with parseKey ("ctrl-a", "meta-f", "Enter", "Backspace",
// "meta-Backspace", "ctrl-Left", "PageUp", "f5", "x"), and quoted text, one
// plain character key per character ('foo bar'; '' inside the quotes is a
// quote). A key the map does not bind rings the bell and drops the rest of
// its block, as at a terminal. A script step may also be a list of keys
// (for keys no name gives, such as a character with the shift flag), a
// Resize (the window changes size; the next layout query answers it and the
// screen model takes the new width), or a Check, a function that looks at
// the line drawn so far when the request comes to it (long randomised runs
// check every key this way without a run per key).
//
// A case runs c.requests requests (one by default) one after the other in
// the same input context, as a program reading several lines would; keys
// left by a request go to the next. The history (newest first) and the
// kill ring (top first) are the input context's when the first request
// starts. c.request says how a request reads its line; the default runs the
// command loop with emacsCommands. An edit mode of its own (vi) or the front
// end gives its own:
//
//   c.request = [](const EditKit::RequestArgs &r) {
//     return runCommandLoop(r.ops, r.prompt, myKeyMap, r.initial, r.ctx);
//   };
//
// The request context answers what InputT::runInputCmdT gives (Layout,
// Undo, HistLog, the kill-ring cell, Prefs, Settings, runCompletion with
// c.complete); a request may add layers of its own on r.ctx.
//
// Tables read best as rows of a struct with a name, the case's fields that
// matter, and the expected outcome; run(c) never throws for a script that
// runs out, so every row is checked.
#pragma once

#include <System/Console/Pelorin/Completion.hpp>
#include <System/Console/Pelorin/History.hpp>
#include <System/Console/Pelorin/InputT.hpp>
#include <System/Console/Pelorin/Key.hpp>
#include <System/Console/Pelorin/LineState.hpp>
#include <System/Console/Pelorin/Monads.hpp>
#include <System/Console/Pelorin/Prefs.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <Kiln/Text.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace EditKit {

namespace PK = System::Console::Pelorin::Key;
namespace PLS = System::Console::Pelorin::LineState;
namespace PT = System::Console::Pelorin::Term;

using Line = std::optional<Kiln::Text>;

// The window becomes width x height.
struct Resize {
  std::int64_t width = 80;
  std::int64_t height = 24;
};

// What a Check sees: the line last drawn (prompt included), the bells so
// far and the kill ring (top first).
struct Seen {
  std::string before, after;
  int bells = 0;
  std::vector<std::string> killRing;
};
// Runs when the request reaches it in the script, between two events.
using Check = std::function<void(const Seen &)>;

// One event of the script: a block of key names, a block of keys, a resize,
// or a check of what the request has done so far.
using Step = std::variant<std::string, std::vector<PK::Key>, Resize, Check>;

struct RequestArgs {
  const PT::TermOps &ops;
  const PLS::Prefix &prompt;
  const PLS::InsertMode &initial;
  System::Console::Pelorin::Monads::Ctx ctx;
};
using Request = std::function<Line(const RequestArgs &)>;

// The command loop with emacsCommands.
Request emacsRequest();
// The command loop with viKeyCommands, in a vi state of its own.
Request viRequest();
// The command loop with any map of the insert-mode line.
Request keyMapRequest(System::Console::Pelorin::Command::KeyCommand<PLS::InsertMode, Line> map);

struct Case {
  std::vector<Step> keys;
  // The initial line: the text left of the cursor and right of it.
  std::pair<Kiln::Text, Kiln::Text> line;
  Kiln::Text prompt = U"> ";
  std::vector<Kiln::Text> history;  // newest first
  std::vector<Kiln::Text> killRing; // top first
  System::Console::Pelorin::Prefs::Prefs prefs;
  System::Console::Pelorin::Completion::CompletionFunction complete =
      System::Console::Pelorin::Completion::noCompletion;
  PT::Layout layout{80, 24};
  int requests = 1;
  Request request = emacsRequest();
};

struct Outcome {
  std::vector<Line> lines;
  bool finished = false;
  // The line last drawn: left of the cursor (prompt included) and right.
  std::string before, after;
  int bells = 0;
  std::vector<std::string> printed;
  int cleared = 0;
  int typedDrawn = 0;
  std::vector<std::string> killRing;
  std::vector<std::string> pastUndo, futureRedo;
  std::vector<PK::Key> unused;
  std::vector<std::string> screen;
  std::int64_t row = 0, col = 0;

  // "before|after".
  std::string shown() const { return before + "|" + after; }
};

// The keys of a block of key names; throws std::invalid_argument naming a
// token that parseKey does not read.
std::vector<PK::Key> parseKeys(const std::string &block);

Outcome run(const Case &c);

// "bar" -> Case::keys {"'bar'"}: a text typed as one block.
std::string typed(const std::string &text);

} // namespace EditKit
