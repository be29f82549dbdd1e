// Uses kiln, safehold and wayname through their installed headers and
// libraries, with values whose layout must agree between this program's
// compiler and the libraries' compiler: call-site records built here and read
// by the library, errors built by the library and read here.
#include <Control/Monad/Catch.hpp>
#include <Kiln/Encoding.hpp>
#include <Kiln/Exception.hpp>
#include <Kiln/MVar.hpp>
#include <Kiln/Show.hpp>
#include <Kiln/System.hpp>
#include <Kiln/Thread.hpp>
#include <System/OsPath/Posix.hpp>
#include <System/Wayname/Posix.hpp>

#include <cstdio>
#include <string>

namespace {

// Runs three groups of checks in turn, each comparing library results with expected values written
// here. A failed check prints its message, adds to the shared counter failures and lets the run go
// on, so one run can report several mismatches. At the end main turns the counter into the exit
// status.
int failures = 0;

void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

void callStacks() {
  namespace C = Control::Monad::Catch;
  const C::CallStack cs = C::CallStack::at("outer").push("middle").push("inner");
  const std::vector<C::Frame> frames = cs.frames();
  check(cs.size() == 3, "the call stack has three frames");
  check(frames.size() == 3, "frames() gives three frames");
  // check() returns after a failure, so this guard keeps the indexing in bounds when the size is
  // wrong.
  if (frames.size() == 3) {
    check(std::string(frames[0].name) == "inner", "the newest frame comes first");
    check(std::string(frames[2].name) == "outer", "the oldest frame comes last");
    // Searches for the name instead of comparing it, since file_name() may include the directory
    // given to the compiler.
    check(std::string(frames[1].location.file_name()).find("main.cpp") != std::string::npos,
          "a frame carries its file");
    check(frames[1].location.line() > 0, "a frame carries its line");
  }
  const std::string text = cs.prettyCallStack();
  check(text.find("inner, called at ") == 0, "prettyCallStack starts with the newest frame");
  check(text.find("main.cpp:") != std::string::npos, "prettyCallStack names the file");

  int released = 0;
  // The use step turns 20 into 21, and the release step must raise released to exactly 1.
  const int n =
      C::IO::bracket([] { return 20; }, [&](int &) { ++released; }, [](int &x) { return x + 1; });
  check(n == 21 && released == 1, "IO::bracket runs use and release");
}

void runtime() {
  const Kiln::Text line = Kiln::decodeLossy(Kiln::utf8Encoding, "h\xC3\xA9llo\xFF");
  // C3 A9 decodes to U+00E9, shown as \233; the stray FF becomes U+FFFD, shown as \65533.
  check(Kiln::show(line) == "\"h\\233llo\\65533\"", "lossy UTF-8 decoding");
  try {
    Kiln::readFileBytes("/nothing-here/at-all");
    // Reached only if the read returns without throwing.
    check(false, "reading a missing file fails");
  } catch (const Kiln::IOError &e) {
    check(e.filename && *e.filename == "/nothing-here/at-all", "the error names the file");
    check(e.kind == Kiln::IOErrorType::NoSuchThing, "the error says the file does not exist");
  }
  auto box = Kiln::newEmptyMVar<int>();
  // box is captured by value, so the thread does not refer to a local variable of this function.
  Kiln::forkIO([box] { Kiln::putMVar(box, 42); });
  check(Kiln::takeMVar(box) == 42, "a thread hands a value over");
}

void paths() {
  namespace P = System::Wayname::Posix;
  using System::OsPath::Posix::operator""_pstr;
  check(P::combine(U"/home/me", U".prefs") == U"/home/me/.prefs", "combine");
  // The leading "./" and the doubled slash go, but ".." stays: if b is a symbolic link, b/.. need
  // not be a.
  check(P::normalise(U"./a//b/../c") == U"a/b/../c", "normalise");
  check(P::makeRelative(U"/home", U"/home/me/x") == U"me/x", "makeRelative");
  const auto lib = U"/usr/lib"_pstr / System::OsPath::PosixString("libx.so");
  check(lib.bytes() == "/usr/lib/libx.so", "a path literal combined with a platform path");
}

} // namespace

int main() {
  callStacks();
  runtime();
  paths();
  if (failures == 0)
    std::printf("consumer: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
