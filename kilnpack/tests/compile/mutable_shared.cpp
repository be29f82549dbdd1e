/*
 * Asks compact to copy a shared_ptr to non-const int, inside an optional.
 */
#include <Kiln/Compact.hpp>

#include <memory>
#include <optional>

int main() {
  Kiln::Compact::compact(std::optional<std::shared_ptr<int>>(std::make_shared<int>(1)));
  return 0;
}
