// The insert-mode map, the command-mode dispatcher and the command-mode
// maps of keys that take no count.
#include <System/Console/Pelorin/Command/Completion.hpp>
#include <System/Console/Pelorin/Vi.hpp>

#include "Vi/Moves.hpp"

namespace System::Console::Pelorin::Vi {

namespace LS = LineState;
namespace KR = Cmd::KillRing;
namespace H = Cmd::History;
using Cmd::Command;
using Cmd::KeyCommand;
using Key::ctrlChar;
using Key::simpleChar;
using Key::simpleKey;
using CM = CommandMode;
using IM = InsertMode;

namespace {

const Key::Key enter = simpleChar(U'\n');
const Key::Key esc = simpleChar(0x1B);
const Key::Key ctrlD = ctrlChar(U'd');

// Used after a history step, so that a recalled line is shown with the cursor at its start.
CM cmToStart(const CM &s) {
  return LS::moveToStart(s);
}

// A command from command mode to insert mode through f, redrawn.
template <IM (*f)(const CM &)> Command<CM, IM> toInsert() {
  // f is a template argument, so the lambda captures nothing and the command can be copied and
  // kept in a map freely.
  return Command<CM, IM>([](const CM &s) { return Cmd::setState(f(s)); });
}
// The mode changes first and the move then works on the insert-mode line; appendAtEnd follows the
// same order.
IM insertAtStart(const CM &s) {
  return LS::moveToStart(LS::insertFromCommandMode(s));
}
IM appendAtEnd(const CM &s) {
  return LS::moveToEnd(LS::appendFromCommandMode(s));
}
// Here the edit comes first: the character is deleted under command-mode cursor rules, before the
// line becomes an insert-mode one.
IM substitute(const CM &s) {
  return LS::insertFromCommandMode(LS::deleteChar(s));
}

// A command that takes no count but records with count 1.
template <class T> Command<CM, T> withoutCount(Command<ArgCommandMode, T> c) {
  // noArg turns the plain line into the ArgCommandMode that c expects, which lets the kill
  // commands written for counts be bound directly to keys such as 'D' and 'S'.
  return Cmd::seqCmd(Command<CM, ArgCommandMode>(noArg<CM>), std::move(c));
}

KeyCommand<IM, IM> buildSimpleInsertions() {
  using C = Command<IM, IM>;
  const auto edit = [](Key::BaseKey k, IM (*f)(const IM &)) {
    return Cmd::bindKey(simpleKey(k), Cmd::change<IM>(f));
  };
  return Cmd::choiceCmd<C>({
      edit(Key::LeftKey, imLeft),
      edit(Key::RightKey, imRight),
      edit(Key::Backspace, LS::deletePrev),
      edit(Key::Delete, LS::deleteNext),
      edit(Key::Home, imToStart),
      edit(Key::End, imToEnd),
      insertChars(),
      Cmd::bindKey(ctrlChar(U'l'), C(Cmd::clearScreenCmd<IM>)),
      Cmd::bindKey(simpleKey(Key::UpKey), C(H::historyBack<IM>)),
      Cmd::bindKey(simpleKey(Key::DownKey), C(H::historyForward<IM>)),
      Cmd::bindKey(simpleKey(Key::SearchReverse), H::searchForPrefix(H::Direction::Reverse)),
      Cmd::bindKey(simpleKey(Key::SearchForward), H::searchForPrefix(H::Direction::Forward)),
      H::searchHistory(),
      Cmd::bindKey(simpleKey(Key::KillLine), KR::killFromHelper<IM>(KR::SimpleMove{imToStart})),
      Cmd::bindKey(ctrlChar(U'w'), KR::killFromHelper<IM>(wordErase())),
      Cmd::Completion::completionCmd(simpleChar(U'\t')),
  });
}

KeyCommand<CM, CM> buildSimpleCmdActions() {
  using C = Command<CM, CM>;
  const C recallNewer = Cmd::seqCmd(C(H::historyForward<CM>), Cmd::change<CM>(cmToStart));
  const C recallOlder = Cmd::seqCmd(C(H::historyBack<CM>), Cmd::change<CM>(cmToStart));
  // d is captured by value because the command outlives this call. 'n' searches in the direction
  // that '/' uses, and 'N' in that of '?'.
  const auto repeatSearch = [](H::Direction d) {
    return C([d](const CM &s) { return viSearchHist(d, {}, s); });
  };
  // Escape sets the state it was given, so in command mode it changes neither the line nor the
  // mode. The keys bound through withoutCount need it because killAndStoreCmd starts from a line
  // with a count.
  return Cmd::choiceCmd<C>({
      Cmd::bindKey(esc, C([](const CM &s) { return Cmd::setState(s); })),
      Cmd::bindKey(simpleChar(U'r'), C(replaceOnce)),
      Cmd::bindKey(simpleChar(U'R'), C(replaceLoop)),
      Cmd::bindKey(simpleChar(U'D'), withoutCount(killAndStoreCmd(KR::SimpleMove{imToEnd}))),
      Cmd::bindKey(ctrlChar(U'l'), C(Cmd::clearScreenCmd<CM>)),
      Cmd::bindKey(simpleChar(U'u'), C(Cmd::Undo::commandUndo<CM>)),
      Cmd::bindKey(ctrlChar(U'r'), C(Cmd::Undo::commandRedo<CM>)),
      Cmd::bindKey(simpleChar(U'j'), recallNewer),
      Cmd::bindKey(simpleChar(U'k'), recallOlder),
      Cmd::bindKey(simpleKey(Key::DownKey), recallNewer),
      Cmd::bindKey(simpleKey(Key::UpKey), recallOlder),
      Cmd::bindKey(simpleChar(U'/'), viEnterSearch(U'/', H::Direction::Reverse)),
      Cmd::bindKey(simpleChar(U'?'), viEnterSearch(U'?', H::Direction::Forward)),
      Cmd::bindKey(simpleChar(U'n'), repeatSearch(H::Direction::Reverse)),
      Cmd::bindKey(simpleChar(U'N'), repeatSearch(H::Direction::Forward)),
      Cmd::bindKey(simpleKey(Key::KillLine),
                   withoutCount(killAndStoreCmd(KR::SimpleMove{imToStart}))),
  });
}

// The result type is IM, which is how buildMaps knows to go on with viCommands after these keys.
// 'S' and 'C' also kill text on the way, the whole line or the part up to its end.
KeyCommand<CM, IM> buildExitingCommands() {
  using C = Command<CM, IM>;
  return Cmd::choiceCmd<C>({
      Cmd::bindKey(simpleChar(U'i'), toInsert<LS::insertFromCommandMode>()),
      Cmd::bindKey(simpleChar(U'I'), toInsert<insertAtStart>()),
      Cmd::bindKey(simpleKey(Key::Home), toInsert<insertAtStart>()),
      Cmd::bindKey(simpleChar(U'a'), toInsert<LS::appendFromCommandMode>()),
      Cmd::bindKey(simpleChar(U'A'), toInsert<appendAtEnd>()),
      Cmd::bindKey(simpleKey(Key::End), toInsert<appendAtEnd>()),
      Cmd::bindKey(simpleChar(U's'), toInsert<substitute>()),
      Cmd::bindKey(simpleChar(U'S'), withoutCount(killAndStoreI(KR::killAll()))),
      Cmd::bindKey(simpleChar(U'C'), withoutCount(killAndStoreI(KR::SimpleMove{imToEnd}))),
  });
}

// The first three maps run one command and give back a line in some mode; the last two build on
// them and run until there is a LineResult. buildMaps initialises the fields by position, so their
// order matters.
struct Maps {
  KeyCommand<IM, IM> simpleInsertions;
  KeyCommand<CM, CM> simpleCmdActions;
  KeyCommand<CM, IM> exitingCommands;
  KeyCommand<IM, LineResult> insertMode;
  KeyCommand<CM, LineResult> commandMode;
};

// Declared early because metaAsEscape refers to it from a lambda, while its definition needs
// buildMaps.
const Maps &maps();

// Escape in insert mode: command mode, drawn.
Command<IM, CM> leaveInsertMode() {
  return Command<IM, CM>([](const IM &s) { return Cmd::setState(LS::enterCommandMode(s)); });
}

// A meta key that insert mode does not bind is Escape and a key typed at
// once (read in one block: fast typing, a paste, tmux): Escape, then the key
// without its meta flag in command mode, so that no key of the block is
// lost to a bell.
KeyCommand<IM, LineResult> metaAsEscape() {
  using C = Command<IM, LineResult>;
  // The command-mode map, looking at the pending meta key without its flag.
  const KeyCommand<CM, LineResult> withoutMeta(
      [](const Key::Key &k) -> std::optional<Cmd::KeyConsumed<Command<CM, LineResult>>> {
        Key::Key plain = k;
        plain.modifier.hasMeta = false;
        // maps() is called when a key is looked up, not while the map is built. metaAsEscape
        // itself runs inside the initialisation of the static in maps(), and calling maps() at
        // that point would re-enter it.
        return maps().commandMode.lookupKM(plain);
      });
  const C escapeThenKey = Cmd::seqCmd(leaveInsertMode(), Cmd::keyCommand(withoutMeta));
  return KeyCommand<IM, LineResult>(
      [escapeThenKey](const Key::Key &k) -> std::optional<Cmd::KeyConsumed<C>> {
        if (!k.modifier.hasMeta)
          return std::nullopt;
        // The key is reported as not consumed, so it is still pending when withoutMeta looks it
        // up. Meta-k thus leaves insert mode and then acts as 'k', recalling an older history
        // line.
        return Cmd::NotConsumed(escapeThenKey);
      });
}

Maps buildMaps() {
  // The two mode maps start empty because they are assembled from the three pieces already stored
  // in m.
  Maps m{buildSimpleInsertions(), buildSimpleCmdActions(), buildExitingCommands(), {}, {}};
  // A simple insertion is followed by viCommands, which comes back to this map and so forms the
  // editing loop; finish and eofIfEmpty have no follow-up. metaAsEscape accepts any key with the
  // meta flag, so it stands after the specific bindings.
  m.insertMode = Cmd::choiceCmd<Command<IM, LineResult>>({
      Cmd::bindKey(enter, Cmd::finish<IM>),
      Cmd::bindKey(ctrlD, eofIfEmpty<IM>),
      Cmd::andThen(m.simpleInsertions, viCommands()),
      Cmd::bindKey(esc, Cmd::seqCmd(leaveInsertMode(), viCommandActions())),
      metaAsEscape(),
  });
  // A repeated command may end in either mode: a left value is a command-mode line and continues
  // with viCommandActions, a right one is an insert-mode line and continues with viCommands.
  const Command<EitherMode, LineResult> goOn([](const EitherMode &e) {
    return e.isLeft() ? viCommandActions()(e.left()) : viCommands()(e.right());
  });
  m.commandMode = Cmd::choiceCmd<Command<CM, LineResult>>({
      Cmd::bindKey(enter, Cmd::finish<CM>),
      Cmd::bindKey(ctrlD, eofIfEmpty<CM>),
      Cmd::andThen(m.simpleCmdActions, viCommandActions()),
      Cmd::andThen(m.exitingCommands, viCommands()),
      Cmd::andThen(repeatedCommands(), goOn),
  });
  return m;
}

// The first call builds the maps and later calls return the same object. Code run by buildMaps
// must not call this function directly, but may create commands that call it later.
const Maps &maps() {
  // Never destroyed: commands built from it may run during static
  // destruction in other threads.
  static const Maps *m = new Maps(buildMaps());
  return *m;
}

} // namespace

KeyCommand<IM, LineResult> viKeyCommands() {
  return maps().insertMode;
}

Command<IM, LineResult> viCommands() {
  // The lookup sits inside the lambda because buildMaps calls viCommands while the maps are still
  // being built. Reading maps() outside it would re-enter the unfinished initialisation;
  // viCommandActions defers for the same reason.
  return Command<IM, LineResult>([](const IM &s) { return Cmd::keyCommand(maps().insertMode)(s); });
}

Command<CM, LineResult> viCommandActions() {
  return Command<CM, LineResult>(
      [](const CM &s) { return Cmd::keyCommand(maps().commandMode)(s); });
}

// Hands out a copy of the piece without its follow-up, so a command from it ends with a line
// instead of looping on; the next two functions do likewise.
KeyCommand<IM, IM> simpleInsertions() {
  return maps().simpleInsertions;
}
KeyCommand<CM, CM> simpleCmdActions() {
  return maps().simpleCmdActions;
}
KeyCommand<CM, IM> exitingCommands() {
  return maps().exitingCommands;
}

} // namespace System::Console::Pelorin::Vi
