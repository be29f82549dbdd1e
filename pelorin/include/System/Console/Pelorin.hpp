// pelorin: line input for interactive programs.
//
// This header is the one a program includes. It holds the requests (a line,
// a line with initial text, a character, any key, a password), output,
// printing from other threads and interrupt handling, and it re-exports the
// names of the input context, the history, the completion functions and the
// preferences, so that System::Console::Pelorin is the one namespace a
// program needs:
//
//   #include <System/Console/Pelorin.hpp>
//   namespace P = System::Console::Pelorin;
//
//   int main() {
//     P::runInputT(P::defaultSettings, [](const P::InputT::InputT &in) {
//       while (const std::optional<Kiln::Text> line = P::getInputLine(in, U"% ")) {
//         if (*line == U"quit")
//           break;
//         P::outputStrLn(in, U"Input was: " + *line);
//       }
//     });
//   }
//
// Six types have the names of the modules that define them, so they are
// reached through those modules: InputT::InputT (the input context),
// History::History, Completion::Completion (a candidate), Prefs::Prefs,
// Key::Key and the line states of LineState. Everything else a program uses
// is named here directly. The worker-thread handle is in
// <System/Console/Pelorin/IO.hpp>, the key-debugging tool in
// <System/Console/Pelorin/Internal.hpp>.
//
// Requests (each flushes the program's standard output first: C stdio,
// std::cout and pelorin's standard-output handle):
//
//   getInputLine(in, prompt)             the line typed, without its line
//                                        feed; absent at end of input
//   getInputLineWithInitial(in, prompt, {left, right})
//                                        the same, starting from the text
//                                        left and right of the cursor
//   getInputChar(in, prompt)             one printable character
//   waitForAnyKey(in, prompt)            true for any key, false at end of
//                                        input
//   getPassword(in, mask, prompt)        a line typed without being shown
//                                        (each character shown as the mask,
//                                        when there is one)
//
// At a terminal the prompt's lines before its last line break are written
// once and the rest is drawn in front of the edited line; a line request
// edits in the mode the preference editMode names and, when the settings'
// autoAddHistory is on and the line is not blank, adds the line to the
// history under the preference historyDuplicates. Without a terminal (the
// input a pipe or a file, or echo off) the whole prompt is written and the
// input is read plainly; nothing then touches the history.
//
// Output and interrupts:
//
//   outputStr(in, text), outputStrLn(in, text)
//                           writes through the back end: the terminal, or
//                           standard output without one
//   getExternalPrint(in)    a printer any thread may call while a request
//                           edits a line: the text appears above the line
//                           (at a terminal; between requests it waits for the
//                           next request, or is written when the input
//                           context ends); without a terminal it writes at
//                           once. Calling it after the context ended is
//                           harmless.
//   withInterrupt(in, f)    runs f() with the interrupt key (ctrl-c) raising
//                           Interrupt in this thread, once per press; the
//                           previous handling is back afterwards
//   handleInterrupt(r, f)   f(), or r() when f raises Interrupt
//
// The building blocks below the requests (promptedInput, getInputCmdLine,
// maybeAddHistory and the small key maps) are exported for the edit modes'
// tests and for programs that build requests of their own.
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/Completion.hpp>
#include <System/Console/Pelorin/History.hpp>
#include <System/Console/Pelorin/InputT.hpp>
#include <System/Console/Pelorin/Key.hpp>
#include <System/Console/Pelorin/LineState.hpp>
#include <System/Console/Pelorin/Prefs.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <Control/Monad/Catch/IO.hpp>

#include <Kiln/Text.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace System::Console::Pelorin {

// ---------------------------------------------------------------------------
// Re-exported names

using InputT::Behavior;
using InputT::defaultBehavior;
using InputT::getHistory;
using InputT::haveTerminalUI;
using InputT::mapInputT;
using InputT::modifyHistory;
using InputT::preferTerm;
using InputT::putHistory;
using InputT::RunInBase;
using InputT::runInputT;
using InputT::runInputTBehavior;
using InputT::runInputTBehaviorWithPrefs;
using InputT::runInputTWithPrefs;
using InputT::setComplete;
using InputT::Settings;
using InputT::useFile;
using InputT::useFileHandle;
using InputT::withRunInBase;

using Term::Interrupt;

using Prefs::BellStyle;
using Prefs::CompletionType;
using Prefs::defaultPrefs;
using Prefs::EditMode;
using Prefs::HistoryDuplicates;
using Prefs::readPrefs;

using History::addHistory;
using History::addHistoryRemovingAllDupes;
using History::addHistoryUnlessConsecutiveDupe;
using History::emptyHistory;
using History::historyLines;
using History::readHistory;
using History::stifleAmount;
using History::stifleHistory;
using History::writeHistory;

using Completion::BreakTest;
using Completion::completeFilename;
using Completion::completeQuotedWord;
using Completion::completeWord;
using Completion::completeWord_;
using Completion::completeWordWithPrev;
using Completion::completeWordWithPrev_;
using Completion::CompletionFunction;
using Completion::CompletionList;
using Completion::CompletionResult;
using Completion::fallbackCompletion;
using Completion::filenameWordBreakChars;
using Completion::listFiles;
using Completion::noCompletion;
using Completion::simpleCompletion;
using Completion::WordCompleter;
using Completion::WordWithPrevCompleter;

// File-name completion, no history file, and every line entered added to
// the history.
inline const Settings defaultSettings{};

// ---------------------------------------------------------------------------
// Requests

PELORIN_EXPORT std::optional<Kiln::Text> getInputLine(const InputT::InputT &in,
                                                      Kiln::TextView prompt);
// The cursor starts between initial.first and initial.second; the initial
// text plays no part without a terminal.
PELORIN_EXPORT std::optional<Kiln::Text>
getInputLineWithInitial(const InputT::InputT &in, Kiln::TextView prompt,
                        std::pair<Kiln::TextView, Kiln::TextView> initial);
PELORIN_EXPORT std::optional<char32_t> getInputChar(const InputT::InputT &in,
                                                    Kiln::TextView prompt);
PELORIN_EXPORT bool waitForAnyKey(const InputT::InputT &in, Kiln::TextView prompt);
PELORIN_EXPORT std::optional<Kiln::Text>
getPassword(const InputT::InputT &in, std::optional<char32_t> mask, Kiln::TextView prompt);

PELORIN_EXPORT void outputStr(const InputT::InputT &in, Kiln::TextView text);
PELORIN_EXPORT void outputStrLn(const InputT::InputT &in, Kiln::TextView text);

// UTF-8 forms: the prompt and the text are decoded (an invalid byte reads as
// U+FFFD) and the line is encoded again.
PELORIN_EXPORT std::optional<std::string> getInputLine(const InputT::InputT &in,
                                                       std::string_view prompt);
PELORIN_EXPORT void outputStr(const InputT::InputT &in, std::string_view text);
PELORIN_EXPORT void outputStrLn(const InputT::InputT &in, std::string_view text);

// ---------------------------------------------------------------------------
// Printing from other threads and interrupts

// Writes a text as the back end prints for other threads.
using ExternalPrinter = std::function<void(Kiln::Text)>;

PELORIN_EXPORT ExternalPrinter getExternalPrint(const InputT::InputT &in);

template <class F> auto withInterrupt(const InputT::InputT &in, F &&action) {
  return Term::runWrapped(InputT::runTermOf(in).wrapInterrupt, std::forward<F>(action));
}

// action(), or replacement() when action raises Interrupt (the replacement
// runs masked, as every handler of a catch does). Other exceptions pass.
template <class R, class F> auto handleInterrupt(R &&replacement, F &&action) {
  return Control::Monad::Catch::IO::catch_<Interrupt>(
      std::forward<F>(action), [&](const Interrupt &) { return replacement(); });
}

// ---------------------------------------------------------------------------
// Building blocks

// The request callbacks of promptedInput: at a terminal, given the back
// end's TermOps and the prompt's last line as graphemes (the prefix the
// command loop draws); without one, given the FileOps.
template <class T>
using TermCallback = std::function<T(const Term::TermOps &, const LineState::Prefix &)>;
template <class T> using FileCallback = std::function<T(const Term::FileOps &)>;

// The prompt at a terminal: the text up to and including its last line
// break ("\n" or "\r" without combining marks), written before editing, and
// the graphemes after it.
PELORIN_EXPORT std::pair<Kiln::Text, LineState::Prefix> splitPrompt(Kiln::TextView prompt);

namespace detail {
PELORIN_EXPORT void
promptedInputU(const InputT::InputT &in,
               const std::function<void(const Term::TermOps &, const LineState::Prefix &)> &onTerm,
               const std::function<void(const Term::FileOps &)> &onFile, Kiln::TextView prompt);
} // namespace detail

// Flushes standard output; then, at a terminal, writes the prompt's lines
// before its last line break and gives onTerm(ops, the rest); without one,
// writes the whole prompt and gives onFile(fileOps) run inside the back
// end's wrapFileInput.
template <class TF, class FF>
auto promptedInput(const InputT::InputT &in, TF &&onTerm, FF &&onFile, Kiln::TextView prompt) {
  using R = std::invoke_result_t<TF &, const Term::TermOps &, const LineState::Prefix &>;
  static_assert(std::is_same_v<R, std::invoke_result_t<FF &, const Term::FileOps &>>,
                "promptedInput: both callbacks give the same type");
  Term::detail::Slot<R> slot;
  detail::promptedInputU(
      in, [&](const Term::TermOps &ops, const LineState::Prefix &p) { slot.run(onTerm, ops, p); },
      [&](const Term::FileOps &ops) { slot.run(onFile, ops); }, prompt);
  return slot.take();
}

// One line edited at the terminal in the preferred edit mode, from the given
// initial line, in a request context of its own; then maybeAddHistory.
PELORIN_EXPORT std::optional<Kiln::Text> getInputCmdLine(const InputT::InputT &in,
                                                         const LineState::InsertMode &initial,
                                                         const Term::TermOps &ops,
                                                         const LineState::Prefix &prefix);

// Adds a line to the history when there is one, autoAddHistory is on and it
// is not blank (every character white space), under historyDuplicates.
PELORIN_EXPORT void maybeAddHistory(const InputT::InputT &in,
                                    const std::optional<Kiln::Text> &line);

// The key map of getInputChar: a printable character is shown and is the
// result; ctrl-l clears the screen and waits again; ctrl-d ends with none.
PELORIN_EXPORT const Command::KeyCommand<LineState::InsertMode, std::optional<char32_t>> &
acceptOneChar();
// The key map of waitForAnyKey: ctrl-d gives false, every other key true.
PELORIN_EXPORT const Command::KeyCommand<LineState::InsertMode, bool> &anyKeyCommands();
// The key map of getPassword: Enter ends with the typed text; Backspace
// removes the last character; a printable character is added; ctrl-d ends
// with none when nothing is typed, else as Enter; ctrl-l clears the screen.
PELORIN_EXPORT const Command::KeyCommand<LineState::Password, std::optional<Kiln::Text>> &
passwordCommands();

// The terminal callbacks of getInputChar, waitForAnyKey and getPassword.
PELORIN_EXPORT std::optional<char32_t> getInputCmdChar(const InputT::InputT &in,
                                                       const Term::TermOps &ops,
                                                       const LineState::Prefix &prefix);
PELORIN_EXPORT bool getAnyKeyCmd(const InputT::InputT &in, const Term::TermOps &ops,
                                 const LineState::Prefix &prefix);
PELORIN_EXPORT std::optional<Kiln::Text> getPasswordCmd(const InputT::InputT &in,
                                                        std::optional<char32_t> mask,
                                                        const Term::TermOps &ops,
                                                        const LineState::Prefix &prefix);

// The file side of getInputChar: the next printable character of the input
// (others are skipped); absent at its end.
PELORIN_EXPORT std::optional<char32_t> getPrintableChar(const Term::FileOps &ops);

} // namespace System::Console::Pelorin
