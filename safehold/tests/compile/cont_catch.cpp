// The continuation layer has no MonadCatch: catch on it does not compile.
#include <Control/Monad/Catch.hpp>

namespace C = Control::Monad::Catch;
using L = C::ContT<int, C::IO>;

int main() {
  auto act =
      C::catch_<Kiln::IOError>(C::pure<L>(1), [](const Kiln::IOError &) { return C::pure<L>(0); });
  (void)act;
}
