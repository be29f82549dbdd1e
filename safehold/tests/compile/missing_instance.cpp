// Optional values have MonadThrow only; a bracket over them is rejected when
// it is compiled, not when it runs.
#include <Control/Monad/Catch.hpp>

namespace C = Control::Monad::Catch;

int main() {
  auto act = C::bracket(
      C::pure<C::Maybe>(1), [](int) { return C::pure<C::Maybe>(C::Unit{}); },
      [](int x) { return C::pure<C::Maybe>(x); });
  (void)act;
}
