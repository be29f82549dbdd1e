// A direct-style bracket runs its steps now; a use step that gives a
// deferred action would run it only after release. It is rejected.
#include <Control/Monad/Catch.hpp>

namespace C = Control::Monad::Catch;

int main() {
  auto r = C::IO::bracket([] { return 1; }, [](int &) {},
                          [](int &x) { return C::io([x] { return x + 1; }); });
  (void)r;
}
