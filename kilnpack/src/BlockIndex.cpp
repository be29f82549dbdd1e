/*
 * Finds the region block that holds an address through one process-wide ordered map from a block's
 * start to its end, region and position, which changes lock exclusively and lookups lock shared.
 */
#include "BlockIndex.hpp"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace Kiln::Compact::detail {

namespace {

struct Entry {
  std::uintptr_t end;
  const RegionState *region;
  std::size_t index;
};

struct Index {
  std::shared_mutex mutex;
  std::map<std::uintptr_t, Entry> blocks; // by start address
};

// Never destroyed: regions may outlive static destruction (threads still
// running, statics of other libraries).
Index &theIndex() {
  static Index *const index = new Index;
  return *index;
}

} // namespace

void indexBlock(std::uintptr_t start, std::uint64_t capacity, const RegionState *region,
                std::size_t index) {
  Index &ix = theIndex();
  const std::unique_lock lock(ix.mutex);
  ix.blocks.insert_or_assign(start, Entry{start + capacity, region, index});
}

void unindexBlock(std::uintptr_t start) noexcept {
  Index &ix = theIndex();
  const std::unique_lock lock(ix.mutex);
  ix.blocks.erase(start);
}

BlockOwner blockOwner(const void *address) noexcept {
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  Index &ix = theIndex();
  const std::shared_lock lock(ix.mutex);
  // This is the first block that starts after the address, so only the one before it can hold the
  // address. With blocks of 0x1000 bytes at 0x1000 and 0x3000, 0x2000 steps back to the first and
  // fails against its end, which is exclusive.
  auto it = ix.blocks.upper_bound(a);
  if (it == ix.blocks.begin())
    return {nullptr, 0, 0};
  --it;
  if (a >= it->second.end)
    return {nullptr, 0, 0};
  return {it->second.region, it->second.index, it->first};
}

} // namespace Kiln::Compact::detail
