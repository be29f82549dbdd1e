// The far end of the pipe test: reads a serialized payload region from
// standard input (block count, then each block's size and bytes, then the
// root address, all words in native order), imports it and prints its
// description, or "absent".
#include "Describe.hpp"

#include <Kiln/Compact/Serialized.hpp>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool readWord(std::istream &in, std::uint64_t &w) {
  return static_cast<bool>(in.read(reinterpret_cast<char *>(&w), sizeof w));
}

} // namespace

int main() {
  namespace S = Kiln::Compact::Serialized;
  std::uint64_t count = 0;
  if (!readWord(std::cin, count))
    return 2;
  S::BlockList blocks;
  std::vector<std::string> bytes;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t size = 0;
    if (!readWord(std::cin, size))
      return 2;
    std::string b(static_cast<std::size_t>(size), '\0');
    if (!std::cin.read(b.data(), static_cast<std::streamsize>(size)))
      return 2;
    blocks.emplace_back(nullptr, size);
    bytes.push_back(std::move(b));
  }
  std::uint64_t root = 0;
  if (!readWord(std::cin, root))
    return 2;
  const S::SerializedCompact<Fixtures::Payload> s{
      blocks, reinterpret_cast<const void *>(static_cast<std::uintptr_t>(root))};
  const auto c = S::importCompactByteStrings(s, bytes);
  if (!c) {
    std::cout << "absent\n";
    return 0;
  }
  std::cout << Fixtures::describe(*getCompact(*c)) << '\n';
  return 0;
}
