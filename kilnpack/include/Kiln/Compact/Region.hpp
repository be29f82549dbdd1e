// Regions: the storage under compact handles, and what the region forms of
// types (Pack.hpp) and the views (View.hpp) need to know of it.
//
// A region is a chain of blocks. Copying a value into it appends objects to
// the current block (bump allocation) and starts a new block when one does
// not fit; an object larger than the block size gets a block of its own.
// Blocks never move and nothing in a region is ever changed after it was
// written, so the copies are read without a lock. A Region is a shared
// handle: the blocks live as long as any handle (or anything holding one,
// such as a Compact) refers to them.
//
// Every object starts on an 8-byte boundary with an ObjectHeader: the
// fingerprint of its type, then the number of pointer words and of plain
// words that follow. Pointer words hold the address of another object of
// the same region, or 0. That layout lets the import find and move every
// pointer, and check each against the type that reads it.
#pragma once

#include "kilnpack_export.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Kiln::Compact {

namespace detail {
struct RegionState;
struct RegionAccess;
} // namespace detail

// The default block size of compact and compactWithSharing, in bytes.
inline constexpr std::uint64_t defaultBlockSize = 31268;

// A handle to a region (copies share it).
class KILNPACK_EXPORT Region {
public:
  friend bool operator==(const Region &a, const Region &b) noexcept { return a.state_ == b.state_; }

private:
  friend struct detail::RegionAccess;
  explicit Region(std::shared_ptr<detail::RegionState> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::RegionState> state_;
};

namespace detail {

struct ObjectHeader {
  std::uint64_t type; // fingerprint of the object's type
  std::uint32_t ptrWords;
  std::uint32_t rawWords;
};
static_assert(sizeof(ObjectHeader) == 16);

inline const std::uint64_t *pointerArea(const ObjectHeader *h) noexcept {
  return reinterpret_cast<const std::uint64_t *>(h + 1);
}
inline const std::byte *rawArea(const ObjectHeader *h) noexcept {
  return reinterpret_cast<const std::byte *>(pointerArea(h) + h->ptrWords);
}
inline const ObjectHeader *objectAt(std::uint64_t address) noexcept {
  return reinterpret_cast<const ObjectHeader *>(static_cast<std::uintptr_t>(address));
}

inline std::uint64_t addressOf(const ObjectHeader *h) noexcept {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(h));
}

constexpr std::uint64_t wordsFor(std::uint64_t bytes) noexcept {
  return bytes / 8 + (bytes % 8 != 0);
}

// What kind of object a type is stored as:
//   Box       one element (the root of a copy, the target of a shared_ptr,
//             an engaged optional, an evaluated Lazy)
//   Array     a count (first plain word) and that many elements; the
//             elements' pointer words first, then their plain data, each
//             element's plain data rawStride bytes apart
//   ListCell  one list cell: the link to the next cell (pointer word 0, 0 at
//             the end) and one element
//   Text      a length (first plain word) and that many UTF-32 code units
//   Bytes     a length (first plain word) and that many bytes
enum class ObjectKind : std::uint8_t { Box, Array, ListCell, Text, Bytes };

struct ObjectType;
class Copier;

// A pointer word of an element: the type of the object it points to,
// whether it may be 0, and whether the object may be shared (reached from
// other pointer words too): true for what copying with sharing shares
// (shared_ptr and Lazy targets, list cells), false for parts that a copy
// always makes afresh (texts, arrays, optional values).
struct SlotType {
  const ObjectType &(*target)();
  bool nullable;
  bool shared;
};

// Copies the value at source into the copier's region as an object of this
// type; key is the identity that copying with sharing records (or null).
using CopyFunction = const ObjectHeader *(*)(const void *source, Copier &copier, const void *key);

// Everything the copy and the import need to know of one object type. Made
// once per type (Pack.hpp); types are told apart by their fingerprints, which
// follow from their names and layouts.
struct ObjectType {
  ObjectKind kind;
  std::uint64_t fingerprint;
  std::uint32_t ptrWords;      // pointer words of one element (a list cell's link included)
  std::uint32_t rawBytes;      // plain bytes of one element
  std::uint32_t rawStride;     // distance between the plain data of array elements
  std::vector<SlotType> slots; // one per pointer word of an element
  std::string name;
  CopyFunction copy;
};

// The fingerprint of a type description (64-bit FNV-1a).
constexpr std::uint64_t fingerprintOf(std::string_view description) noexcept {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : description) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

// A newly allocated object: its header is written, its areas are zero.
struct NewObject {
  ObjectHeader *header;
  std::uint64_t *ptrs;
  std::byte *raw;
};

// The copy of one value graph into a region. Objects are copied from a
// worklist, so neither long nor deep values deepen the stack; the region
// forms of types call refer for each pointer word they write.
class KILNPACK_EXPORT Copier {
public:
  Copier(const Copier &) = delete;
  Copier &operator=(const Copier &) = delete;

  // *slot will hold the address of the copy of the value at source, copied
  // as type (later, from the worklist). With sharing, a key already copied as
  // this type is not copied again: *slot gets that copy.
  void refer(std::uint64_t *slot, const void *source, const ObjectType &type, const void *key);
  // A new object of the type with the given areas. With sharing, a non-null
  // key is recorded as copied to it.
  NewObject allocate(const ObjectType &type, std::uint64_t ptrWords, std::uint64_t rawWords,
                     const void *key);
  // With sharing, the copy that key was recorded for as this type; else null.
  const ObjectHeader *find(const void *key, const ObjectType &type) const;

private:
  friend struct CopierAccess;
  explicit Copier(void *impl) noexcept : impl_(impl) {}
  void *impl_;
};

// The object types of Kiln::Text and std::string.
KILNPACK_EXPORT const ObjectType &textType();
KILNPACK_EXPORT const ObjectType &bytesType();
// Raises the error of a value too large for one object.
[[noreturn]] KILNPACK_EXPORT void throwTooLarge();

// Region operations (the copy and the checks are type-erased: they read the
// ObjectTypes).
KILNPACK_EXPORT Region createRegion(std::uint64_t blockSize);
// Copies the value at source into the region as a Box of the given type;
// gives the box. What the copy raises passes out; the region keeps what was
// copied before.
KILNPACK_EXPORT const ObjectHeader *copyIn(const Region &r, const void *source,
                                           const ObjectType &boxType, bool sharing);
KILNPACK_EXPORT bool regionContains(const Region &r, const void *address) noexcept;
KILNPACK_EXPORT bool anyRegionContains(const void *address) noexcept;
// Bytes in use in the region's blocks (block headers and objects).
KILNPACK_EXPORT std::uint64_t regionSize(const Region &r);
KILNPACK_EXPORT void resizeRegion(const Region &r, std::uint64_t blockSize);

// A block as the serialized form describes it: its address and the number of
// bytes in use (header and objects).
struct BlockSpan {
  const void *address;
  std::uint64_t size;
};
KILNPACK_EXPORT BlockSpan firstBlock(const Region &r);
// The block after the one at address; address null when there is none.
KILNPACK_EXPORT BlockSpan nextBlock(const Region &r, const void *address);

// Filler of imported blocks: called with each new block and its size. One
// that writes every byte of each block is given blocks that are not zeroed
// first; the others see zero bytes where they write nothing.
struct BlockFiller {
  void *context;
  void (*fill)(void *context, void *block, std::uint64_t size);
  bool writesEveryByte;
  // Where the filler reads the bytes of the block with the given index from,
  // when it copies them from memory (null: it does not tell). The import
  // reads a block's source ahead while it checks the block before.
  const void *(*source)(void *context, std::size_t block);
};

struct Imported {
  Region region;
  const ObjectHeader *root;
};

// Builds a region from blocks of the given sizes (in order), each filled by
// the filler right after it is allocated, then checks it and moves its
// pointers to the new addresses (the fix-up). Gives nullopt when the data are
// refused: no blocks, a size that cannot be a block, or blocks that do not
// form a region whose root (the recorded address) is a Box of rootType. What
// the filler raises passes out; the blocks are then freed.
KILNPACK_EXPORT std::optional<Imported> importRegion(const std::uint64_t *sizes, std::size_t count,
                                                     std::uint64_t root, BlockFiller filler,
                                                     const ObjectType &rootType);

// Which region locks the calling thread holds (for the deadlock check).
KILNPACK_EXPORT bool holdsLock(const void *lock) noexcept;
KILNPACK_EXPORT void noteLockTaken(const void *lock);
KILNPACK_EXPORT void noteLockReleased(const void *lock) noexcept;

} // namespace detail
} // namespace Kiln::Compact
