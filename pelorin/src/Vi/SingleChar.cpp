// 'r', '~' and replace mode.
#include <System/Console/Pelorin/Vi.hpp>

#include <Kiln/Unicode.hpp>

namespace System::Console::Pelorin::Vi {

namespace LS = LineState;
using Cmd::CmdM;
using Cmd::Command;
using Cmd::KeyCommand;
using Key::simpleKey;

// Waits for one key. A character goes to replaceChar; any other key ends the wait with the state
// as it was, through pure, so nothing is redrawn, and stays unread for the next binding.
CmdM<CommandMode> replaceOnce(const CommandMode &s) {
  const Command<CommandMode, CommandMode> r = Cmd::keyChoiceCmd<CommandMode, CommandMode>(
      {Cmd::changeFromChar<CommandMode>(LS::replaceChar),
       Cmd::withoutConsuming(
           Command<CommandMode, CommandMode>([](const CommandMode &t) { return Cmd::pure(t); }))});
  return r(s);
}

CommandMode flipCase(const CommandMode &s) {
  // Only CMode has a grapheme under the cursor; another state comes back as it is. Case is swapped
  // on the base character alone, so 'a' gives 'A', 'A' gives 'a' and a digit stays the same.
  const auto *c = std::get_if<LS::CMode>(&s);
  if (!c)
    return s;
  LS::CMode flipped = *c;
  flipped.current = LS::modifyBaseChar(
      [](char32_t ch) { return Kiln::isLower(ch) ? Kiln::toUpper(ch) : Kiln::toLower(ch); },
      c->current);
  return flipped;
}

CmdM<CommandMode> replaceLoop(const CommandMode &s) {
  using IM = InsertMode;
  const KeyCommand<IM, IM> edits = Cmd::choiceCmd<Command<IM, IM>>(
      {Cmd::bindKey(simpleKey(Key::LeftKey), Cmd::change<IM>(LS::goLeft)),
       Cmd::bindKey(simpleKey(Key::RightKey), Cmd::change<IM>(LS::goRight)),
       Cmd::changeFromChar<IM>(LS::replaceCharIM)});
  const KeyCommand<IM, CommandMode> leave = Cmd::withoutConsuming(Command<IM, CommandMode>(
      [](const IM &im) { return Cmd::setState(LS::enterCommandModeRight(im)); }));
  const Command<IM, CommandMode> loop =
      Cmd::keyCommand(Cmd::fixKeyMap<Command<IM, CommandMode>>([edits, leave](const auto &self) {
        return Cmd::choiceCmd<Command<IM, CommandMode>>(
            {Cmd::andThen(edits, Cmd::keyCommand(self)), leave});
      }));
  // One undo point is saved ahead of the loop, so one undo takes back the whole run of replaced
  // characters.
  return Cmd::bindCmd(Cmd::Undo::saveForUndo(s), [loop](const CommandMode &saved) {
    return Cmd::bindCmd(Cmd::setState(LS::insertFromCommandMode(saved)), loop);
  });
}

} // namespace System::Console::Pelorin::Vi
