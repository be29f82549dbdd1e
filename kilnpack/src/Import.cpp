// Building a region from imported blocks: the fix-up, which checks every
// block, object and pointer before anything of the region is read as a value.
#include "BlockIndex.hpp"
#include "RegionState.hpp"

#include <Kiln/Compact/Region.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Kiln::Compact::detail {

namespace {

// The blocks of an import until a region adopts them.
struct Chain {
  Chain() = default;
  Chain(const Chain &) = delete;
  Chain &operator=(const Chain &) = delete;
  ~Chain() {
    for (const Block &b : blocks)
      freeBlock(b);
  }
  std::vector<Block> blocks;
};

std::uint64_t loadWord(const std::byte *p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
ObjectHeader loadHeader(const std::byte *p) noexcept {
  ObjectHeader h;
  std::memcpy(&h, p, sizeof h);
  return h;
}
std::uint64_t objectBytes(const ObjectHeader &h) noexcept {
  return sizeof(ObjectHeader) + 8 * (std::uint64_t{h.ptrWords} + h.rawWords);
}

// n bits, zero at first. The memory comes from the block allocator, so that
// the bits of a huge block fail as cleanly as the block itself.
class Bits {
public:
  explicit Bits(std::uint64_t n)
      : memory_(allocateBlock(std::max<std::uint64_t>(sizeof(BlockHeader), (n / 64 + 1) * 8))) {}
  Bits(Bits &&other) noexcept : memory_(std::exchange(other.memory_, Block{})) {}
  Bits(const Bits &) = delete;
  Bits &operator=(const Bits &) = delete;
  ~Bits() {
    if (memory_.memory != nullptr)
      freeBlock(memory_);
  }
  bool test(std::uint64_t i) const noexcept { return word(i) >> (i % 64) & 1; }
  void set(std::uint64_t i) noexcept { word(i) |= std::uint64_t{1} << (i % 64); }

private:
  std::uint64_t &word(std::uint64_t i) const noexcept {
    return reinterpret_cast<std::uint64_t *>(memory_.memory)[i / 64];
  }
  Block memory_;
};

// One block under the check.
struct Checked {
  std::byte *memory;
  std::uint64_t size;
  std::uint64_t oldStart; // where the block was when its pointers were written
  Bits starts;            // per word: an object starts there
  Bits visited;           // per word: the typed walk has reached the object there
};

class FixUp {
public:
  explicit FixUp(const std::vector<Block> &blocks) {
    blocks_.reserve(blocks.size());
    for (const Block &b : blocks)
      blocks_.push_back(
          Checked{b.memory, b.capacity, 0, Bits(b.capacity / 8), Bits(b.capacity / 8)});
  }

  // The root, moved and checked, or null when the data are refused.
  const ObjectHeader *run(std::uint64_t root, const ObjectType &rootType) {
    if (!readBlockHeaders() || !findObjects() || !movePointers())
      return nullptr;
    const std::optional<std::uint64_t> moved = root == 0 ? std::nullopt : move(root);
    if (!moved || !checkTypes(*moved, rootType))
      return nullptr;
    for (const Checked &b : blocks_) {
      const auto self = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(b.memory));
      std::memcpy(b.memory + offsetof(BlockHeader, self), &self, sizeof self);
    }
    return objectAt(*moved);
  }

private:
  // Every block has a header of this layout, for exactly its size; the
  // blocks' old places do not overlap.
  bool readBlockHeaders() {
    for (Checked &b : blocks_) {
      BlockHeader h;
      std::memcpy(&h, b.memory, sizeof h);
      if (h.layout != layoutVersion || h.used != b.size || h.reserved != 0 || h.self == 0 ||
          h.self % 8 != 0 || h.self > UINT64_MAX - b.size)
        return false;
      b.oldStart = h.self;
    }
    byOld_.resize(blocks_.size());
    byNew_.resize(blocks_.size());
    for (std::size_t i = 0; i < blocks_.size(); ++i)
      byOld_[i] = byNew_[i] = i;
    std::sort(byOld_.begin(), byOld_.end(), [&](std::size_t a, std::size_t b) {
      return blocks_[a].oldStart < blocks_[b].oldStart;
    });
    std::sort(byNew_.begin(), byNew_.end(),
              [&](std::size_t a, std::size_t b) { return blocks_[a].memory < blocks_[b].memory; });
    for (std::size_t k = 1; k < byOld_.size(); ++k) {
      const Checked &before = blocks_[byOld_[k - 1]];
      if (before.oldStart + before.size > blocks_[byOld_[k]].oldStart)
        return false;
    }
    return true;
  }

  // The objects of every block follow one another from the header to the
  // end of the block, each whole inside it.
  bool findObjects() {
    for (Checked &b : blocks_) {
      std::uint64_t off = sizeof(BlockHeader);
      while (off < b.size) {
        if (b.size - off < sizeof(ObjectHeader))
          return false;
        const std::uint64_t bytes = objectBytes(loadHeader(b.memory + off));
        if (bytes > b.size - off)
          return false;
        b.starts.set(off / 8);
        off += bytes;
      }
    }
    return true;
  }

  // Every pointer word is 0 or the old address of an object's start, and is
  // replaced by that object's new address.
  bool movePointers() {
    for (Checked &b : blocks_) {
      for (std::uint64_t off = sizeof(BlockHeader); off < b.size;) {
        const ObjectHeader h = loadHeader(b.memory + off);
        std::byte *word = b.memory + off + sizeof(ObjectHeader);
        for (std::uint32_t k = 0; k < h.ptrWords; ++k, word += 8) {
          const std::uint64_t old = loadWord(word);
          if (old == 0)
            continue;
          const std::optional<std::uint64_t> moved = move(old);
          if (!moved)
            return false;
          std::memcpy(word, &*moved, 8);
        }
        off += objectBytes(h);
      }
    }
    return true;
  }

  // The new address of the object that started at old, if one did.
  std::optional<std::uint64_t> move(std::uint64_t old) {
    const Checked *b = &blocks_[lastOld_];
    if (old < b->oldStart || old - b->oldStart >= b->size) {
      const auto it =
          std::upper_bound(byOld_.begin(), byOld_.end(), old,
                           [&](std::uint64_t a, std::size_t i) { return a < blocks_[i].oldStart; });
      if (it == byOld_.begin())
        return std::nullopt;
      lastOld_ = *(it - 1);
      b = &blocks_[lastOld_];
      if (old - b->oldStart >= b->size)
        return std::nullopt;
    }
    const std::uint64_t off = old - b->oldStart;
    if (off % 8 != 0 || !b->starts.test(off / 8))
      return std::nullopt;
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(b->memory + off));
  }

  Checked &blockOf(const std::byte *p) {
    const auto it =
        std::upper_bound(byNew_.begin(), byNew_.end(), p,
                         [&](const std::byte *a, std::size_t i) { return a < blocks_[i].memory; });
    return blocks_[*(it - 1)];
  }

  // Everything reachable from the root has the type that reads it: the
  // object's fingerprint, sizes that fit the type, and pointers that again
  // reach objects of their slots' types (0 only where a slot allows it).
  bool checkTypes(std::uint64_t root, const ObjectType &rootType) {
    struct Item {
      const std::byte *object;
      const ObjectType *type;
    };
    std::vector<Item> work;
    const auto reach = [&](std::uint64_t address, const ObjectType &type) {
      const auto *p = reinterpret_cast<const std::byte *>(static_cast<std::uintptr_t>(address));
      if (loadHeader(p).type != type.fingerprint)
        return false;
      Checked &b = blockOf(p);
      const std::uint64_t word = static_cast<std::uint64_t>(p - b.memory) / 8;
      if (!b.visited.test(word)) {
        b.visited.set(word);
        work.push_back(Item{p, &type});
      }
      return true;
    };
    const auto slot = [&](const std::byte *word, const SlotType &s) {
      const std::uint64_t address = loadWord(word);
      return address == 0 ? s.nullable : reach(address, s.target());
    };
    if (!reach(root, rootType))
      return false;
    while (!work.empty()) {
      const Item item = work.back();
      work.pop_back();
      const ObjectType &t = *item.type;
      const ObjectHeader h = loadHeader(item.object);
      const std::byte *ptrs = item.object + sizeof(ObjectHeader);
      const std::byte *raw = ptrs + 8 * std::uint64_t{h.ptrWords};
      std::uint64_t elements = 1;
      switch (t.kind) {
      case ObjectKind::Box:
      case ObjectKind::ListCell:
        if (h.ptrWords != t.ptrWords || h.rawWords != wordsFor(t.rawBytes))
          return false;
        break;
      case ObjectKind::Array:
        if (h.rawWords < 1)
          return false;
        elements = loadWord(raw);
        if (!(t.ptrWords == 0
                  ? h.ptrWords == 0
                  : h.ptrWords % t.ptrWords == 0 && h.ptrWords / t.ptrWords == elements) ||
            !fitsCounted(h, elements, t.rawStride))
          return false;
        break;
      case ObjectKind::Text:
      case ObjectKind::Bytes:
        if (h.ptrWords != 0 || h.rawWords < 1 || !fitsCounted(h, loadWord(raw), t.rawBytes))
          return false;
        if (t.kind == ObjectKind::Text && !validCodePoints(raw))
          return false;
        elements = 0;
        break;
      }
      if (t.ptrWords != 0)
        for (std::uint64_t i = 0; i < elements; ++i)
          for (std::uint32_t k = 0; k < t.ptrWords; ++k)
            if (!slot(ptrs + 8 * (i * t.ptrWords + k), t.slots[k]))
              return false;
    }
    return true;
  }

  // A count word and count things of unit bytes fill the plain words exactly.
  static bool fitsCounted(const ObjectHeader &h, std::uint64_t count, std::uint32_t unit) {
    const std::uint64_t room = (std::uint64_t{h.rawWords} - 1) * 8;
    if (unit == 0)
      return h.rawWords == 1;
    return count <= room / unit && 1 + wordsFor(count * unit) == h.rawWords;
  }

  static bool validCodePoints(const std::byte *raw) {
    const std::uint64_t n = loadWord(raw);
    for (std::uint64_t i = 0; i < n; ++i) {
      char32_t c;
      std::memcpy(&c, raw + 8 + 4 * i, sizeof c);
      if (c > 0x10FFFF)
        return false;
    }
    return true;
  }

  std::vector<Checked> blocks_;
  std::vector<std::size_t> byOld_; // block indices by old address
  std::vector<std::size_t> byNew_; // block indices by new address
  std::size_t lastOld_ = 0;        // the block the last pointer moved pointed into
};

} // namespace

std::optional<Imported> importRegion(const std::uint64_t *sizes, std::size_t count,
                                     std::uint64_t root, BlockFiller filler,
                                     const ObjectType &rootType) {
  if (count == 0)
    return std::nullopt;
  Chain chain;
  chain.blocks.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t size = sizes[i];
    if (size < sizeof(BlockHeader) || size % 8 != 0 || size > maxBlockBytes)
      return std::nullopt;
    chain.blocks.push_back(allocateBlock(size));
    filler.fill(filler.context, chain.blocks.back().memory, size);
  }
  const ObjectHeader *moved = FixUp(chain.blocks).run(root, rootType);
  if (moved == nullptr)
    return std::nullopt;
  auto state = std::make_shared<RegionState>(defaultBlockSize);
  state->adoptBlocks(std::exchange(chain.blocks, {}));
  return Imported{RegionAccess::make(std::move(state)), moved};
}

} // namespace Kiln::Compact::detail
