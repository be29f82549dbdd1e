// pelorin-demo: a line reader with history and file-name completion.
//
//   pelorin-demo [--history FILE]
//       At a terminal: edits lines after the prompt "pelorin> " (emacs keys,
//       or vi keys with "editMode: Vi" in ~/.pelorin), Tab completes file
//       names, Up, Down and ctrl-r reach the history, ctrl-c interrupts,
//       ctrl-d on an empty line ends. Each line is shown back in its text
//       form; ":help" lists the few commands (a password, a character, a
//       key, a print from another thread). With --history the history is
//       read from FILE at the start and written back at the end.
//       Without a terminal (a pipe or a file on standard input) each line
//       read is printed in its text form: echo héllo | pelorin-demo
//
//   pelorin-demo --bench [--history FILE]
//       What line-editor benchmarks measure: the prompt "> ", each line
//       printed as "LINE:" and the line's bytes in the file-system encoding
//       (a file name that is not valid UTF-8 comes back as it is) on
//       standard output, the history (of any length) in FILE, or else in
//       the file named by BENCH_HISTFILE, read at the start and written when
//       input ends; the preferences from ~/.pelorin as an ordinary run reads
//       them (editMode: Vi benchmarks vi typing), but with no limit on the
//       history; exit status 0 at the end of input.
#include <System/Console/Pelorin.hpp>

#include <Kiln/Encoding.hpp>
#include <Kiln/Show.hpp>
#include <Kiln/System.hpp>
#include <Kiln/Thread.hpp>
#include <Kiln/Utf8.hpp>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace P = System::Console::Pelorin;

namespace {

struct Options {
  bool bench = false;
  std::optional<std::string> history;
};

int usage() {
  std::fputs("usage: pelorin-demo [--bench] [--history FILE]\n", stderr);
  return 2;
}

// The preferences file "~/.pelorin" as runInputT reads it: the defaults
// when there is no home directory or the file cannot be read.
P::Prefs::Prefs homePrefs() {
  try {
    const std::string home = Kiln::getHomeDirectory();
    return P::readPrefs(std::string_view(home + "/.pelorin"));
  } catch (const Kiln::IOError &) {
    return P::defaultPrefs;
  }
}

// A line as bytes: the file-system encoding gives a file name's own bytes
// back; a character it cannot encode goes out as UTF-8.
std::string fileSystemBytes(const Kiln::Text &line) {
  try {
    return Kiln::encodeFS(line);
  } catch (const Kiln::IOError &) { // EncodeError
    return Kiln::toUtf8(line);
  }
}

void bench(const Options &o) {
  P::Settings settings = P::defaultSettings;
  std::optional<std::string> file = o.history ? o.history : Kiln::lookupEnv("BENCH_HISTFILE");
  if (file)
    settings.historyFile = Kiln::fromUtf8(*file);
  P::Prefs::Prefs prefs = homePrefs();
  prefs.maxHistorySize = std::nullopt;
  P::runInputTWithPrefs(prefs, settings, [](const P::InputT::InputT &in) {
    while (const std::optional<Kiln::Text> line = P::getInputLine(in, U"> ")) {
      // Written in three pieces, so that a long line's bytes are not
      // copied once more behind "LINE:".
      const std::string bytes = fileSystemBytes(*line);
      std::fputs("LINE:", stdout);
      std::fwrite(bytes.data(), 1, bytes.size(), stdout);
      std::fputc('\n', stdout);
    }
  });
  std::fflush(stdout);
}

const char *const help = R"(Commands:
  :password   read a password (shown as *)
  :char       read one character
  :key        wait for any key
  :later      print a line from another thread two seconds from now
  :history    show the history, oldest first
  :quit       end (as ctrl-d does)
Anything else is shown back in its text form.)";

// Carries out a command; false for :quit.
bool command(const P::InputT::InputT &in, const Kiln::Text &line) {
  if (line == U":quit")
    return false;
  if (line == U":help") {
    P::outputStrLn(in, help);
  } else if (line == U":password") {
    const auto pw = P::getPassword(in, U'*', U"Password: ");
    P::outputStrLn(in, pw ? "(" + std::to_string(pw->size()) + " characters)"
                          : std::string("(end of input)"));
  } else if (line == U":char") {
    const auto c = P::getInputChar(in, U"Character: ");
    P::outputStrLn(in, "got " + Kiln::show(c));
  } else if (line == U":key") {
    const bool any = P::waitForAnyKey(in, U"Press any key: ");
    P::outputStrLn(in, any ? "a key" : "end of input");
  } else if (line == U":later") {
    const P::ExternalPrinter print = P::getExternalPrint(in);
    Kiln::forkIO([print] {
      Kiln::threadDelay(2'000'000);
      print(U"(printed by another thread)\n");
    });
  } else if (line == U":history") {
    const auto lines = P::historyLines(P::getHistory(in));
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      P::outputStrLn(in, Kiln::show(*it));
  } else {
    P::outputStrLn(in, Kiln::show(line));
  }
  return true;
}

void interactive(const Options &o) {
  P::Settings settings = P::defaultSettings;
  if (o.history)
    settings.historyFile = Kiln::fromUtf8(*o.history);
  P::runInputT(settings, [](const P::InputT::InputT &in) {
    const bool terminal = P::haveTerminalUI(in);
    if (terminal)
      P::outputStrLn(in, "pelorin demo: Tab completes file names, Up/Down and ctrl-r search the\n"
                         "history, ctrl-d ends; :help lists commands.");
    const Kiln::Text prompt = terminal ? U"pelorin> " : U"";
    P::withInterrupt(in, [&] {
      bool more = true;
      while (more) {
        more = P::handleInterrupt(
            [&] {
              P::outputStrLn(in, "Interrupted.");
              return true;
            },
            [&] {
              const std::optional<Kiln::Text> line = P::getInputLine(in, prompt);
              return line && command(in, *line);
            });
      }
    });
  });
}

} // namespace

int main(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--bench") == 0)
      o.bench = true;
    else if (std::strcmp(argv[i], "--history") == 0 && i + 1 < argc)
      o.history = argv[++i];
    else
      return usage();
  }
  try {
    if (o.bench)
      bench(o);
    else
      interactive(o);
  } catch (const Kiln::Exception &e) {
    std::fprintf(stderr, "pelorin-demo: %s\n", e.displayException().c_str());
    return 1;
  }
  return 0;
}
