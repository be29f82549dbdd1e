// The state behind a Region handle: its blocks and the bump allocator.
#pragma once

#include "Block.hpp"

#include <Kiln/Compact/Region.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Kiln::Compact::detail {

struct RegionState {
  explicit RegionState(std::uint64_t size) : blockSize(size) {}
  RegionState(const RegionState &) = delete;
  RegionState &operator=(const RegionState &) = delete;
  // Leaves the index and frees the blocks.
  ~RegionState();

  // Guards everything below. The region's lock already serializes the
  // operations of well-behaved handles; this keeps the blocks sound when
  // two locks were made for one region (mkCompact on a region in use).
  std::mutex mutex;
  std::vector<Block> blocks; // in allocation order
  std::size_t current = 0;   // the block that objects of regular size go to
  std::uint64_t blockSize;
  std::uint64_t used = 0; // bytes in use over all blocks

  // Appends a block (indexed); with regular, it becomes the current block.
  void addBlock(std::uint64_t capacity, bool regular);
  // Adopts filled blocks (the import), each with its used bytes.
  void adoptBlocks(std::vector<Block> filled);
  // bytes (a multiple of 8) of fresh space for one object.
  std::byte *allocate(std::uint64_t bytes);
};

struct RegionAccess {
  static Region make(std::shared_ptr<RegionState> s) { return Region(std::move(s)); }
  static RegionState &state(const Region &r) noexcept { return *r.state_; }
};

// The capacity of a regular block for a region's block size (whole words, a
// header at least); 0 when the size is beyond what can be allocated.
std::uint64_t regularCapacity(std::uint64_t blockSize) noexcept;

} // namespace Kiln::Compact::detail
