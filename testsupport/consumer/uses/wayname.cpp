// Uses wayname alone.
#include <System/Wayname/Posix.hpp>

#include <cstdio>

// Checks one normal form and one extension, where only the last suffix counts, and exits 1 if
// either differs.
int main() {
  namespace P = System::Wayname::Posix;
  if (P::normalise(U"./a//b/../c") != U"a/b/../c" || P::takeExtension(U"x/y.tar.gz") != U".gz") {
    std::fprintf(stderr, "wayname: wrong normal form or extension\n");
    return 1;
  }
  return 0;
}
