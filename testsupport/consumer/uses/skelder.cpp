// Uses skelder alone.
#include <Control/Skelder.hpp>

#include <cstdio>
#include <vector>

// Forces a vector of two lazy values with rnf and exits 1 unless the thunks ran twice in total.
int main() {
  int runs = 0;
  const std::vector<Kiln::Lazy<int>> values{Kiln::Lazy<int>([&] { return ++runs; }),
                                            Kiln::Lazy<int>([&] { return ++runs; })};
  Control::Skelder::rnf(values);
  // An evaluation that stopped at the vector itself would leave its elements unforced and the
  // count at 0.
  if (runs != 2) {
    std::fprintf(stderr, "skelder: %d of 2 thunks ran\n", runs);
    return 1;
  }
  return 0;
}
