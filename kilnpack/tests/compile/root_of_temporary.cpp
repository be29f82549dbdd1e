#include <Kiln/Compact.hpp>

int main() {
  // The root would outlive the only handle of its region.
  const auto root = Kiln::Compact::getCompact(Kiln::Compact::compact(1));
  return *root;
}
