// Uses safehold alone.
#include <Control/Monad/Catch/CallStack.hpp>

#include <cstdio>

// Builds a call stack of two frames and exits 1 unless its text starts with the newest one.
int main() {
  namespace C = Control::Monad::Catch;
  const std::string text = C::CallStack::at("outer").push("inner").prettyCallStack();
  if (text.find("inner, called at ") != 0) {
    std::fprintf(stderr, "safehold: the call stack reads %s\n", text.c_str());
    return 1;
  }
  return 0;
}
