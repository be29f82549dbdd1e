// The vi state, counts and the recording of commands for '.'.
#include "Vi/Marks.hpp"

#include <System/Console/Pelorin/Vi.hpp>

#include <Kiln/List.hpp>

namespace System::Console::Pelorin::Vi {

namespace LS = LineState;
using A = ArgCommandMode;
using Cmd::CmdM;
using Cmd::Command;
using Cmd::KeyCommand;

ViState emptyViState() {
  return ViState{SavedCommand([](const A &a) { return Cmd::pure(EitherMode(toLeft(a.argState))); }),
                 {}};
}

// ---------------------------------------------------------------------------
// Counts

KeyCommand<A, A> reinputArg() {
  const KeyCommand<A, A> more =
      foreachDigit<A>([](std::int64_t d, const A &a) { return LS::addNum(d, a); }, U"0123456789");
  const KeyCommand<A, A> loop = Cmd::fixKeyMap<Command<A, A>>([more](const auto &self) {
    return Cmd::choiceCmd<Command<A, A>>(
        {Cmd::andThen(more, Cmd::keyCommand(self)),
         Cmd::withoutConsuming(Command<A, A>([](const A &a) { return Cmd::pure(a); }))});
  });
  return Cmd::andThen(
      foreachDigit<A>([](std::int64_t d, const A &a) { return LS::startArg(d, a.argState); },
                      U"123456789"),
      Cmd::keyCommand(loop));
}

// ---------------------------------------------------------------------------
// Recording

SavedCommand storedAction(SavedCommand act) {
  return Cmd::seqCmd(storeLastCmd<A>(act), act);
}

Command<A, CommandMode> storedCmdAction(Command<A, CommandMode> act) {
  return Cmd::seqCmd(storeLastCmd<A>(Cmd::seqCmd(act, leftResult())), act);
}

Command<A, InsertMode> storedIAction(Command<A, InsertMode> act) {
  return Cmd::seqCmd(storeLastCmd<A>(Cmd::seqCmd(act, rightResult())), act);
}

Command<A, CommandMode> killAndStoreCmd(KillHelper h) {
  return storedCmdAction(Cmd::KillRing::killFromArgHelper<CommandMode, CommandMode>(std::move(h)));
}

Command<A, InsertMode> killAndStoreI(KillHelper h) {
  return storedIAction(Cmd::KillRing::killFromArgHelper<CommandMode, InsertMode>(std::move(h)));
}

SavedCommand killAndStoreIE(KillHelper h) {
  return storedAction(Cmd::seqCmd(
      Cmd::KillRing::killFromArgHelper<CommandMode, InsertMode>(std::move(h)), rightResult()));
}

// ---------------------------------------------------------------------------
// Typing in insert mode

namespace {

// The characters of a run, the last typed first: adding one costs the same
// however long the run is.
using Typed = Kiln::List<char32_t>;

// The replay of a typed run: each of count copies goes in before the
// grapheme under the cursor, which stays under it (on an empty line the
// first copy's last grapheme comes under the cursor).
SavedCommand replayInsertion(const Typed &typed) {
  const Typed inOrder = Kiln::reverse(typed);
  const GraphemeList gs = LS::stringToGraphemes(Kiln::Text(inOrder.begin(), inOrder.end()));
  return SavedCommand([gs](const A &a) {
    const auto copy = [&gs](const CommandMode &s) {
      return LS::withCommandMode(
          [&gs](const InsertMode &im) { return LS::insertGraphemes(gs, im); }, s);
    };
    return Cmd::bindCmd(Cmd::setState(LS::repeatN(a.arg, copy, a.argState)),
                        [](const CommandMode &cm) { return Cmd::pure(EitherMode(toLeft(cm))); });
  });
}

Command<InsertMode, InsertMode> typingAfter(Typed typed);

CmdM<InsertMode> typeChar(Typed typed, char32_t c, const InsertMode &s) {
  return Cmd::bindCmd(Cmd::setState(LS::insertChar(c, s)), typingAfter(cons(c, std::move(typed))));
}

// Several characters of a run typed at once: typeChar of each in turn, drawn
// once.
CmdM<InsertMode> typeChars(Typed typed, const Kiln::Text &cs, const InsertMode &s) {
  for (const char32_t c : cs)
    typed = cons(c, std::move(typed));
  return Cmd::bindCmd(Cmd::setState(LS::insertTyped(cs, s)), typingAfter(std::move(typed)));
}

// The map of typed characters after the run typed so far (answering for
// several at once too).
KeyCommand<InsertMode, InsertMode> typing(const Typed &typed) {
  return Cmd::useChars(
      [typed](char32_t c) {
        return Command<InsertMode, InsertMode>(
            [typed, c](const InsertMode &s) { return typeChar(typed, c, s); });
      },
      [typed](Kiln::Text cs) {
        return Command<InsertMode, InsertMode>(
            [typed, cs = std::move(cs)](const InsertMode &s) { return typeChars(typed, cs, s); });
      });
}

// Waits for the next key of a run: a printable character goes on with it,
// any other key records the run and is left for the next binding.
Command<InsertMode, InsertMode> typingAfter(Typed typed) {
  return Cmd::keyChoiceCmd<InsertMode, InsertMode>(
      {typing(typed),
       Cmd::withoutConsuming(Command<InsertMode, InsertMode>([typed](const InsertMode &s) {
         return storeLastCmd<InsertMode>(replayInsertion(typed))(s);
       }))});
}

} // namespace

KeyCommand<InsertMode, InsertMode> insertChars() {
  return typing(Typed{});
}

} // namespace System::Console::Pelorin::Vi
