// A program that the end-to-end tests of the terminal back end run at a
// pseudo-terminal (or without one). Each scenario prints what it finds as
// plain lines; the tests read them back.
//
//   backend_probe handles    which terminal handles open; closing them leaves
//                            standard input readable and no descriptor open
#include <System/Console/Pelorin/Backend/Handle.hpp>
#include <System/Console/Pelorin/Backend/Posix.hpp>

#include <Kiln/Utf8.hpp>

#include <cstdio>
#include <dirent.h>
#include <exception>
#include <string>
#include <string_view>

namespace H = System::Console::Pelorin::Backend::Handle;
namespace P = System::Console::Pelorin::Backend::Posix;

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

} // namespace

int main(int argc, char **argv) {
  const std::string_view scenario = argc > 1 ? argv[1] : "";
  try {
    if (scenario == "handles")
      return handles();
  } catch (const std::exception &e) {
    say(std::string("exception: ") + e.what());
    return 2;
  }
  say("unknown scenario");
  return 64;
}
