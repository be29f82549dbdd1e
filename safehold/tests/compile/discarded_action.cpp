// An action made and dropped never runs: dropping one is diagnosed.
#include <Control/Monad/Catch.hpp>

#pragma GCC diagnostic error "-Wunused-result"

namespace C = Control::Monad::Catch;

int main() {
  C::bracket(
      C::pure<C::IO>(1), [](int) { return C::pure<C::IO>(C::Unit{}); },
      [](int x) { return C::pure<C::IO>(x); });
}
