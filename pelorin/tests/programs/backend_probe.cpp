// A program that the end-to-end tests of the terminal back end run at a
// pseudo-terminal (or without one). Each scenario prints what it finds as
// plain lines; the tests read them back.
//
//   handles          which terminal handles open; closing them leaves standard
//                    input readable and no descriptor open
//   events           prints each event of one request until a key "q"
//   interrupt        three requests inside the interrupt wrapper; prints
//                    "Interrupt" for each interrupt key
//   file-interrupt   a line read by the file back end inside the wrapper
//   close-prints     an external print queued, then the back end closed
//   restore          requests that throw, or end by an interrupt, leave the
//                    terminal's settings and the signal handlers as they were
//   sigint-default   reads keys with the interrupt signal at its default
//   hangup           reads keys until the terminal hangs up; exit status 3
//                    when that ends the request with an ErrorEvent
//   between-requests a request, a pause outside any request (until a line is
//                    typed), another request
//   busy-between-waits  one request: a key, then a pause inside the request
//                    until three more keys sit in the terminal (at most 10
//                    s), then the next event
//   choice C [pipe-stdin] [echo-off]
//                    the back end the choice C (default or terminal) gives,
//                    after putting a pipe on standard input or switching the
//                    terminal's echo off; for a terminal back end, a request
//                    that clears the screen between the markers "<<" and ">>"
//   keypad-throw     a request of the back end of the default choice that
//                    throws, between the markers "<<" and ">>"
#include <System/Console/Pelorin/Backend.hpp>
#include <System/Console/Pelorin/Backend/DumbTerm.hpp>
#include <System/Console/Pelorin/Backend/Handle.hpp>
#include <System/Console/Pelorin/Backend/Posix.hpp>

#include <Kiln/Utf8.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace H = System::Console::Pelorin::Backend::Handle;
namespace P = System::Console::Pelorin::Backend::Posix;
namespace D = System::Console::Pelorin::Backend::DumbTerm;
namespace T = System::Console::Pelorin::Term;
namespace M = System::Console::Pelorin::Monads;
namespace Pr = System::Console::Pelorin::Prefs;

namespace {

void say(const std::string &line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

int openDescriptors() {
  int n = 0;
  if (DIR *d = ::opendir("/proc/self/fd")) {
    while (::readdir(d))
      ++n;
    ::closedir(d);
  }
  return n;
}

int handles() {
  const int before = openDescriptors();
  std::optional<P::Handles> fromStdin = P::stdinTTYHandles();
  say(std::string("stdinTTYHandles: ") + (fromStdin ? "yes" : "no"));
  std::optional<P::Handles> direct = P::ttyHandles();
  say(std::string("ttyHandles: ") + (direct ? "yes" : "no"));
  if (fromStdin) {
    H::hPutStr(P::ehOut(*fromStdin), U"drawn on the device\n");
    H::hFlush(P::ehOut(*fromStdin));
    fromStdin->closeHandles();
  }
  if (direct)
    direct->closeHandles();
  say("descriptors left open: " + std::to_string(openDescriptors() - before));
  say("ready for a line");
  say("stdin reads: " + Kiln::toUtf8(H::hGetLine(H::stdinHandle())));
  return 0;
}

T::RunTerm dumbBackEnd() {
  std::optional<P::Handles> h = P::stdinTTYHandles();
  if (!h)
    throw std::runtime_error("no terminal");
  return *D::runDumbTerm(*h);
}

// body(getEvent) in one request of the back end.
template <class F> void request(const T::RunTerm &rt, F body) {
  M::runReaderT_(Pr::defaultPrefs, M::Ctx{},
                 [&](M::Ctx c) { T::withGetEvent(std::get<T::TermOps>(rt.termOps), c, body); });
}

// body(term, n) in the drawing context of one request.
template <class F> void drawInRequest(const T::RunTerm &rt, F body) {
  const T::TermOps &ops = std::get<T::TermOps>(rt.termOps);
  M::runReaderT_(Pr::defaultPrefs, M::Ctx{}, [&](M::Ctx c) {
    M::runReaderT_(ops.getLayout(), c, [&](M::Ctx c2) {
      T::withGetEvent(ops, c2, [&](const T::GetEvent &) {
        ops.evalTerm.eval(c2, [&](M::Ctx n) { body(*ops.evalTerm.term, n); });
      });
    });
  });
}

bool hasKey(const T::Event &e, char32_t c) {
  if (const auto *k = std::get_if<T::KeyInput>(&e))
    for (const auto &key : k->keys.toVector())
      if (key == System::Console::Pelorin::Key::simpleChar(c))
        return true;
  return false;
}

int events() {
  const T::RunTerm rt = dumbBackEnd();
  request(rt, [&](const T::GetEvent &getEvent) {
    say("reading keys");
    for (;;) {
      const T::Event e = getEvent();
      say("event: " + Kiln::show(e));
      if (hasKey(e, U'q'))
        break;
    }
  });
  rt.closeTerm();
  say("done");
  return 0;
}

int interrupt() {
  const T::RunTerm rt = dumbBackEnd();
  for (int i = 0; i < 3; ++i) {
    try {
      T::runWrapped(rt.wrapInterrupt, [&] {
        request(rt, [&](const T::GetEvent &getEvent) {
          say("waiting");
          say("event: " + Kiln::show(getEvent()));
        });
      });
    } catch (const T::Interrupt &) {
      say("Interrupt");
    }
  }
  rt.closeTerm();
  return 0;
}

int fileInterrupt() {
  const T::RunTerm rt = P::fileRunTerm(H::stdinHandle());
  const auto &ops = std::get<T::FileOps>(rt.termOps);
  try {
    T::runWrapped(rt.wrapInterrupt, [&] {
      T::runWrapped(ops.wrapFileInput, [&] {
        say("reading a line");
        say("line: " + Kiln::toUtf8(ops.getLocaleLine().value_or(U"<end>")));
      });
    });
  } catch (const T::Interrupt &) {
    say("Interrupt");
  }
  rt.closeTerm();
  return 0;
}

int closePrints() {
  const T::RunTerm rt = dumbBackEnd();
  std::get<T::TermOps>(rt.termOps).externalPrint(U"printed at close");
  std::get<T::TermOps>(rt.termOps).saveUnusedKeys({});
  rt.closeTerm();
  say("closed");
  return 0;
}

// The terminal's settings, the signal handlers and the handles' modes.
std::string settings() {
  std::string s;
  termios t{};
  ::tcgetattr(0, &t);
  s += "lflag " + std::to_string(t.c_lflag) + " iflag " + std::to_string(t.c_iflag) + " oflag " +
       std::to_string(t.c_oflag) + " cc";
  for (cc_t c : t.c_cc)
    s += " " + std::to_string(c);
  for (int sig : {SIGINT, SIGWINCH}) {
    struct sigaction a {};
    ::sigaction(sig, nullptr, &a);
    s += " sig" + std::to_string(sig) + " " +
         std::to_string(reinterpret_cast<std::uintptr_t>(a.sa_handler)) + "/" +
         std::to_string(a.sa_flags & ~0x04000000);
  }
  const H::Handle in = H::stdinHandle();
  s += " buffering " + std::to_string(int(H::hGetBuffering(in))) + " echo " +
       std::to_string(H::hGetEcho(in));
  const auto enc = H::hGetEncoding(in);
  s += " encoding " + (enc ? enc->textEncodingName : std::string("binary"));
  return s;
}

int restore() {
  H::hSetBinaryMode(H::stdinHandle(), true); // the caller's own choice, to be kept
  const T::RunTerm rt = dumbBackEnd();
  const std::string before = settings();
  try {
    request(rt, [&](const T::GetEvent &) {
      say("in a request that throws");
      throw std::runtime_error("thrown");
    });
  } catch (const std::runtime_error &) {
  }
  say(settings() == before ? "same after a throw" : "changed: " + before + " | " + settings());
  try {
    T::runWrapped(rt.wrapInterrupt, [&] {
      request(rt, [&](const T::GetEvent &getEvent) {
        say("in a request for an interrupt");
        getEvent();
      });
    });
  } catch (const T::Interrupt &) {
  }
  say(settings() == before ? "same after an interrupt" : "changed: " + before + " | " + settings());
  rt.closeTerm();
  return 0;
}

int sigintDefault() {
  const T::RunTerm rt = dumbBackEnd();
  request(rt, [&](const T::GetEvent &getEvent) {
    say("reading keys");
    for (;;)
      say("event: " + Kiln::show(getEvent()));
  });
  return 0;
}

int hangup() {
  std::signal(SIGHUP, SIG_IGN);
  const T::RunTerm rt = dumbBackEnd();
  int status = 4;
  try {
    request(rt, [&](const T::GetEvent &getEvent) {
      say("reading keys");
      if (std::holds_alternative<T::ErrorEvent>(getEvent()))
        status = 3;
    });
  } catch (const Kiln::IOError &) {
    // Putting the settings of a hung-up terminal back fails too.
  }
  return status;
}

int betweenRequests() {
  const T::RunTerm rt = dumbBackEnd();
  request(rt, [&](const T::GetEvent &getEvent) {
    say("request 1");
    say("event: " + Kiln::show(getEvent()));
  });
  say("between requests");
  char buf[64];
  (void)!::read(0, buf, sizeof buf); // a line typed in the terminal's own mode
  request(rt, [&](const T::GetEvent &getEvent) {
    say("request 2");
    say("event: " + Kiln::show(getEvent()));
  });
  rt.closeTerm();
  return 0;
}

int busyBetweenWaits() {
  const T::RunTerm rt = dumbBackEnd();
  request(rt, [&](const T::GetEvent &getEvent) {
    say("reading keys");
    say("event: " + Kiln::show(getEvent()));
    say("busy");
    // Keys typed now stay in the terminal unless something reads them
    // while the request does not wait.
    int pending = 0;
    for (int i = 0; i < 2000 && pending < 3; ++i) {
      if (::ioctl(0, FIONREAD, &pending) != 0)
        pending = -1;
      else if (pending < 3)
        ::usleep(5000);
    }
    say("left in the terminal: " + std::to_string(pending));
    say("event: " + Kiln::show(getEvent()));
  });
  rt.closeTerm();
  return 0;
}

int choice(const std::vector<std::string_view> &args) {
  auto has = [&](std::string_view a) {
    return std::find(args.begin(), args.end(), a) != args.end();
  };
  if (has("pipe-stdin")) {
    int fds[2];
    if (::pipe(fds) != 0)
      return 5;
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    (void)!::write(fds[1], "piped line\n", 11);
    ::close(fds[1]);
  }
  if (has("echo-off")) {
    termios t{};
    ::tcgetattr(0, &t);
    t.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(0, TCSANOW, &t);
  }
  const T::RunTerm rt = has("terminal") ? System::Console::Pelorin::Backend::terminalRunTerm()
                                        : System::Console::Pelorin::Backend::defaultRunTerm();
  if (!T::isTerminalStyle(rt)) {
    say("style: file");
    rt.closeTerm();
    return 0;
  }
  say("style: terminal");
  say("<<");
  drawInRequest(rt, [](const T::Term &t, M::Ctx n) { t.clearLayout(n); });
  say(">>");
  rt.closeTerm();
  return 0;
}

int keypadThrow() {
  const T::RunTerm rt = System::Console::Pelorin::Backend::defaultRunTerm();
  say("<<");
  try {
    request(rt, [](const T::GetEvent &) {
      say("in the request");
      throw std::runtime_error("thrown");
    });
  } catch (const std::runtime_error &) {
  }
  say(">>");
  rt.closeTerm();
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  const std::string_view scenario = argc > 1 ? argv[1] : "";
  if (scenario == "choice")
    return choice(std::vector<std::string_view>(argv + 1, argv + argc));
  const std::pair<std::string_view, int (*)()> scenarios[] = {
      {"handles", handles},
      {"events", events},
      {"interrupt", interrupt},
      {"file-interrupt", fileInterrupt},
      {"close-prints", closePrints},
      {"restore", restore},
      {"sigint-default", sigintDefault},
      {"hangup", hangup},
      {"between-requests", betweenRequests},
      {"busy-between-waits", busyBetweenWaits},
      {"keypad-throw", keypadThrow},
  };
  for (const auto &[name, run] : scenarios) {
    if (name != scenario)
      continue;
    try {
      return run();
    } catch (const std::exception &e) {
      say(std::string("exception: ") + e.what());
      return 2;
    }
  }
  say("unknown scenario");
  return 64;
}
