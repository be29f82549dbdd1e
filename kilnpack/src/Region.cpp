/*
 * Space for objects is cut from the front of memory blocks, and a new block is added when the
 * current one is full. Each block is entered in an index by address, so membership questions are
 * answered from the index without the region's mutex. Size, resize and block-walking functions
 * lock that mutex themselves; addBlock and allocate don't, so their caller must keep other threads
 * out. Blocks are only appended, and go when the RegionState is destroyed.
 */
#include "RegionState.hpp"

#include "BlockIndex.hpp"

#include <Kiln/Compact/Region.hpp>
#include <Kiln/Exception.hpp>

#include <algorithm>
#include <memory>
#include <utility>

namespace Kiln::Compact::detail {

std::uint64_t regularCapacity(std::uint64_t blockSize) noexcept {
  if (blockSize > maxBlockBytes)
    return 0;
  // The added 7 makes the division round up: 1001 gives 1008 / 8 * 8 = 1008.
  const std::uint64_t bytes = std::max<std::uint64_t>(blockSize, sizeof(BlockHeader));
  return (bytes + 7) / 8 * 8;
}

RegionState::~RegionState() {
  for (const Block &b : blocks) {
    unindexBlock(reinterpret_cast<std::uintptr_t>(b.memory));
    freeBlock(b);
  }
}

void RegionState::addBlock(std::uint64_t capacity, bool regular) {
  const Block b = allocateBlock(capacity);
  initBlockHeader(b);
  try {
    // Room is made before indexing so that push_back can't throw and leave an index entry for a
    // freed block. The + 1 lets growth start from an empty vector.
    if (blocks.size() == blocks.capacity())
      blocks.reserve(2 * blocks.size() + 1);
    indexBlock(reinterpret_cast<std::uintptr_t>(b.memory), b.capacity, this, blocks.size());
  } catch (...) {
    freeBlock(b);
    throw;
  }
  blocks.push_back(b);
  used += sizeof(BlockHeader);
  if (regular)
    current = blocks.size() - 1;
}

// filled must not be empty, or current would wrap around.
void RegionState::adoptBlocks(std::vector<Block> filled) {
  blocks = std::move(filled); // the destructor frees them from here on
  for (const Block &b : blocks)
    used += b.header()->used;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    indexBlock(reinterpret_cast<std::uintptr_t>(blocks[i].memory), blocks[i].capacity, this, i);
  current = blocks.size() - 1;
}

namespace {
std::byte *bump(const Block &b, std::uint64_t bytes) noexcept {
  BlockHeader *h = b.header();
  // Subtracting from the capacity avoids the overflow that h->used + bytes could have.
  if (b.capacity - h->used < bytes)
    return nullptr;
  std::byte *p = b.memory + h->used;
  h->used += bytes;
  return p;
}
} // namespace

std::byte *RegionState::allocate(std::uint64_t bytes) {
  std::byte *p = bump(blocks[current], bytes);
  if (p == nullptr) {
    const std::uint64_t regular = regularCapacity(blockSize);
    const std::uint64_t need = sizeof(BlockHeader) + bytes;
    if (regular != 0 && need <= regular) {
      addBlock(regular, true);
      // This can't fail, since need <= regular leaves room after the header.
      p = bump(blocks[current], bytes);
    } else {
      // An object larger than a block gets a block of its own; the current
      // block stays for the next objects. (A block size beyond what can be
      // allocated fails here, with that size.)
      addBlock(regular == 0 ? blockSize : need, false);
      p = bump(blocks.back(), bytes);
    }
  }
  // Object bytes only; addBlock has already counted the header.
  used += bytes;
  return p;
}

// The first block is made at once because allocate and firstBlock rely on there being one.
Region createRegion(std::uint64_t blockSize) {
  auto state = std::make_shared<RegionState>(blockSize);
  const std::uint64_t capacity = regularCapacity(blockSize);
  state->addBlock(capacity == 0 ? blockSize : capacity, true);
  return RegionAccess::make(std::move(state));
}

bool regionContains(const Region &r, const void *address) noexcept {
  return address != nullptr && blockOwner(address).region == &RegionAccess::state(r);
}

bool anyRegionContains(const void *address) noexcept {
  return address != nullptr && blockOwner(address).region != nullptr;
}

std::uint64_t regionSize(const Region &r) {
  RegionState &s = RegionAccess::state(r);
  const std::lock_guard lock(s.mutex);
  return s.used;
}

void resizeRegion(const Region &r, std::uint64_t blockSize) {
  RegionState &s = RegionAccess::state(r);
  const std::lock_guard lock(s.mutex);
  s.blockSize = blockSize;
}

BlockSpan firstBlock(const Region &r) {
  RegionState &s = RegionAccess::state(r);
  const std::lock_guard lock(s.mutex);
  const Block &b = s.blocks.front();
  return {b.memory, b.header()->used};
}

BlockSpan nextBlock(const Region &r, const void *address) {
  RegionState &s = RegionAccess::state(r);
  const BlockOwner owner = blockOwner(address);
  // Only the exact start of a block of this region continues the walk; an address inside a block
  // ends it.
  if (owner.region != &s || owner.start != reinterpret_cast<std::uintptr_t>(address))
    return {nullptr, 0};
  const std::lock_guard lock(s.mutex);
  if (owner.index + 1 >= s.blocks.size())
    return {nullptr, 0};
  const Block &b = s.blocks[owner.index + 1];
  return {b.memory, b.header()->used};
}

} // namespace Kiln::Compact::detail
