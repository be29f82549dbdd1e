/*
 * Asks compact to copy a vector of mutable IORef cells.
 */
#include <Kiln/Compact.hpp>
#include <Kiln/IORef.hpp>

#include <vector>

int main() {
  const auto cells = std::vector<Kiln::IORef<int>>{Kiln::newIORef(1)};
  Kiln::Compact::compact(cells);
  return 0;
}
