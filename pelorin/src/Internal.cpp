// The key-debugging tool.
#include <System/Console/Pelorin/Internal.hpp>

#include <System/Console/Pelorin.hpp>
#include <System/Console/Pelorin/RunCommand.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/Utf8.hpp>

namespace System::Console::Pelorin::Internal {

namespace {
template <class S, class T> using Cmd = Command::Command<S, T>;
template <class S, class T> using KeyCommand = Command::KeyCommand<S, T>;
using LineState::InsertMode;
} // namespace

const KeyCommand<InsertMode, Kiln::Unit> &debugKeyCommands() {
  using C = Cmd<InsertMode, Kiln::Unit>;
  static const auto *const map = new KeyCommand<InsertMode, Kiln::Unit>(
      [](const Key::Key &k) -> std::optional<Command::KeyConsumed<C>> {
        return Command::Consumed(C([k](const InsertMode &) {
          // The row that held the prompt is cleared, the key's name printed
          // in it, and the prompt drawn afresh on the next row.
          const Command::LineChange blank{
              [](const LineState::Prefix &) { return LineState::LineChars{}; }};
          const Command::PrintLines name{{Kiln::fromUtf8(Key::showKey(k))}};
          return Command::doEffect(blank, Command::doEffectThen(name, [] {
                                     return Command::bindCmd(
                                         Command::setState(LineState::emptyIM),
                                         Command::keyCommand(debugKeyCommands()));
                                   }));
        }));
      });
  return *map;
}

void debugTerminalKeys() {
  InputT::runInputTBehavior(InputT::defaultBehavior, defaultSettings, [](const InputT::InputT &in) {
    outputStr(in, U"Press any keys to debug Pelorin's input, or ctrl-c "
                  U"to exit:\n");
    const auto *ops = std::get_if<Term::TermOps>(&InputT::runTermOf(in).termOps);
    if (!ops)
      throw Kiln::ErrorCall("debugTerminalKeys: not run in terminal mode");
    InputT::runInputCmdT(in, *ops, [&](Monads::Ctx c) {
      RunCommand::runCommandLoop(*ops, LineState::stringToGraphemes(U"> "), debugKeyCommands(),
                                 LineState::emptyIM, c);
    });
  });
  // The key map never finishes, so the loop only ends by an exception.
  throw Kiln::ErrorCall("debugTerminalKeys: the key loop ended");
}

} // namespace System::Console::Pelorin::Internal
