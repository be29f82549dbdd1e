// The continuation layer has no MonadMask: mask on it does not compile.
#include <Control/Monad/Catch.hpp>

namespace C = Control::Monad::Catch;
using L = C::ContT<int, C::IO>;

int main() {
  auto act = C::mask<L>([](auto restore) { return restore(C::pure<L>(1)); });
  (void)act;
}
