/*
 * Asks compact to copy a record with a std::function field.
 */
#include <Kiln/Compact.hpp>

#include <functional>

struct Handler {
  int id;
  std::function<void()> run;
};
KILN_COMPACT_RECORD(Handler, id, run);

int main() {
  Kiln::Compact::compact(Handler{1, [] {}});
  return 0;
}
