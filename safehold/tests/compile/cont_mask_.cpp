// mask_ on a context without MonadMask names that interface.
#include <Control/Monad/Catch.hpp>

namespace C = Control::Monad::Catch;
using L = C::ContT<int, C::IO>;

int main() {
  auto act = C::mask_(C::pure<L>(1));
  (void)act;
}
