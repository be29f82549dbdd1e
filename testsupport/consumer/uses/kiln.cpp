// Uses kiln alone.
#include <Kiln/Show.hpp>
#include <Kiln/Utf8.hpp>

#include <cstdio>

// Decodes bytes holding a valid two-byte sequence and a stray FF, and exits 1 if the shown text
// differs.
int main() {
  const std::string shown = Kiln::show(Kiln::decodeUtf8Lossy("h\xC3\xA9llo\xFF"));
  if (shown != "\"h\\233llo\\65533\"") {
    std::fprintf(stderr, "kiln: lossy decoding gave %s\n", shown.c_str());
    return 1;
  }
  return 0;
}
