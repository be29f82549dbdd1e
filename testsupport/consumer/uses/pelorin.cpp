// Uses pelorin alone.
#include <System/Console/Pelorin/Key.hpp>
#include <System/Console/Pelorin/LineState.hpp>

#include <cstdio>

// Edits a line through nested state calls, then parses a key name, exiting 1 at the first failure.
int main() {
  namespace L = System::Console::Pelorin::LineState;
  // Read from the inside out: the cursor stands after "helo", steps left to before the 'o', and
  // the 'l' goes in there.
  const L::InsertMode s = L::insertChar(U'l', L::goLeft(L::insertString(U"helo", L::emptyIM)));
  if (L::toResult(s) != U"hello") {
    std::fprintf(stderr, "pelorin: the edited line is wrong\n");
    return 1;
  }
  if (!System::Console::Pelorin::Key::parseKey(U"ctrl-x")) {
    std::fprintf(stderr, "pelorin: ctrl-x does not parse\n");
    return 1;
  }
  return 0;
}
