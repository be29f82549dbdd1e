// The index of every live region's blocks, by address: which region, if
// any, an address lies in. Readers may ask while another thread adds or
// removes blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kiln::Compact::detail {

struct RegionState;

struct BlockOwner {
  const RegionState *region; // null: no region's block
  std::size_t index;         // the block's position in its region
  std::uintptr_t start;      // the block's address
};

void indexBlock(std::uintptr_t start, std::uint64_t capacity, const RegionState *region,
                std::size_t index);
void unindexBlock(std::uintptr_t start) noexcept;
BlockOwner blockOwner(const void *address) noexcept;

} // namespace Kiln::Compact::detail
