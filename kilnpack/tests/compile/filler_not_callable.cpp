#include <Kiln/Compact/Serialized.hpp>

#include <cstdint>

int main() {
  // Takes the block as a char pointer, which a void * does not convert to.
  const auto filler = [](char *, std::uint64_t) {};
  const Kiln::Compact::Serialized::SerializedCompact<int> s{{}, nullptr};
  Kiln::Compact::Serialized::importCompact(s, filler);
  return 0;
}
