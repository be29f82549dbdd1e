// Blocks: the memory of a region, and the header at the start of each block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kiln::Compact::detail {

// The first bytes of every block. self is the block's address when its
// pointers were last written: the import moves pointers by the distance
// between that address and the block's new one.
struct BlockHeader {
  std::uint64_t layout; // layoutVersion
  std::uint64_t self;
  std::uint64_t used; // bytes in use, this header included
  std::uint64_t reserved;
};
static_assert(sizeof(BlockHeader) == 32);

// The layout of blocks and objects: "KLNPACK" and a version number. Data of
// another layout are refused by the import; change the version whenever the
// layout of blocks, objects or type descriptions changes.
inline constexpr std::uint64_t layoutVersion = 0x014b4341504e4c4bULL;

// The largest block the layer asks the system for (room for the largest
// object a header can describe); beyond it a size is refused before anything
// is allocated.
inline constexpr std::uint64_t maxBlockBytes = std::uint64_t{1} << 37;

struct Block {
  std::byte *memory;
  std::uint64_t capacity;
  bool mapped; // from mmap (large blocks), else from operator new

  BlockHeader *header() const noexcept { return reinterpret_cast<BlockHeader *>(memory); }
};

// A block of at least capacity bytes (a multiple of 8, at least a header, at
// most maxBlockBytes; the block's capacity says how many), zeroed but for
// the first capacity bytes when the caller is about to write all of them.
// Throws IOError (ResourceExhausted) when the system has no memory for it.
enum class Contents : bool { Zero, Written };
Block allocateBlock(std::uint64_t capacity, Contents contents = Contents::Zero);
void freeBlock(const Block &b) noexcept;

// Starts a new block: header written for a block at its own address.
void initBlockHeader(const Block &b) noexcept;

} // namespace Kiln::Compact::detail
