// A program that writes to std::cout, for the tests that a request shows
// the program's earlier output first.
//
//   pelorin_cout_writer TEXT
//
// Unsynchronises the C++ streams from C stdio (so std::cout keeps a buffer
// of its own), writes TEXT to std::cout without flushing it, reads a line
// after the prompt "> " and prints "=> " and the line's text form.
#include <System/Console/Pelorin.hpp>

#include <Kiln/Show.hpp>

#include <iostream>

namespace P = System::Console::Pelorin;

int main(int argc, char **argv) {
  if (argc != 2)
    return 2;
  std::ios_base::sync_with_stdio(false);
  std::cout << argv[1];
  P::runInputT(P::defaultSettings, [](const P::InputT::InputT &in) {
    P::outputStrLn(in, "=> " + Kiln::show(P::getInputLine(in, U"> ")));
  });
  return 0;
}
