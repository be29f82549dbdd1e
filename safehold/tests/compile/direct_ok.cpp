// Direct-style forms whose steps run their actions compile.
#include <Control/Monad/Catch.hpp>

namespace C = Control::Monad::Catch;

int main() {
  int r = C::IO::bracket([] { return 1; }, [](int &) {},
                         [](int &x) { return C::io([x] { return x + 1; }).run(); });
  (void)r;
}
