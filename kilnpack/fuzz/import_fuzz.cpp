// libFuzzer target: any bytes, read as blocks and a root, imported as a
// region of the test payload; what imports is read whole. See fuzz/run.
#include "FuzzInput.hpp"

#include <Kiln/Compact/Serialized.hpp>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const FuzzInput::Input in = FuzzInput::parse(data, size);
  const auto c = Kiln::Compact::Serialized::importCompactByteStrings(in.description, in.bytes);
  if (c) {
    const std::string text = Fixtures::describe(*getCompact(*c));
    if (text.empty())
      __builtin_trap();
  }
  return 0;
}
