// The same continuation-layer code without catch and mask compiles: the
// rejections above are about the missing instances only.
#include <Control/Monad/Catch.hpp>

namespace C = Control::Monad::Catch;
using L = C::ContT<int, C::IO>;

int main() {
  C::Act<L, int> act = C::throwM(Kiln::userError("x"));
  auto run = C::evalContT(C::bind(act, [](int x) { return C::pure<L>(x + 1); }));
  (void)run;
}
