// Building a region from imported blocks: the fix-up, which checks every
// block, object and pointer before anything of the region is read as a value.
#include "BlockIndex.hpp"
#include "RegionState.hpp"

#include <Kiln/Compact/Region.hpp>

#include <algorithm>
#include <array>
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
  void clear(std::uint64_t i) noexcept { word(i) &= ~(std::uint64_t{1} << (i % 64)); }

private:
  std::uint64_t &word(std::uint64_t i) const noexcept {
    return reinterpret_cast<std::uint64_t *>(memory_.memory)[i / 64];
  }
  Block memory_;
};

// One block under the check.
struct Checked {
  explicit Checked(const Block &b)
      : memory(b.memory), size(b.capacity), oldStart(0), starts(b.capacity / 8),
        visited(b.capacity / 8), unique(b.capacity / 8), done(b.capacity / 8),
        walking(b.capacity / 8) {}
  std::byte *memory;
  std::uint64_t size;
  std::uint64_t oldStart; // where the block was when its pointers were written
  Bits starts;            // per word: an object starts there
  Bits visited;           // per word: the typed walk has reached the object there
  Bits unique;            // per word: ... through a slot that is not shared
  Bits done;              // per word: the list cell there has been checked
  Bits walking;           // per word: the list cell there is on the list being checked
};

// Finds the block whose range holds an address, with a small cache of
// recent answers by page (the pointers of a region mostly stay near).
class BlockFinder {
public:
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  struct Range {
    std::uint64_t start;
    std::uint64_t size;
    std::size_t block;
  };

  // ranges: disjoint.
  void reset(std::vector<Range> ranges) {
    ranges_ = std::move(ranges);
    std::sort(ranges_.begin(), ranges_.end(),
              [](const Range &a, const Range &b) { return a.start < b.start; });
  }
  const std::vector<Range> &sorted() const noexcept { return ranges_; }

  std::size_t find(std::uint64_t a) noexcept {
    Range &cached = cache_[(a >> 12) % cache_.size()];
    if (a - cached.start < cached.size)
      return cached.block;
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), a,
                               [](std::uint64_t x, const Range &r) { return x < r.start; });
    if (it == ranges_.begin())
      return none;
    --it;
    if (a - it->start >= it->size)
      return none;
    cached = *it;
    return it->block;
  }

private:
  std::vector<Range> ranges_;
  std::array<Range, 256> cache_{}; // size 0: empty
};

class FixUp {
public:
  explicit FixUp(const std::vector<Block> &blocks) {
    blocks_.reserve(blocks.size());
    for (const Block &b : blocks)
      blocks_.emplace_back(b);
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
    std::vector<BlockFinder::Range> olds;
    std::vector<BlockFinder::Range> news;
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      olds.push_back({blocks_[i].oldStart, blocks_[i].size, i});
      news.push_back({reinterpret_cast<std::uintptr_t>(blocks_[i].memory), blocks_[i].size, i});
    }
    old_.reset(std::move(olds));
    new_.reset(std::move(news));
    const auto &sorted = old_.sorted();
    for (std::size_t k = 1; k < sorted.size(); ++k)
      if (sorted[k - 1].start + sorted[k - 1].size > sorted[k].start)
        return false;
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
    const std::size_t i = old_.find(old);
    if (i == BlockFinder::none)
      return std::nullopt;
    const Checked &b = blocks_[i];
    const std::uint64_t off = old - b.oldStart;
    if (off % 8 != 0 || !b.starts.test(off / 8))
      return std::nullopt;
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(b.memory + off));
  }

  // Everything reachable from the root has the type that reads it: the
  // object's fingerprint, sizes that fit the type, and pointers that again
  // reach objects of their slots' types (0 only where a slot allows it).
  // Beyond types, the graph is one that a copy can make: an object that is
  // not shared (reached through a slot that is not shared) is reached once,
  // and the cells of a list never lead back to themselves. So a view of an
  // imported region is a tree, but for shared_ptr and Lazy targets, and
  // every list ends.
  bool checkTypes(std::uint64_t root, const ObjectType &rootType) {
    if (!reach(root, rootType, false))
      return false;
    while (!work_.empty()) {
      const Item item = work_.back();
      work_.pop_back();
      if (!(item.type->kind == ObjectKind::ListCell ? checkList(item) : checkObject(item)))
        return false;
    }
    return true;
  }

  struct Item {
    const std::byte *object;
    const ObjectType *type;
  };

  struct Place {
    Checked *block;
    std::uint64_t word;
  };
  // The block of p (an object start, so inside a block) and its word there.
  Place placeOf(const std::byte *p) {
    Checked &b = blocks_[new_.find(reinterpret_cast<std::uintptr_t>(p))];
    return {&b, static_cast<std::uint64_t>(p - b.memory) / 8};
  }

  static const std::byte *at(std::uint64_t address) noexcept {
    return reinterpret_cast<const std::byte *>(static_cast<std::uintptr_t>(address));
  }

  // The object at address (a moved pointer, so an object start) is reached
  // as type through a slot shared or not; a first reach queues it.
  bool reach(std::uint64_t address, const ObjectType &type, bool shared) {
    const std::byte *p = at(address);
    if (loadHeader(p).type != type.fingerprint)
      return false;
    const Place place = placeOf(p);
    Checked &b = *place.block;
    if (b.visited.test(place.word))
      return shared && !b.unique.test(place.word);
    b.visited.set(place.word);
    if (!shared)
      b.unique.set(place.word);
    work_.push_back(Item{p, &type});
    return true;
  }

  bool checkSlot(const std::byte *word, const SlotType &s) {
    const std::uint64_t address = loadWord(word);
    return address == 0 ? s.nullable : reach(address, s.target(), s.shared);
  }

  // The slots of count elements, from the given slot of each on.
  bool checkSlots(const std::byte *ptrs, std::uint64_t count, const ObjectType &t,
                  std::uint32_t firstSlot) {
    for (std::uint64_t i = 0; i < count; ++i)
      for (std::uint32_t k = firstSlot; k < t.ptrWords; ++k)
        if (!checkSlot(ptrs + 8 * (i * t.ptrWords + k), t.slots[k]))
          return false;
    return true;
  }

  bool checkObject(const Item &item) {
    const ObjectType &t = *item.type;
    const ObjectHeader h = loadHeader(item.object);
    const std::byte *ptrs = item.object + sizeof(ObjectHeader);
    const std::byte *raw = ptrs + 8 * std::uint64_t{h.ptrWords};
    switch (t.kind) {
    case ObjectKind::Box:
      return h.ptrWords == t.ptrWords && h.rawWords == wordsFor(t.rawBytes) &&
             checkSlots(ptrs, 1, t, 0);
    case ObjectKind::Array: {
      if (h.rawWords < 1)
        return false;
      const std::uint64_t n = loadWord(raw);
      const bool pointersFit = t.ptrWords == 0
                                   ? h.ptrWords == 0
                                   : h.ptrWords % t.ptrWords == 0 && h.ptrWords / t.ptrWords == n;
      return pointersFit && fitsCounted(h, n, t.rawStride) &&
             (t.ptrWords == 0 || checkSlots(ptrs, n, t, 0));
    }
    case ObjectKind::Text:
    case ObjectKind::Bytes:
      return h.ptrWords == 0 && h.rawWords >= 1 && fitsCounted(h, loadWord(raw), t.rawBytes) &&
             (t.kind == ObjectKind::Bytes || validCodePoints(raw));
    case ObjectKind::ListCell:
      break;
    }
    return false;
  }

  // A list from the cell of item on: each cell and its element, following
  // the links until the end, or until a cell whose list was checked before.
  // A link back to a cell of this walk is a cycle.
  bool checkList(const Item &item) {
    const ObjectType &t = *item.type;
    const std::uint64_t head =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(item.object));
    for (std::uint64_t cell = head;;) {
      const Place place = placeOf(at(cell));
      if (place.block->done.test(place.word))
        break; // its list was checked from an earlier head
      const ObjectHeader h = loadHeader(at(cell));
      const std::byte *ptrs = at(cell) + sizeof(ObjectHeader);
      if (h.ptrWords != t.ptrWords || h.rawWords != wordsFor(t.rawBytes))
        return false;
      place.block->done.set(place.word);
      place.block->walking.set(place.word);
      if (!checkSlots(ptrs, 1, t, 1))
        return false;
      const std::uint64_t next = loadWord(ptrs);
      if (next == 0)
        break;
      const Place following = placeOf(at(next));
      if (loadHeader(at(next)).type != t.fingerprint ||
          following.block->walking.test(following.word))
        return false;
      following.block->visited.set(following.word);
      cell = next;
    }
    // The cells of this walk (each checked, so its link is an object's
    // address or 0) are marked walking up to where it stopped.
    for (std::uint64_t cell = head; cell != 0;) {
      const Place place = placeOf(at(cell));
      if (!place.block->walking.test(place.word))
        break;
      place.block->walking.clear(place.word);
      cell = loadWord(at(cell) + sizeof(ObjectHeader));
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
  std::vector<Item> work_; // objects reached, to be checked
  BlockFinder old_;        // blocks by the addresses they had
  BlockFinder new_;        // blocks by their addresses now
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
