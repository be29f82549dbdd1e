// A region's serialized form with copies of its blocks' bytes.
#pragma once

#include <Kiln/Compact.hpp>
#include <Kiln/Compact/Serialized.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Fixtures {

template <class T> struct Exported {
  Kiln::Compact::Serialized::SerializedCompact<T> description;
  std::vector<std::string> bytes; // one per block
};

template <class T> Exported<T> exportRegion(const Kiln::Compact::Compact<T> &c) {
  return Kiln::Compact::Serialized::withSerializedCompact(c, [](const auto &s) {
    Exported<T> e{s, {}};
    for (const auto &[address, size] : s.serializedCompactBlockList)
      e.bytes.emplace_back(static_cast<const char *>(address), static_cast<std::size_t>(size));
    return e;
  });
}

template <class T> auto importBytes(const Exported<T> &e) {
  return Kiln::Compact::Serialized::importCompactByteStrings(e.description, e.bytes);
}

// The description as it would be for these bytes: sizes follow the strings.
template <class T> void resizeBlocksToBytes(Exported<T> &e) {
  auto &blocks = e.description.serializedCompactBlockList;
  blocks.resize(e.bytes.size());
  for (std::size_t i = 0; i < e.bytes.size(); ++i)
    blocks[i].second = e.bytes[i].size();
}

inline std::uint64_t wordAt(const std::string &bytes, std::size_t offset) {
  std::uint64_t w;
  std::memcpy(&w, bytes.data() + offset, sizeof w);
  return w;
}
inline void setWordAt(std::string &bytes, std::size_t offset, std::uint64_t w) {
  std::memcpy(bytes.data() + offset, &w, sizeof w);
}

} // namespace Fixtures
