// The counted commands of command mode: the count prefix, the repeatable
// changes, the operators d, y and c, and '.'.
#include "Vi/Marks.hpp"

#include <System/Console/Pelorin/Vi.hpp>

namespace System::Console::Pelorin::Vi {

namespace LS = LineState;
namespace KR = Cmd::KillRing;
using A = ArgCommandMode;
using Cmd::CmdM;
using Cmd::Command;
using Cmd::KeyCommand;
using Key::simpleChar;
using ToCmd = Command<A, CommandMode>;
using ToEither = Command<A, EitherMode>;

namespace {

// The count dropped and the plain line redrawn.
ToCmd dropCount() {
  return ToCmd([](const A &a) { return Cmd::setState(a.argState); });
}

CommandMode deleteBefore(const CommandMode &s) {
  return LS::withCommandMode([](const InsertMode &im) { return LS::deletePrev(im); }, s);
}

CommandMode flipAndStep(const CommandMode &s) {
  return LS::goRight(flipCase(s));
}

// A count prefix: digits go on with the count, the keys of counted commands
// run with it, and any other key drops it (left unconsumed).
Command<A, EitherMode> countLoop(KeyCommand<A, EitherMode> counted) {
  const KeyCommand<A, A> digits =
      foreachDigit<A>([](std::int64_t d, const A &a) { return LS::addNum(d, a); }, U"0123456789");
  const ToEither cancel = Cmd::seqCmd(dropCount(), leftResult());
  return Cmd::keyCommand(Cmd::fixKeyMap<ToEither>([digits, counted, cancel](const auto &self) {
    return Cmd::choiceCmd<ToEither>(
        {Cmd::andThen(digits, Cmd::keyCommand(self)), counted, Cmd::withoutConsuming(cancel)});
  }));
}

// The maps, built once; the operators reach themselves through thunks.
struct Operators {
  ToCmd deletion;
  ToCmd yank;
  ToEither toInsert;
  KeyCommand<A, CommandMode> cmdMode;
  KeyCommand<A, EitherMode> toIMode;
  KeyCommand<A, EitherMode> repeatable;
  KeyCommand<CommandMode, EitherMode> repeated;
};

const Operators &operators();

// An operator: a count replaces the count before it, its own key takes the
// whole line, a motion key its extent, and any other key cancels it.
template <class T>
Command<A, T> operatorCmd(Command<A, T> (*again)(), char32_t self, KeyCommand<A, T> extra,
                          Command<A, T> abandon, std::function<Command<A, T>(KillHelper)> u,
                          Command<A, T> cancel) {
  return Cmd::keyChoiceCmd<A, T>(
      {Cmd::andThen(reinputArg(), Command<A, T>([again](const A &a) { return again()(a); })),
       Cmd::bindKey(simpleChar(self), u(KR::killAll())), std::move(extra),
       useMovementsForKill<T>(std::move(abandon), u), Cmd::withoutConsuming(std::move(cancel))});
}

Operators build() {
  const ToCmd deletion =
      operatorCmd<CommandMode>(deletionCmd, U'd', {}, dropCount(), killAndStoreCmd, dropCount());
  const ToCmd yank =
      operatorCmd<CommandMode>(yankCommand, U'y', {}, dropCount(), copyAndStore, dropCount());
  const ToEither cancel = Cmd::seqCmd(dropCount(), leftResult());
  const ToEither toInsert = operatorCmd<EitherMode>(
      deletionToInsertCmd, U'c',
      Cmd::choiceCmd<ToEither>(
          {Cmd::bindKey(simpleChar(U'w'), killAndStoreIE(KR::SimpleMove{goToWordDelEnd})),
           Cmd::bindKey(simpleChar(U'W'), killAndStoreIE(KR::SimpleMove{goToBigWordDelEnd}))}),
      cancel, killAndStoreIE, cancel);
  const KeyCommand<A, CommandMode> cmdMode = Cmd::choiceCmd<ToCmd>(
      {Cmd::bindKey(simpleChar(U'x'), repeatableChange(LS::deleteChar)),
       Cmd::bindKey(simpleChar(U'X'), repeatableChange(deleteBefore)),
       Cmd::bindKey(simpleChar(U'~'), repeatableChange(flipAndStep)),
       Cmd::bindKey(simpleChar(U'p'),
                    storedCmdAction(KR::pasteCommand<CommandMode>(LS::pasteGraphemesAfter))),
       Cmd::bindKey(simpleChar(U'P'),
                    storedCmdAction(KR::pasteCommand<CommandMode>(LS::pasteGraphemesBefore))),
       Cmd::bindKey(simpleChar(U'd'), deletionCmd()), Cmd::bindKey(simpleChar(U'y'), yankCommand()),
       Cmd::bindKey(Key::ctrlChar(U'w'), killAndStoreCmd(wordErase())), pureMovements()});
  const KeyCommand<A, EitherMode> toIMode = Cmd::bindKey(simpleChar(U'c'), deletionToInsertCmd());
  // '.': an undo point, the line drawn without its count, then the replay.
  const ToEither repeat([](const A &a) {
    return Cmd::bindCmd(Cmd::Undo::saveForUndo(a), [](const A &saved) {
      return Cmd::bindCmd(Cmd::setState(saved.argState),
                          [saved](const CommandMode &) { return runLastCommand()(saved); });
    });
  });
  const KeyCommand<A, EitherMode> repeatable = Cmd::choiceCmd<ToEither>(
      {toIMode, Cmd::andThen(cmdMode, leftResult()), Cmd::bindKey(simpleChar(U'.'), repeat)});
  const KeyCommand<CommandMode, A> firstDigit = foreachDigit<CommandMode>(
      [](std::int64_t d, const CommandMode &s) { return LS::startArg(d, s); }, U"123456789");
  const KeyCommand<CommandMode, EitherMode> repeated =
      Cmd::choiceCmd<Command<CommandMode, EitherMode>>(
          {Cmd::andThen(firstDigit, countLoop(repeatable)),
           Cmd::doBefore(Command<CommandMode, A>(noArg<CommandMode>), repeatable)});
  return Operators{deletion, yank, toInsert, cmdMode, toIMode, repeatable, repeated};
}

const Operators &operators() {
  // Never destroyed: commands built from it may run during static
  // destruction in other threads.
  static const Operators *o = new Operators(build());
  return *o;
}

} // namespace

ToCmd repeatableChange(CommandMode (*f)(const CommandMode &)) {
  return storedCmdAction(ToCmd([f](const A &a) {
    return Cmd::bindCmd(Cmd::Undo::saveForUndo(a), [f](const A &saved) {
      return Cmd::setState(LS::repeatN(saved.arg, f, saved.argState));
    });
  }));
}

ToCmd copyAndStore(KillHelper h) {
  return storedCmdAction(KR::copyFromArgHelper<CommandMode>(std::move(h)));
}

SavedCommand runLastCommand() {
  return SavedCommand([](const A &a) {
    return Cmd::cmdM([a](Ctx c) { return Monads::get<ViState>(c).lastCommand(a); });
  });
}

ToCmd deletionCmd() {
  return ToCmd([](const A &a) { return operators().deletion(a); });
}
ToCmd yankCommand() {
  return ToCmd([](const A &a) { return operators().yank(a); });
}
ToEither deletionToInsertCmd() {
  return ToEither([](const A &a) { return operators().toInsert(a); });
}

KeyCommand<A, CommandMode> repeatableCmdMode() {
  return operators().cmdMode;
}
KeyCommand<A, EitherMode> repeatableCmdToIMode() {
  return operators().toIMode;
}
KeyCommand<A, EitherMode> repeatableCommands() {
  return operators().repeatable;
}
KeyCommand<CommandMode, EitherMode> repeatedCommands() {
  return operators().repeated;
}

} // namespace System::Console::Pelorin::Vi
