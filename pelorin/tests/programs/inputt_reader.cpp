// Reads lines through an input context, for the end-to-end tests of the
// input context (at a pseudo-terminal and in tmux).
//
//   pelorin_inputt_reader [--history FILE] [--throw] [--quoted]
//
// Runs runInputT with file-name completion and the history file FILE. First
// prints "style: terminal" or "style: file" and the preferences' history
// limit ("max: Just 100"), then reads lines with the prompt "> " until the
// end of input, printing "LINE:" and each line and adding it to the history
// with modifyHistory; prints "end" at the end of input. With --throw the run
// raises an exception after the first line; the program then prints "threw"
// and exits with status 3. With --quoted each line is printed in its quoted
// text form (control characters escaped), so that the line's own control
// characters reach the test and not the terminal.
//
// At a terminal a line is edited with: printable characters, Left, Right,
// Home, End, ctrl-A, ctrl-E, Backspace (and DEL), Delete; Up and Down (the
// history); ctrl-R, ctrl-S, meta-k, meta-j (the history searches); Tab
// (completion); ctrl-K (kill to the end) and ctrl-Y (paste the newest
// kill); Enter ends the line, ctrl-D on an empty line the input.
#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/Command/Completion.hpp>
#include <System/Console/Pelorin/Command/History.hpp>
#include <System/Console/Pelorin/Command/KillRing.hpp>
#include <System/Console/Pelorin/History.hpp>
#include <System/Console/Pelorin/InputT.hpp>
#include <System/Console/Pelorin/RunCommand.hpp>

#include <Kiln/Encoding.hpp>
#include <Kiln/Exception.hpp>
#include <Kiln/Show.hpp>
#include <Kiln/Utf8.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace I = System::Console::Pelorin::InputT;
namespace T = System::Console::Pelorin::Term;
namespace M = System::Console::Pelorin::Monads;
namespace Cmd = System::Console::Pelorin::Command;
namespace CH = System::Console::Pelorin::Command::History;
namespace CC = System::Console::Pelorin::Command::Completion;
namespace KR = System::Console::Pelorin::Command::KillRing;
namespace H = System::Console::Pelorin::History;
namespace K = System::Console::Pelorin::Key;
namespace LS = System::Console::Pelorin::LineState;
using LS::InsertMode;

namespace {

using Line = std::optional<Kiln::Text>;
using Edit = Cmd::Command<InsertMode, InsertMode>;

struct Thrown final : Kiln::Exception {
  std::string showsPrec(int) const override { return "Thrown"; }
};

// ctrl-Y: the newest kill inserted before the cursor; nothing on an empty
// ring.
Cmd::CmdM<InsertMode> yank(const InsertMode &s) {
  return Cmd::cmdM([s](M::Ctx c) {
    const std::optional<LS::GraphemeList> top = KR::peek(M::get<KR::KillRing>(c));
    return Cmd::setState(top ? LS::insertGraphemes(*top, s) : s);
  });
}

Cmd::KeyCommand<InsertMode, Line> editor() {
  auto key = [](K::BaseKey b) { return K::simpleKey(b); };
  auto ctrl = [](char32_t c) { return K::ctrlChar(c); };
  const Cmd::KeyCommand<InsertMode, InsertMode> edits = Cmd::choiceCmd<Edit>({
      Cmd::changeFromChar(LS::insertChar),
      Cmd::bindKey(key(K::Backspace), Cmd::change(LS::deletePrev)),
      Cmd::bindKey(K::simpleChar(0x7F), Cmd::change(LS::deletePrev)),
      Cmd::bindKey(key(K::Delete), Cmd::change(LS::deleteNext)),
      Cmd::bindKey(key(K::LeftKey), Cmd::change<InsertMode>(LS::goLeft)),
      Cmd::bindKey(key(K::RightKey), Cmd::change<InsertMode>(LS::goRight)),
      Cmd::bindKey(key(K::Home), Cmd::change<InsertMode>(LS::moveToStart)),
      Cmd::bindKey(ctrl(U'a'), Cmd::change<InsertMode>(LS::moveToStart)),
      Cmd::bindKey(key(K::End), Cmd::change<InsertMode>(LS::moveToEnd)),
      Cmd::bindKey(ctrl(U'e'), Cmd::change<InsertMode>(LS::moveToEnd)),
      Cmd::bindKey(key(K::UpKey), Edit(CH::historyBack<InsertMode>)),
      Cmd::bindKey(key(K::DownKey), Edit(CH::historyForward<InsertMode>)),
      CH::searchHistory(),
      CC::completionCmd(K::simpleChar(U'\t')),
      Cmd::bindKey(ctrl(U'k'), KR::killFromHelper<InsertMode>(KR::SimpleMove{
                                   [](const InsertMode &s) { return LS::moveToEnd(s); }})),
      Cmd::bindKey(ctrl(U'y'), Edit(yank)),
  });
  return Cmd::fixKeyMap<Cmd::Command<InsertMode, Line>>([edits](const auto &self) {
    const Cmd::Command<InsertMode, Line> eofOrDelete(
        [self](const InsertMode &s) -> Cmd::CmdM<Line> {
          if (s.before.empty() && s.after.empty())
            return Cmd::failCmd(s);
          return Cmd::bindCmd(Cmd::setState(LS::deleteNext(s)), Cmd::keyCommand(self));
        });
    return Cmd::choiceCmd<Cmd::Command<InsertMode, Line>>({
        Cmd::bindKey(K::simpleChar(U'\n'), Cmd::finish<InsertMode>),
        Cmd::bindKey(K::ctrlChar(U'd'), eofOrDelete),
        Cmd::andThen(edits, Cmd::keyCommand(self)),
    });
  });
}

Line readLine(const I::InputT &in, const Cmd::KeyCommand<InsertMode, Line> &keys) {
  const T::RunTerm &rt = I::runTermOf(in);
  std::fflush(stdout);
  if (const auto *ops = std::get_if<T::TermOps>(&rt.termOps)) {
    return I::runInputCmdT(in, *ops, [&](M::Ctx c) {
      return System::Console::Pelorin::RunCommand::runCommandLoop(
          *ops, LS::stringToGraphemes(U"> "), keys, LS::emptyIM, c);
    });
  }
  const T::FileOps &ops = std::get<T::FileOps>(rt.termOps);
  rt.putStrOut(U"> ");
  return T::runWrapped(ops.wrapFileInput, [&] { return ops.getLocaleLine(); });
}

} // namespace

int main(int argc, char **argv) {
  I::Settings settings;
  bool throwAfterFirst = false;
  bool quoted = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--history" && i + 1 < argc)
      settings.historyFile = Kiln::decodeFS(argv[++i]);
    else if (arg == "--throw")
      throwAfterFirst = true;
    else if (arg == "--quoted")
      quoted = true;
  }
  try {
    I::runInputT(settings, [&](I::InputT &in) {
      const T::RunTerm &rt = I::runTermOf(in);
      rt.putStrOut(Kiln::Text(I::haveTerminalUI(in) ? U"style: terminal" : U"style: file") +
                   U" max: " + Kiln::decodeUtf8(Kiln::show(I::prefsOf(in).maxHistorySize)) + U"\n");
      const auto keys = editor();
      while (const Line line = readLine(in, keys)) {
        rt.putStrOut(U"LINE:" + (quoted ? Kiln::decodeUtf8(Kiln::show(*line)) : *line) + U"\n");
        I::modifyHistory(in, [&](const H::History &h) { return H::addHistory(*line, h); });
        if (throwAfterFirst)
          throw Thrown();
      }
      rt.putStrOut(U"end\n");
    });
  } catch (const Thrown &) {
    std::puts("threw");
    return 3;
  }
  return 0;
}
