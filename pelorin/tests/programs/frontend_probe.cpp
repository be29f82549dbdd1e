// A program that the front end's end-to-end tests run with piped input, at
// a pseudo-terminal or in tmux. Each scenario prints what it finds as plain
// lines; the tests read them back.
//
//   requests [--history FILE] [--no-auto] [--close-stdout] OP...
//       runs the requests in one input context (--close-stdout: standard
//       output unwritable); after each, "=> " and the
//       result's text form. OPs: line PROMPT | initial PROMPT LEFT RIGHT |
//       char PROMPT | key PROMPT | password PROMPT | masked PROMPT (mask '*')
//       | history (the history, newest first) | print TEXT (printed by
//       another thread, which has finished when the next op starts) |
//       streams ("made" when the C++ standard streams have been
//       constructed, else "not made"; this program never includes
//       <iostream>, so only a library could have made them)
//   interrupt inside|outside
//       reads lines ("got: " each) until end of input, inside withInterrupt
//       (a ctrl-c prints "Interrupt" and the loop goes on) or outside it
//   password-tty
//       a password read plainly from the terminal device (not as a
//       terminal back end), with the terminal's echo before and after
//   external PIDFILE TEXT...
//       reads lines; each SIGUSR1 makes another thread print the next TEXT.
//       After the line "pause" it waits, outside any request, for a SIGUSR1
//       (which prints), says "waiting", and starts the next request at the
//       next SIGUSR1. At the end of input it prints "at close" and ends.
//   handle-two
//       two threads ask the same handle for a line ("A> ", "B> ")
//   handle-close PIDFILE HISTFILE, handle-cancel PIDFILE HISTFILE
//       a thread asks the handle for a line; at SIGUSR1 the main thread
//       closes (or cancels) the handle; both report, and whether the
//       terminal's settings are as they were before the handle existed
//
// Failures end the program with status 3 after "error: " and the failure on
// standard error.
#include <System/Console/Pelorin.hpp>
#include <System/Console/Pelorin/Backend/Handle.hpp>
#include <System/Console/Pelorin/IO.hpp>

#include <Kiln/MVar.hpp>
#include <Kiln/Show.hpp>
#include <Kiln/Signal.hpp>
#include <Kiln/Thread.hpp>
#include <Kiln/Utf8.hpp>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

// std::cout by its symbol: this program does not include <iostream>.
extern std::ostream probeCout __asm__("_ZSt4cout");

namespace P = System::Console::Pelorin;
namespace H = System::Console::Pelorin::Backend::Handle;
using Kiln::Text;

namespace {

// A line on standard output, whole, from any thread.
void say(const std::string &line) {
  static std::mutex m;
  const std::lock_guard lock(m);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

Text arg(const char *s) {
  return Kiln::fromUtf8(s);
}

// Standard output made unwritable (EBADF), its descriptor kept occupied so
// that nothing opened later takes its number.
void closeStdout() {
  const int fd = ::open("/dev/null", O_RDONLY);
  ::dup2(fd, STDOUT_FILENO);
  ::close(fd);
}

// Whether std::cout has been constructed: its storage, the pointer to its
// virtual table first, is zero until then.
bool standardStreamsMade() {
  const void *vtable = nullptr;
  std::memcpy(&vtable, static_cast<const void *>(&probeCout), sizeof vtable);
  return vtable != nullptr;
}

int requests(int argc, char **argv) {
  P::Settings settings = P::defaultSettings;
  int i = 0;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--history") == 0 && i + 1 < argc)
      settings.historyFile = arg(argv[++i]);
    else if (std::strcmp(argv[i], "--no-auto") == 0)
      settings.autoAddHistory = false;
    else if (std::strcmp(argv[i], "--close-stdout") == 0)
      closeStdout();
    else
      break;
  }
  P::runInputT(settings, [&](const P::InputT::InputT &in) {
    for (; i < argc; ++i) {
      const std::string op = argv[i];
      auto next = [&] { return i + 1 < argc ? arg(argv[++i]) : Text(); };
      std::string result;
      if (op == "line") {
        result = Kiln::show(P::getInputLine(in, next()));
      } else if (op == "initial") {
        const Text prompt = next(), left = next(), right = next();
        result = Kiln::show(P::getInputLineWithInitial(in, prompt, {left, right}));
      } else if (op == "char") {
        result = Kiln::show(P::getInputChar(in, next()));
      } else if (op == "key") {
        result = P::waitForAnyKey(in, next()) ? "True" : "False";
      } else if (op == "password") {
        result = Kiln::show(P::getPassword(in, std::nullopt, next()));
      } else if (op == "masked") {
        result = Kiln::show(P::getPassword(in, U'*', next()));
      } else if (op == "history") {
        result = Kiln::show(P::historyLines(P::getHistory(in)));
      } else if (op == "streams") {
        result = standardStreamsMade() ? "made" : "not made";
      } else if (op == "print") {
        const P::ExternalPrinter print = P::getExternalPrint(in);
        const Text text = next();
        const auto done = Kiln::newEmptyMVar<Kiln::Unit>();
        Kiln::forkIO([=] {
          print(text);
          Kiln::putMVar(done, Kiln::unit);
        });
        Kiln::takeMVar(done);
        continue;
      } else {
        throw Kiln::ErrorCall("frontend_probe: unknown request " + op);
      }
      P::outputStrLn(in, "=> " + result);
    }
  });
  return 0;
}

int interrupt(const std::string &mode) {
  P::runInputT(P::defaultSettings, [&](const P::InputT::InputT &in) {
    auto readLines = [&] {
      while (const auto line = P::getInputLine(in, U"> "))
        P::outputStrLn(in, "got: " + Kiln::toUtf8(*line));
    };
    if (mode == "outside") {
      readLines();
      return;
    }
    P::withInterrupt(in, [&] {
      bool more = true;
      while (more)
        more = P::handleInterrupt(
            [&] {
              P::outputStrLn(in, "Interrupt");
              return true;
            },
            [&] {
              const auto line = P::getInputLine(in, U"> ");
              if (line)
                P::outputStrLn(in, "got: " + Kiln::toUtf8(*line));
              return line.has_value();
            });
    });
  });
  say("ended");
  return 0;
}

int passwordTty() {
  const H::Handle tty = H::openFile("/dev/tty", H::IOMode::ReadMode);
  P::runInputTBehavior(P::useFileHandle(tty), P::defaultSettings, [&](const P::InputT::InputT &in) {
    say(std::string("echo before: ") + (H::hGetEcho(tty) ? "on" : "off"));
    const auto pw = P::getPassword(in, std::nullopt, U"Password: ");
    say("=> " + Kiln::show(pw));
    say(std::string("echo after: ") + (H::hGetEcho(tty) ? "on" : "off"));
  });
  H::hClose(tty);
  return 0;
}

void writePid(const char *path) {
  std::ofstream(path) << ::getpid() << "\n";
}

// Counts SIGUSR1s; wait() returns at the first signal counted after
// mark() (the action run for each signal first does also()).
struct Usr1 {
  Kiln::MVar<Kiln::Unit> signalled = Kiln::newEmptyMVar<Kiln::Unit>();
  std::shared_ptr<std::atomic<std::size_t>> count = std::make_shared<std::atomic<std::size_t>>(0);
  Kiln::PreviousHandler previous;
  explicit Usr1(std::function<void()> also = {})
      : previous(Kiln::installHandler(SIGUSR1, [box = signalled, n = count, also] {
          if (also)
            also();
          ++*n;
          Kiln::tryPutMVar(box, Kiln::unit);
        })) {}
  ~Usr1() { Kiln::restoreHandler(previous); }
  std::size_t mark() const { return count->load(); }
  void wait(std::size_t since = 0) const {
    while (count->load() <= since)
      Kiln::takeMVar(signalled);
  }
};

int external(int argc, char **argv) {
  std::vector<Text> texts;
  for (int i = 1; i < argc; ++i)
    texts.push_back(arg(argv[i]));
  P::runInputT(P::defaultSettings, [&](const P::InputT::InputT &in) {
    const P::ExternalPrinter print = P::getExternalPrint(in);
    auto count = std::make_shared<std::atomic<std::size_t>>(0);
    const Usr1 usr1([=] {
      const std::size_t k = (*count)++;
      if (k < texts.size())
        print(texts[k]);
    });
    writePid(argv[0]);
    while (const auto line = P::getInputLine(in, U"> ")) {
      const std::size_t before = usr1.mark();
      P::outputStrLn(in, "got: " + Kiln::toUtf8(*line));
      if (*line == U"pause") {
        usr1.wait(before); // the print happens outside any request
        const std::size_t printed = usr1.mark();
        P::outputStrLn(in, "waiting");
        usr1.wait(printed);
      }
    }
    print(U"at close");
  });
  return 0;
}

bool sameSettings(const termios &a, const termios &b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::function<std::optional<Text>(const P::InputT::InputT &)> lineWith(Text prompt) {
  return [prompt](const P::InputT::InputT &in) { return P::getInputLine(in, prompt); };
}

int handleTwo() {
  const P::IO::InputState h = P::IO::initializeInput(P::defaultSettings);
  auto ask = [&](std::string name) {
    auto done = Kiln::newEmptyMVar<Kiln::Unit>();
    Kiln::forkIO([=] {
      const auto line = P::IO::queryInput(h, lineWith(Kiln::fromUtf8(name + "> ")));
      say(name + " got " + Kiln::show(line));
      Kiln::putMVar(done, Kiln::unit);
    });
    return done;
  };
  const auto a = ask("A"), b = ask("B");
  Kiln::takeMVar(a);
  Kiln::takeMVar(b);
  P::IO::closeInput(h);
  say("closed");
  return 0;
}

int handleStop(bool cancel, const char *pidFile, const char *histFile) {
  termios before{};
  ::tcgetattr(STDIN_FILENO, &before);
  const Usr1 usr1;
  writePid(pidFile);
  P::Settings settings = P::defaultSettings;
  settings.historyFile = arg(histFile);
  const P::IO::InputState h = P::IO::initializeInput(settings);
  auto done = Kiln::newEmptyMVar<Kiln::Unit>();
  Kiln::forkIO([=] {
    try {
      const auto line = P::IO::queryInput(h, lineWith(U"> "));
      say("A got " + Kiln::show(line));
    } catch (const Kiln::Exception &e) {
      say("A raised: " + e.show());
    }
    Kiln::putMVar(done, Kiln::unit);
  });
  usr1.wait();
  if (cancel) {
    P::IO::cancelInput(h);
    say("cancelled");
  } else {
    say("closing");
    P::IO::closeInput(h);
    say("closed");
  }
  termios after{};
  ::tcgetattr(STDIN_FILENO, &after);
  say(std::string("terminal restored: ") + (sameSettings(before, after) ? "yes" : "no"));
  Kiln::takeMVar(done);
  return 0;
}

int dispatch(int argc, char **argv) {
  const std::string scenario = argc > 1 ? argv[1] : "";
  if (scenario == "requests")
    return requests(argc - 2, argv + 2);
  if (scenario == "interrupt" && argc > 2)
    return interrupt(argv[2]);
  if (scenario == "password-tty")
    return passwordTty();
  if (scenario == "external" && argc > 2)
    return external(argc - 2, argv + 2);
  if (scenario == "handle-two")
    return handleTwo();
  if ((scenario == "handle-close" || scenario == "handle-cancel") && argc > 3)
    return handleStop(scenario == "handle-cancel", argv[2], argv[3]);
  std::fputs("frontend_probe: unknown scenario\n", stderr);
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  try {
    return dispatch(argc, argv);
  } catch (const Kiln::Exception &e) {
    std::fprintf(stderr, "error: %s\n", e.show().c_str());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "error: %s\n", e.what());
  }
  return 3;
}
