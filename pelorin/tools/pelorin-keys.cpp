// pelorin-keys: shows, one row per key, the keys pelorin decodes from the
// terminal (after the "bind" lines of ~/.pelorin). ctrl-c ends it.
//
//   $ pelorin-keys
//   Press any keys to debug Pelorin's input, or ctrl-c to exit:
//   a
//   ctrl-a
//   Left
//   >
#include <System/Console/Pelorin/Internal.hpp>

#include <Kiln/Exception.hpp>

#include <cstdio>
#include <exception>

int main() {
  try {
    System::Console::Pelorin::Internal::debugTerminalKeys();
  } catch (const Kiln::Exception &e) {
    std::fprintf(stderr, "pelorin-keys: %s\n", e.displayException().c_str());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "pelorin-keys: %s\n", e.what());
  }
  return 1;
}
