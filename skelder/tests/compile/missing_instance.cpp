/*
 * Calls rnf on a type for which no NFData specialisation exists.
 */
#include <Control/Skelder.hpp>

struct NoInstance {
  int x;
};

int main() {
  Control::Skelder::rnf(NoInstance{1});
  return 0;
}
