// A minimal line editor over the back ends and the command loop, for the
// end-to-end tests (at a pseudo-terminal and in tmux) until the front end
// exists.
//
//   pelorin_backend_editor [default|terminal]
//
// Reads lines with the prompt "> " from the back end the choice gives, and
// after each one prints "got: " and the line. Keys: printable characters
// insert, Backspace (and DEL, ctrl-H) deletes before the cursor, Delete
// deletes after it, the arrows, Home and End (and ctrl-A, ctrl-E) move,
// ctrl-L clears the screen, Enter finishes the line, ctrl-D on an empty line
// ends the input. Ends with "end" at the end of input.
#include <System/Console/Pelorin/Backend.hpp>
#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/RunCommand.hpp>

#include <Kiln/Utf8.hpp>

#include <optional>
#include <string_view>

namespace B = System::Console::Pelorin::Backend;
namespace T = System::Console::Pelorin::Term;
namespace M = System::Console::Pelorin::Monads;
namespace Cmd = System::Console::Pelorin::Command;
namespace K = System::Console::Pelorin::Key;
namespace LS = System::Console::Pelorin::LineState;
namespace Pr = System::Console::Pelorin::Prefs;
using LS::InsertMode;

namespace {

using Line = std::optional<Kiln::Text>;

Cmd::KeyCommand<InsertMode, Line> editor() {
  using Edit = Cmd::KeyCommand<InsertMode, InsertMode>;
  auto key = [](K::BaseKey b) { return K::simpleKey(b); };
  auto ctrl = [](char32_t c) { return K::ctrlChar(c); };
  const Edit edits = Cmd::choiceCmd<Cmd::Command<InsertMode, InsertMode>>({
      Cmd::changeFromChar(LS::insertChar),
      Cmd::bindKey(key(K::Backspace), Cmd::change(LS::deletePrev)),
      Cmd::bindKey(K::simpleChar(0x7F), Cmd::change(LS::deletePrev)),
      Cmd::bindKey(ctrl(U'h'), Cmd::change(LS::deletePrev)),
      Cmd::bindKey(key(K::Delete), Cmd::change(LS::deleteNext)),
      Cmd::bindKey(key(K::LeftKey), Cmd::change<InsertMode>(LS::goLeft)),
      Cmd::bindKey(key(K::RightKey), Cmd::change<InsertMode>(LS::goRight)),
      Cmd::bindKey(key(K::Home), Cmd::change<InsertMode>(LS::moveToStart)),
      Cmd::bindKey(ctrl(U'a'), Cmd::change<InsertMode>(LS::moveToStart)),
      Cmd::bindKey(key(K::End), Cmd::change<InsertMode>(LS::moveToEnd)),
      Cmd::bindKey(ctrl(U'e'), Cmd::change<InsertMode>(LS::moveToEnd)),
      Cmd::bindKey(ctrl(U'l'), Cmd::Command<InsertMode, InsertMode>(
                                   [](const InsertMode &s) { return Cmd::clearScreenCmd(s); })),
  });
  return Cmd::fixKeyMap<Cmd::Command<InsertMode, Line>>([edits](const auto &self) {
    const Cmd::Command<InsertMode, Line> finishLine(
        [](const InsertMode &s) { return Cmd::finish(s); });
    const Cmd::Command<InsertMode, Line> eofOrDelete(
        [self](const InsertMode &s) -> Cmd::CmdM<Line> {
          if (s.before.empty() && s.after.empty())
            return Cmd::failCmd(s);
          return Cmd::bindCmd(Cmd::setState(LS::deleteNext(s)), Cmd::keyCommand(self));
        });
    return Cmd::choiceCmd<Cmd::Command<InsertMode, Line>>({
        Cmd::bindKey(K::simpleChar(U'\n'), finishLine),
        Cmd::bindKey(K::simpleChar(U'\r'), finishLine),
        Cmd::bindKey(K::ctrlChar(U'd'), eofOrDelete),
        Cmd::andThen(edits, Cmd::keyCommand(self)),
    });
  });
}

Line readLine(const T::RunTerm &rt, const Cmd::KeyCommand<InsertMode, Line> &keys) {
  if (const auto *ops = std::get_if<T::TermOps>(&rt.termOps)) {
    return M::runReaderT_(Pr::defaultPrefs, M::Ctx{}, [&](M::Ctx c) {
      return M::evalStateT_(ops->getLayout(), c, [&](M::Ctx c2) {
        return System::Console::Pelorin::RunCommand::runCommandLoop(
            *ops, LS::stringToGraphemes(U"> "), keys, LS::emptyIM, c2);
      });
    });
  }
  const T::FileOps &ops = std::get<T::FileOps>(rt.termOps);
  rt.putStrOut(U"> ");
  return T::runWrapped(ops.wrapFileInput, [&] { return ops.getLocaleLine(); });
}

} // namespace

int main(int argc, char **argv) {
  const std::string_view choice = argc > 1 ? argv[1] : "default";
  const T::RunTerm rt = choice == "terminal" ? B::terminalRunTerm() : B::defaultRunTerm();
  const auto keys = editor();
  for (;;) {
    const Line line = readLine(rt, keys);
    if (!line)
      break;
    rt.putStrOut(U"got: " + *line + U"\n");
  }
  rt.putStrOut(U"end\n");
  rt.closeTerm();
  return 0;
}
