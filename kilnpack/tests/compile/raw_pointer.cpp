/*
 * Asks compact to copy a raw pointer, here to a static int.
 */
#include <Kiln/Compact.hpp>

int main() {
  static const int target = 1;
  Kiln::Compact::compact(&target);
  return 0;
}
