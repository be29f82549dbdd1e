// The input context: behaviours, the preferences of the home directory and
// the command context of one request.
#include <System/Console/Pelorin/InputT.hpp>

#include <System/Console/Pelorin/Backend.hpp>
#include <System/Console/Pelorin/Backend/Posix.hpp>
#include <System/Console/Pelorin/Command/Undo.hpp>

#include <System/Wayname/Posix.hpp>

#include <Kiln/Encoding.hpp>
#include <Kiln/Exception.hpp>
#include <Kiln/System.hpp>

#include <sys/stat.h>

namespace System::Console::Pelorin::InputT {

namespace {

namespace H = Backend::Handle;
namespace Posix = Backend::Posix;
namespace C = Control::Monad::Catch;

// Opens a file for reading in binary mode. A directory opens on this
// system but reads nothing, so it is refused here, as the open of a file
// for reading refuses it elsewhere.
H::Handle openForReading(const Kiln::Text &path) {
  const std::string bytes = Kiln::encodeFS(path);
  const H::Handle h = H::openFile(bytes, H::IOMode::ReadMode);
  // The open descriptor is examined rather than the path, so the answer concerns the very file
  // that will be read. With no descriptor, or when fstat fails, the check is skipped and the
  // handle is returned as opened.
  const std::optional<int> fd = H::handleFd(h);
  struct stat st {};
  if (fd && ::fstat(*fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    // Closed before the throw, because the caller never receives h and could not close it.
    H::hClose(h);
    throw Kiln::IOError(Kiln::IOErrorType::InappropriateType, "openFile", "is a directory",
                        std::nullopt, bytes);
  }
  H::hSetBinaryMode(h, true);
  return h;
}

} // namespace

Settings setComplete(Completion::CompletionFunction f, Settings s) {
  s.complete = std::move(f);
  return s;
}

// Holds a function, so the backend is made when that function is called and not during static
// initialisation.
const Behavior defaultBehavior{[] { return Backend::defaultRunTerm(); }};
const Behavior preferTerm{[] { return Backend::terminalRunTerm(); }};

Behavior useFileHandle(Backend::Handle::Handle h) {
  return Behavior{[h = std::move(h)] { return Backend::fileHandleRunTerm(h); }};
}

Behavior useFile(Kiln::Text path) {
  // The file is opened on each call of this lambda, so a missing file or a directory raises then
  // and not when useFile is called.
  return Behavior{[path = std::move(path)] {
    const H::Handle file = openForReading(path);
    Term::RunTerm rt = Posix::posixFileRunTerm(
        Posix::Handles{Posix::Encoder::externalHandle(file),
                       Posix::Encoder::externalHandle(H::stdoutHandle()), [] {}});
    // The old closeTerm is moved into the new one, which runs it first; finally closes the file
    // even if that raises.
    rt.closeTerm = [close = std::move(rt.closeTerm), file] {
      C::IO::finally([&] { close(); }, [&] { H::hClose(file); });
    };
    return rt;
  }};
}

namespace detail {

// Only an IOError falls back to the default preferences; other exceptions pass through. The home
// directory lookup sits inside the guarded function, so its IOError is covered too.
Prefs::Prefs readPrefsFromHome() {
  return C::IO::catchIOError(
      [] {
        const Kiln::Text home = Kiln::decodeFS(Kiln::getHomeDirectory());
        const Kiln::Text path = System::Wayname::Posix::combine(home, U".pelorin");
        return Prefs::readPrefs(std::string_view(Kiln::encodeFS(path)));
      },
      [](const Kiln::IOError &) { return Prefs::defaultPrefs; });
}

void runInputCmdTU(const InputT &in, const Term::TermOps &ops,
                   const std::function<void(Ctx)> &body) {
  const Term::Layout layout = ops.getLayout();
  // The log below starts from the history as it stands at this moment, and nothing here writes
  // back to the reference.
  const History history = Kiln::readIORef(Access::history(in));
  const Settings &settings = Access::settings(in);
  // Each runner extends the context it is given and passes it inwards, so body sees all the
  // layers, with the settings outermost and the layout innermost. The undo state and the history
  // log start afresh on every call.
  Monads::runReaderT_(settings, Ctx{}, [&](Ctx c6) {
    Monads::runReaderT_(Term::RunCompletion{settings.complete}, c6, [&](Ctx c6r) {
      Monads::runReaderT_(Access::prefs(in), c6r, [&](Ctx c5) {
        Monads::runReaderT_(Access::killRing(in), c5, [&](Ctx c4) {
          Monads::evalStateT_(Command::History::histLog(history), c4, [&](Ctx c3) {
            Monads::evalStateT_(Command::Undo::initialUndo, c3,
                                [&](Ctx c2) { Monads::evalStateT_(layout, c2, body); });
          });
        });
      });
    });
  });
}

} // namespace detail

} // namespace System::Console::Pelorin::InputT
