// The input format of the import fuzz target: the root address (8 bytes),
// then blocks, each a 4-byte length and that many bytes (words in native
// order). The description's block sizes are the lengths, so inputs reach the
// import's checks rather than the count and length comparison.
#pragma once

#include "Describe.hpp"

#include <Kiln/Compact/Serialized.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace FuzzInput {

struct Input {
  Kiln::Compact::Serialized::SerializedCompact<Fixtures::Payload> description;
  std::vector<std::string> bytes;
};

inline Input parse(const std::uint8_t *data, std::size_t size) {
  Input in{{{}, nullptr}, {}};
  std::uint64_t root = 0;
  if (size < sizeof root)
    return in;
  std::memcpy(&root, data, sizeof root);
  in.description.serializedCompactRoot = reinterpret_cast<const void *>(root);
  std::size_t at = sizeof root;
  while (size - at >= 4 && in.bytes.size() < 64) {
    std::uint32_t length = 0;
    std::memcpy(&length, data + at, 4);
    at += 4;
    const std::size_t n = std::min<std::size_t>(length, size - at);
    in.bytes.emplace_back(reinterpret_cast<const char *>(data + at), n);
    in.description.serializedCompactBlockList.emplace_back(nullptr, n);
    at += n;
  }
  return in;
}

inline std::string format(const Input &in) {
  std::string out;
  const auto root = reinterpret_cast<std::uintptr_t>(in.description.serializedCompactRoot);
  out.append(reinterpret_cast<const char *>(&root), sizeof root);
  for (const std::string &b : in.bytes) {
    const auto length = static_cast<std::uint32_t>(b.size());
    out.append(reinterpret_cast<const char *>(&length), sizeof length);
    out += b;
  }
  return out;
}

} // namespace FuzzInput
