// A line editor in the vi edit mode over the back end and the command loop,
// for the end-to-end tests at a pseudo-terminal and in tmux.
//
//   pelorin_vi_editor
//
// Reads lines with the prompt "> " from the default back end, each in a
// request context of its own (layout, undo, history log, a fresh vi state)
// over one kill ring and one history for the whole run, as a program's input
// context keeps them; after each line it prints "got: " and the line and adds
// it to the history. Prints "end" at the end of input and then stays until
// it is killed, so that a test can still read the screen. Tab completes
// nothing.
#include <System/Console/Pelorin/Backend.hpp>
#include <System/Console/Pelorin/Command/History.hpp>
#include <System/Console/Pelorin/Command/KillRing.hpp>
#include <System/Console/Pelorin/Command/Undo.hpp>
#include <System/Console/Pelorin/Completion.hpp>
#include <System/Console/Pelorin/History.hpp>
#include <System/Console/Pelorin/Prefs.hpp>
#include <System/Console/Pelorin/RunCommand.hpp>
#include <System/Console/Pelorin/Vi.hpp>

#include <Kiln/IORef.hpp>

#include <optional>

#include <unistd.h>

namespace B = System::Console::Pelorin::Backend;
namespace T = System::Console::Pelorin::Term;
namespace M = System::Console::Pelorin::Monads;
namespace Cmd = System::Console::Pelorin::Command;
namespace H = System::Console::Pelorin::History;
namespace LS = System::Console::Pelorin::LineState;
namespace Pr = System::Console::Pelorin::Prefs;
namespace Vi = System::Console::Pelorin::Vi;

namespace {

using Line = std::optional<Kiln::Text>;

Line readLine(const T::RunTerm &rt, const Kiln::IORef<Cmd::KillRing::KillRing> &ring,
              const H::History &history) {
  if (const auto *ops = std::get_if<T::TermOps>(&rt.termOps)) {
    const T::RunCompletion none{[](Kiln::TextView left, Kiln::TextView) {
      return T::CompletionResult{Kiln::Text(left), {}};
    }};
    return M::runReaderT_(Pr::defaultPrefs, M::Ctx{}, [&](M::Ctx c1) {
      return M::runReaderT_(ring, c1, [&](M::Ctx c2) {
        return M::runReaderT_(none, c2, [&](M::Ctx c3) {
          return M::evalStateT_(ops->getLayout(), c3, [&](M::Ctx c4) {
            return M::evalStateT_(Cmd::Undo::initialUndo, c4, [&](M::Ctx c5) {
              return M::evalStateT_(Cmd::History::histLog(history), c5, [&](M::Ctx c6) {
                return Vi::runViT(c6, [&](M::Ctx c) {
                  return System::Console::Pelorin::RunCommand::runCommandLoop(
                      *ops, LS::stringToGraphemes(U"> "), Vi::viKeyCommands(), LS::emptyIM, c);
                });
              });
            });
          });
        });
      });
    });
  }
  const T::FileOps &ops = std::get<T::FileOps>(rt.termOps);
  rt.putStrOut(U"> ");
  return T::runWrapped(ops.wrapFileInput, [&] { return ops.getLocaleLine(); });
}

} // namespace

int main() {
  const T::RunTerm rt = B::defaultRunTerm();
  const auto ring = Kiln::newIORef(Cmd::KillRing::emptyStack<LS::GraphemeList>());
  H::History history = H::emptyHistory;
  for (;;) {
    const Line line = readLine(rt, ring, history);
    if (!line)
      break;
    rt.putStrOut(U"got: " + *line + U"\n");
    history = H::addHistory(*line, history);
  }
  rt.putStrOut(U"end\n");
  rt.closeTerm();
  for (;;)
    ::pause();
}
