// Uses kilnpack alone.
#include <Kiln/Compact.hpp>

#include <cstdio>
#include <string>
#include <vector>

// Builds a region from three strings, reads its root back and exits 1 if the count, the last
// string or the region size is wrong.
int main() {
  namespace C = Kiln::Compact;
  const auto region = C::compact(std::vector<std::string>{"one", "two", "three"});
  const auto root = *C::getCompact(region);
  if (root.size() != 3 || root[2] != "three" || C::compactSize(region) == 0) {
    std::fprintf(stderr, "kilnpack: the region reads wrongly\n");
    return 1;
  }
  return 0;
}
