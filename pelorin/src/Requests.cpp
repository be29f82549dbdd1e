// The requests: the prompt step every request shares, lines, characters,
// key waits and passwords, and the history rule for lines read at a
// terminal.
#include <System/Console/Pelorin.hpp>

#include <System/Console/Pelorin/Backend/Handle.hpp>
#include <System/Console/Pelorin/Emacs.hpp>
#include <System/Console/Pelorin/RunCommand.hpp>
#include <System/Console/Pelorin/Vi.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/Unicode.hpp>
#include <Kiln/Utf8.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>

// The program's std::cout, reached by its symbol rather than through
// <iostream>: a file that includes <iostream> constructs the standard
// streams and their locale when the library loads, which touches about
// 0.4 MB of the C++ library's pages in every program, also in those that
// never use the streams.
extern std::ostream pelorinProgramCout __asm__("_ZSt4cout");

namespace System::Console::Pelorin {

namespace {

namespace H = Backend::Handle;
template <class S, class T> using Cmd = Command::Command<S, T>;
template <class S, class T> using KeyCommand = Command::KeyCommand<S, T>;
using LineState::Grapheme;
using LineState::InsertMode;
using LineState::Password;
using LineState::Prefix;

// Whether std::cout has been constructed: a file of the program that
// includes <iostream> does it at start-up. Until then its storage is zero,
// the pointer to its virtual table included, and a program that never
// constructs it cannot have written to it.
bool coutConstructed() {
  // The word is copied out as raw bytes because no member of a stream may be called before its
  // constructor has run; the copy is valid on zeroed storage too.
  const void *vtable = nullptr;
  std::memcpy(&vtable, static_cast<const void *>(&pelorinProgramCout), sizeof vtable);
  return vtable != nullptr;
}

// Everything the program wrote to standard output before a request is shown
// before the prompt: C stdio (and std::cout, which writes through it unless
// the program unsynchronised it) and pelorin's own standard-output handle.
void flushStandardOutput() {
  // std::cout goes first: while synchronised it hands its bytes to C stdio, so the fflush below
  // must come after it to carry them on to the system.
  if (coutConstructed()) {
    std::ostream &out = pelorinProgramCout;
    // A stream that had already failed before this call is not reported here; an error is raised
    // just when this flush turns a good stream bad.
    const bool coutWasGood = out.good();
    out.flush();
    if (coutWasGood && !out.good())
      throw Kiln::IOError(Kiln::IOErrorType::OtherError, "hFlush", "std::cout failed to flush",
                          std::nullopt, "<stdout>");
  }
  if (std::fflush(stdout) != 0)
    Kiln::throwErrno("hFlush", "<stdout>");
  H::hFlush(H::stdoutHandle());
}

// A line feed or carriage return that carries combining characters does not count as a break, so
// splitPrompt leaves it inside its line.
bool isLineBreak(const Grapheme &g) {
  return (g.gBaseChar == U'\n' || g.gBaseChar == U'\r') && g.combiningChars.empty();
}

// Return is the line feed key. The command loop also tries it for a carriage return that the
// current map leaves unbound.
const Key::Key enterKey = Key::simpleChar(U'\n');
const Key::Key ctrlD = Key::ctrlChar(U'd');
const Key::Key ctrlL = Key::ctrlChar(U'l');
const Key::Key backspaceKey = Key::simpleKey(Key::Backspace);

} // namespace

// Cuts the prompt just after its last line break. For "Name\nAge: " the break is grapheme 5, so
// "Name\n" comes back as text to print and "Age: " as the prefix of the edited line. Without a
// break the text is empty; a prompt that ends in a break gives an empty prefix.
std::pair<Kiln::Text, Prefix> splitPrompt(Kiln::TextView prompt) {
  const Prefix gs = LineState::stringToGraphemes(prompt);
  // The graphemes after the last line break; the ones before it, reversed.
  std::size_t lastBreak = 0; // one past it; 0 for none
  std::size_t i = 0;
  for (const Grapheme &g : gs) {
    // Counted before the test, so that lastBreak includes the break itself and splitAt keeps it
    // with the printed lines.
    ++i;
    if (isLineBreak(g))
      lastBreak = i;
  }
  const auto [lines, rest] = LineState::splitAt(lastBreak, gs);
  return {LineState::graphemesToString(lines), rest};
}

namespace detail {

// Runs exactly one of the two callbacks, chosen by the kind of input the request has. The
// callbacks return nothing, so a caller has to carry the result out through what they capture.
void promptedInputU(const InputT::InputT &in,
                    const std::function<void(const Term::TermOps &, const Prefix &)> &onTerm,
                    const std::function<void(const Term::FileOps &)> &onFile,
                    Kiln::TextView prompt) {
  flushStandardOutput();
  const Term::RunTerm &rt = InputT::runTermOf(in);
  if (const auto *file = std::get_if<Term::FileOps>(&rt.termOps)) {
    // With file input no line is drawn, so the prompt is written whole, its last line included,
    // before the read starts.
    rt.putStrOut(Kiln::Text(prompt));
    Term::runWrapped(file->wrapFileInput, [&] { onFile(*file); });
    return;
  }
  const auto &ops = std::get<Term::TermOps>(rt.termOps);
  const auto [lines, prefix] = splitPrompt(prompt);
  // Just the finished lines are printed here. The prefix goes to onTerm, since the command loop
  // draws it as part of the line and needs it again at each redraw.
  outputStr(in, lines);
  onTerm(ops, prefix);
}

} // namespace detail

// ---------------------------------------------------------------------------
// Lines

void maybeAddHistory(const InputT::InputT &in, const std::optional<Kiln::Text> &line) {
  // No line (the request ended without one) adds nothing. getInputCmdLine is the caller here, so
  // lines from file input, single characters and passwords do not pass through this rule.
  if (!line || !InputT::settingsOf(in).autoAddHistory)
    return;
  // all_of holds for an empty range, so the empty line is left out along with lines made up of
  // spaces.
  if (std::all_of(line->begin(), line->end(), [](char32_t c) { return Kiln::isSpace(c); }))
    return;
  switch (InputT::prefsOf(in).historyDuplicates) {
  case HistoryDuplicates::AlwaysAdd:
    modifyHistory(in, [&](const History::History &h) { return addHistory(*line, h); });
    return;
  case HistoryDuplicates::IgnoreConsecutive:
    modifyHistory(
        in, [&](const History::History &h) { return addHistoryUnlessConsecutiveDupe(*line, h); });
    return;
  case HistoryDuplicates::IgnoreAll:
    modifyHistory(in,
                  [&](const History::History &h) { return addHistoryRemovingAllDupes(*line, h); });
    return;
  }
}

// Runs the loop with the key map of the chosen edit mode, starting from initial, and gives the
// line to the history once the loop is over. If the loop raises, the history is not touched.
std::optional<Kiln::Text> getInputCmdLine(const InputT::InputT &in, const InsertMode &initial,
                                          const Term::TermOps &ops, const Prefix &prefix) {
  auto emacs = [&](Monads::Ctx c) {
    return RunCommand::runCommandLoop(ops, prefix, Emacs::emacsCommands(), initial, c);
  };
  std::optional<Kiln::Text> line;
  switch (InputT::prefsOf(in).editMode) {
  case EditMode::Emacs:
    line = InputT::runInputCmdT(in, ops, emacs);
    break;
  case EditMode::Vi:
    // A fresh vi state per request: the last repeatable command and the
    // last search do not carry over to the next line.
    line = InputT::runInputCmdT(in, ops, [&](Monads::Ctx c) {
      return Vi::runViT(c, [&](Monads::Ctx v) {
        return RunCommand::runCommandLoop(ops, prefix, Vi::viKeyCommands(), initial, v);
      });
    });
    break;
  }
  maybeAddHistory(in, line);
  return line;
}

std::optional<Kiln::Text> getInputLine(const InputT::InputT &in, Kiln::TextView prompt) {
  return getInputLineWithInitial(in, prompt, {});
}

// At a terminal the line starts with initial.first before the cursor and initial.second after it.
// With file input the initial text is not used: the line is what the file holds.
std::optional<Kiln::Text>
getInputLineWithInitial(const InputT::InputT &in, Kiln::TextView prompt,
                        std::pair<Kiln::TextView, Kiln::TextView> initial) {
  return promptedInput(
      in,
      [&](const Term::TermOps &ops, const Prefix &prefix) {
        // The part before the cursor is stored nearest grapheme first, hence the reverse: for "ab"
        // and "cd" the lists are b, a and c, d, with the cursor between b and c.
        const InsertMode start =
            LineState::IMode(LineState::reverse(LineState::stringToGraphemes(initial.first)),
                             LineState::stringToGraphemes(initial.second));
        return getInputCmdLine(in, start, ops, prefix);
      },
      [](const Term::FileOps &ops) { return ops.getLocaleLine(); }, prompt);
}

std::optional<std::string> getInputLine(const InputT::InputT &in, std::string_view prompt) {
  const std::optional<Kiln::Text> line = getInputLine(in, Kiln::fromUtf8(prompt));
  // No line stays distinct from an empty one: an empty line comes back as an empty string, not as
  // nullopt.
  if (!line)
    return std::nullopt;
  return Kiln::toUtf8(*line);
}

// ---------------------------------------------------------------------------
// Characters

const KeyCommand<InsertMode, std::optional<char32_t>> &acceptOneChar() {
  using R = std::optional<char32_t>;
  // Built at the first call and never freed, so references to it stay valid until the program
  // ends, also while static objects are destroyed.
  static const auto *const map = new KeyCommand<InsertMode, R>(Command::choiceCmd({
      Command::useChar([](char32_t c) {
        return Cmd<InsertMode, R>([c](const InsertMode &s) {
          // The state change comes before the result so that the loop draws the accepted character
          // before it leaves the line.
          return Command::seqRight(Command::setState(LineState::insertChar(c, s)),
                                   Command::pure(R(c)));
        });
      }),
      Command::bindKey(ctrlL, Cmd<InsertMode, R>([](const InsertMode &s) {
                         // Clearing the screen does not answer the request: the same map waits
                         // again with the same state. The inner acceptOneChar() runs when the key
                         // is handled, after the static map is complete; calling it during the
                         // map's construction would re-enter its own initialisation.
                         return Command::doEffectThen(Command::ClearScreen{}, [s] {
                           return Command::keyCommand(acceptOneChar())(s);
                         });
                       })),
      Command::bindKey(ctrlD, Cmd<InsertMode, R>([](const InsertMode &s) {
                         return Command::failCmd<char32_t>(s);
                       })),
  }));
  return *map;
}

// The loop ends at the first accepted character. Keys of the same event that are still pending
// then go to saveUnusedKeys.
std::optional<char32_t> getInputCmdChar(const InputT::InputT &in, const Term::TermOps &ops,
                                        const Prefix &prefix) {
  return InputT::runInputCmdT(in, ops, [&](Monads::Ctx c) {
    return RunCommand::runCommandLoop(ops, prefix, acceptOneChar(), LineState::emptyIM, c);
  });
}

// Skips characters that do not print, line breaks among them, so "\n\nx" gives x. End of input
// ends the loop with nullopt.
std::optional<char32_t> getPrintableChar(const Term::FileOps &ops) {
  for (;;) {
    const std::optional<char32_t> c = ops.getLocaleChar();
    if (!c || Kiln::isPrint(*c))
      return c;
  }
}

std::optional<char32_t> getInputChar(const InputT::InputT &in, Kiln::TextView prompt) {
  return promptedInput(
      in,
      [&](const Term::TermOps &ops, const Prefix &prefix) {
        return getInputCmdChar(in, ops, prefix);
      },
      [](const Term::FileOps &ops) {
        const std::optional<char32_t> c = getPrintableChar(ops);
        // Must follow the read above: it deals with the newline typed after the answer, which
        // could otherwise reach the next request as an empty line. It also runs when no character
        // was found.
        ops.maybeReadNewline();
        return c;
      },
      prompt);
}

// ---------------------------------------------------------------------------
// Any key

const KeyCommand<InsertMode, bool> &anyKeyCommands() {
  // The second map answers every key, ctrl-d too, so the ctrl-d binding has to stay ahead of it
  // for the request to give false.
  static const auto *const map = new KeyCommand<InsertMode, bool>(Command::choiceCmd({
      Command::bindKey(
          ctrlD, Cmd<InsertMode, bool>([](const InsertMode &) { return Command::pure(false); })),
      KeyCommand<InsertMode, bool>(
          [](const Key::Key &) -> std::optional<Command::KeyConsumed<Cmd<InsertMode, bool>>> {
            // Consumed makes the loop step past the key; otherwise it would be among the unused
            // keys and could answer a later request as well.
            return Command::Consumed(
                Cmd<InsertMode, bool>([](const InsertMode &) { return Command::pure(true); }));
          }),
  }));
  return *map;
}

bool getAnyKeyCmd(const InputT::InputT &in, const Term::TermOps &ops, const Prefix &prefix) {
  return InputT::runInputCmdT(in, ops, [&](Monads::Ctx c) {
    return RunCommand::runCommandLoop(ops, prefix, anyKeyCommands(), LineState::emptyIM, c);
  });
}

// With file input any character counts, a newline or an unprintable one too, unlike in
// getInputChar; false means that the input has ended.
bool waitForAnyKey(const InputT::InputT &in, Kiln::TextView prompt) {
  return promptedInput(
      in,
      [&](const Term::TermOps &ops, const Prefix &prefix) { return getAnyKeyCmd(in, ops, prefix); },
      [](const Term::FileOps &ops) { return ops.getLocaleChar().has_value(); }, prompt);
}

// ---------------------------------------------------------------------------
// Passwords

const KeyCommand<Password, std::optional<Kiln::Text>> &passwordCommands() {
  using R = std::optional<Kiln::Text>;
  using C = Cmd<Password, R>;
  // Each editing key waits for the next one with this same map.
  static const auto next = [](const Password &p) {
    // Looked up when a command runs, not while the map below is being built, since
    // passwordCommands() must not be entered again during its own initialisation.
    return Command::keyCommand(passwordCommands())(p);
  };
  static const auto *const map = new KeyCommand<Password, R>(Command::choiceCmd({
      Command::bindKey(enterKey, C([](const Password &p) { return Command::finish(p); })),
      Command::bindKey(backspaceKey, C([](const Password &p) {
                         return Command::bindCmd(
                             Command::setState(LineState::deletePasswordChar(p)), next);
                       })),
      Command::useChar([](char32_t c) {
        return C([c](const Password &p) {
          return Command::bindCmd(Command::setState(LineState::addPasswordChar(c, p)), next);
        });
      }),
      Command::bindKey(ctrlD, C([](const Password &p) {
                         // With nothing typed, ctrl-d ends the request without a password. After
                         // "ab" it does what Return does and gives "ab".
                         if (p.passwordState.empty())
                           return Command::failCmd(p);
                         return Command::finish(p);
                       })),
      Command::bindKey(ctrlL, C([](const Password &p) {
                         return Command::bindCmd(Command::clearScreenCmd(p), next);
                       })),
  }));
  return *map;
}

// The request starts with no characters typed. The mask is part of the state, so each step of the
// editing keeps it.
std::optional<Kiln::Text> getPasswordCmd(const InputT::InputT &in, std::optional<char32_t> mask,
                                         const Term::TermOps &ops, const Prefix &prefix) {
  return InputT::runInputCmdT(in, ops, [&](Monads::Ctx c) {
    return RunCommand::runCommandLoop(ops, prefix, passwordCommands(),
                                      Password{Kiln::List<char32_t>(), mask}, c);
  });
}

// The mask matters at a terminal alone; with file input it is ignored and the line is read with
// echo off.
std::optional<Kiln::Text> getPassword(const InputT::InputT &in, std::optional<char32_t> mask,
                                      Kiln::TextView prompt) {
  return promptedInput(
      in,
      [&](const Term::TermOps &ops, const Prefix &prefix) {
        return getPasswordCmd(in, mask, ops, prefix);
      },
      [](const Term::FileOps &ops) {
        // The read must happen inside the wrapper, as the echo is off just for its duration. This
        // nests within wrapFileInput, which promptedInputU has already entered.
        return Term::runWrapped(ops.withoutInputEcho, [&] { return ops.getLocaleLine(); });
      },
      prompt);
}

} // namespace System::Console::Pelorin
