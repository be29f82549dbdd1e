// The other direct-style forms reject deferred actions too: here a catch
// handler that gives one.
#include <Control/Monad/Catch.hpp>

namespace C = Control::Monad::Catch;

int main() {
  auto r = C::IO::catch_<Kiln::IOError>([] { return C::pure<C::IO>(1); },
                                        [](const Kiln::IOError &) { return C::pure<C::IO>(0); });
  (void)r;
}
