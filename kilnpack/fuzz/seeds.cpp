// Writes the seed inputs of the import fuzz target into a directory: the
// test payload's regions, in one block and in many, with and without
// sharing.
#include "FuzzInput.hpp"

#include <Kiln/Compact.hpp>
#include <Kiln/Compact/Serialized.hpp>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char **argv) {
  namespace C = Kiln::Compact;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s directory\n", argv[0]);
    return 2;
  }
  int n = 0;
  for (const std::int64_t blockSize : {31268, 1024, 256})
    for (const bool share : {false, true}) {
      const auto c = C::compactSized(blockSize, share, Fixtures::payload());
      const std::string bytes = C::Serialized::withSerializedCompact(c, [](const auto &s) {
        FuzzInput::Input in{s, {}};
        for (const auto &[address, size] : s.serializedCompactBlockList)
          in.bytes.emplace_back(static_cast<const char *>(address), size);
        return FuzzInput::format(in);
      });
      std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(n++), std::ios::binary)
          << bytes;
    }
  return 0;
}
