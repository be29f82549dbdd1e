// A throwM in the compile-time context stops the build; the diagnostic
// spells the exception's text form.
#include <Control/Monad/Catch.hpp>

namespace C = Control::Monad::Catch;

constexpr C::Act<C::Compile, int> check(int x) {
  if (x < 0)
    return C::throwM(C::CompileError{"bad input"});
  return C::pure<C::Compile>(x);
}

constexpr int value = C::Compile::run<[] { return check(-1); }>();

int main() {}
