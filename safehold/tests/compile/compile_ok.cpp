// The compile-time context computes a value when nothing throws.
#include <Control/Monad/Catch.hpp>

namespace C = Control::Monad::Catch;

constexpr C::Act<C::Compile, int> check(int x) {
  if (x < 0)
    return C::throwM(C::CompileError{"bad input"});
  return C::pure<C::Compile>(x);
}

static_assert(C::Compile::run<[] { return check(3); }>() == 3);

int main() {}
