// Building a region from imported blocks: the fix-up, which checks every
// block, object and pointer before anything of the region is read as a value.
//
// The checks take three passes over the blocks, none of which allocates per
// object:
// 1. each block as soon as it is filled, while its bytes are still in the
//    cache: its header, and the objects that follow one another from the
//    header to its end; each object's first word is marked in a bitmap over
//    the words of all the blocks;
// 2. the typed walk from the root: every object reached is of the type that
//    reads it, and its pointer words, each first found to be 0 or the old
//    address of an object's start, are moved to the new addresses as the
//    object is checked;
// 3. the objects that the walk did not reach, found in the bitmaps: their
//    pointer words are checked and moved in the same way.
// Old addresses are found in a table of the blocks sorted by the addresses
// they had; the objects are then known by their new address and their word
// in the bitmaps.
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
void storeWord(std::byte *p, std::uint64_t w) noexcept {
  std::memcpy(p, &w, sizeof w);
}
ObjectHeader loadHeader(const std::byte *p) noexcept {
  ObjectHeader h;
  std::memcpy(&h, p, sizeof h);
  return h;
}
std::uint64_t objectBytes(const ObjectHeader &h) noexcept {
  return sizeof(ObjectHeader) + 8 * (std::uint64_t{h.ptrWords} + h.rawWords);
}
std::uint64_t addressOf(const std::byte *p) noexcept {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
}

bool isBlockSize(std::uint64_t size) noexcept {
  return size >= sizeof(BlockHeader) && size % 8 == 0 && size <= maxBlockBytes;
}

// n bits, zero at first. The memory comes from the block allocator, so that
// the bits of huge blocks fail as cleanly as the blocks themselves (and
// those of regions that come and go are reused).
class Bits {
public:
  explicit Bits(std::uint64_t n)
      : memory_(allocateBlock(std::max<std::uint64_t>(sizeof(BlockHeader), (n / 64 + 1) * 8))),
        words_(reinterpret_cast<std::uint64_t *>(memory_.memory)) {}
  Bits(const Bits &) = delete;
  Bits &operator=(const Bits &) = delete;
  ~Bits() { freeBlock(memory_); }
  bool test(std::uint64_t i) const noexcept { return words_[i / 64] >> (i % 64) & 1; }
  void set(std::uint64_t i) noexcept { words_[i / 64] |= std::uint64_t{1} << (i % 64); }
  void clear(std::uint64_t i) noexcept { words_[i / 64] &= ~(std::uint64_t{1} << (i % 64)); }
  std::uint64_t *words() const noexcept { return words_; }

private:
  Block memory_;
  std::uint64_t *words_;
};

// A stack that only grows: push and pop without a check beyond the room.
template <class T> class Stack {
public:
  bool empty() const noexcept { return top_ == 0; }
  void push(const T &x) {
    if (top_ == items_.size())
      grow();
    items_[top_++] = x;
  }
  T pop() noexcept { return items_[--top_]; }

private:
  [[gnu::noinline]] void grow() { items_.resize(std::max<std::size_t>(64, 2 * items_.size())); }

  std::vector<T> items_;
  std::size_t top_ = 0;
};

// One block under the check.
struct Checked {
  std::byte *memory;
  std::uint64_t size;
  std::uint64_t oldStart;  // where the block was when its pointers were written
  std::uint64_t firstWord; // the bit of its first word in the bitmaps
};

// An object of the region: where it is now, and its first word's bit.
struct Place {
  std::byte *object;
  std::uint64_t word;
};

// Finds the block whose range holds an address: the block of the last
// answer, else a small cache of recent answers by page (the pointers of a
// region mostly stay near), else a binary search.
class BlockRanges {
public:
  static constexpr std::size_t none = static_cast<std::size_t>(-1);

  // The blocks' ranges from where start(block) says, which must not
  // overlap; false when they do.
  template <class Start> bool reset(const std::vector<Checked> &blocks, Start start) {
    ranges_.clear();
    ranges_.reserve(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i)
      ranges_.push_back({start(blocks[i]), blocks[i].size, i});
    std::sort(ranges_.begin(), ranges_.end(),
              [](const Range &a, const Range &b) { return a.start < b.start; });
    for (std::size_t k = 1; k < ranges_.size(); ++k)
      if (ranges_[k - 1].start + ranges_[k - 1].size > ranges_[k].start)
        return false;
    return true;
  }

  std::size_t find(std::uint64_t a) noexcept {
    if (a - last_.start < last_.size)
      return last_.block;
    Range &cached = cache_[(a >> 12) % cache_.size()];
    if (a - cached.start < cached.size) {
      last_ = cached;
      return cached.block;
    }
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), a,
                               [](std::uint64_t x, const Range &r) { return x < r.start; });
    if (it == ranges_.begin())
      return none;
    --it;
    if (a - it->start >= it->size)
      return none;
    cached = last_ = *it;
    return it->block;
  }

private:
  struct Range {
    std::uint64_t start;
    std::uint64_t size; // 0: empty
    std::size_t block;
  };
  std::vector<Range> ranges_;
  Range last_{};
  std::array<Range, 256> cache_{};
};

class FixUp {
public:
  // For blocks of `words` words in all, `count` of them.
  FixUp(std::uint64_t words, std::size_t count)
      : words_(words), starts_(words), visited_(words), unique_(words) {
    blocks_.reserve(count);
  }

  // Pass 1 over a block just filled with size bytes, while they are in the
  // cache.
  void scan(const Block &block, std::uint64_t size) {
    blocks_.push_back(Checked{block.memory, size, 0, nextWord_});
    nextWord_ += size / 8;
    whole_ = whole_ && readBlockHeader(blocks_.back()) && findObjects(blocks_.back());
  }

  // The root, moved and checked, or null when the data are refused.
  const ObjectHeader *run(std::uint64_t root, const ObjectType &rootType) {
    if (!whole_ || root == 0 || !old_.reset(blocks_, [](const Checked &b) { return b.oldStart; }) ||
        !new_.reset(blocks_, [](const Checked &b) { return addressOf(b.memory); }))
      return nullptr;
    Marks m{starts_.words(), visited_.words(), unique_.words(), &blocks_.front()};
    Place moved{};
    if (!find(m, root, moved) || !checkTypes(m, moved, rootType) || !moveUnreached(m))
      return nullptr;
    for (const Checked &b : blocks_) {
      const std::uint64_t self = addressOf(b.memory);
      std::memcpy(b.memory + offsetof(BlockHeader, self), &self, sizeof self);
    }
    return objectAt(addressOf(moved.object));
  }

private:
  // The block has a header of this layout, for exactly its size, written at
  // an address where it fits.
  static bool readBlockHeader(Checked &b) {
    BlockHeader h;
    std::memcpy(&h, b.memory, sizeof h);
    if (h.layout != layoutVersion || h.used != b.size || h.reserved != 0 || h.self == 0 ||
        h.self % 8 != 0 || h.self > UINT64_MAX - b.size)
      return false;
    b.oldStart = h.self;
    return true;
  }

  // The objects of the block follow one another from the header to the end
  // of the block, each whole inside it; their starts are marked.
  bool findObjects(const Checked &b) {
    const std::byte *memory = b.memory;
    const std::uint64_t size = b.size;
    for (std::uint64_t off = sizeof(BlockHeader); off < size;) {
      if (size - off < sizeof(ObjectHeader))
        return false;
      const std::uint64_t bytes = objectBytes(loadHeader(memory + off));
      if (bytes > size - off)
        return false;
      starts_.set(b.firstWord + off / 8);
      off += bytes;
    }
    return true;
  }

  // The bitmaps' words and the block of the last old address found, for the
  // walks (where they stay in registers).
  struct Marks {
    std::uint64_t *starts;
    std::uint64_t *visited;
    std::uint64_t *unique;
    const Checked *last;
  };
  static bool has(const std::uint64_t *words, std::uint64_t i) noexcept {
    return words[i / 64] >> (i % 64) & 1;
  }
  static void mark(std::uint64_t *words, std::uint64_t i) noexcept {
    words[i / 64] |= std::uint64_t{1} << (i % 64);
  }

  // Finds the object that started at old, if one did.
  [[gnu::always_inline]] bool find(Marks &m, std::uint64_t old, Place &to) noexcept {
    std::uint64_t off = old - m.last->oldStart;
    if (off >= m.last->size) {
      const std::size_t i = old_.find(old);
      if (i == BlockRanges::none)
        return false;
      m.last = &blocks_[i];
      off = old - m.last->oldStart;
    }
    const std::uint64_t word = m.last->firstWord + off / 8;
    if (off % 8 != 0 || !has(m.starts, word))
      return false;
    to = Place{m.last->memory + off, word};
    return true;
  }

  // The pointer word at p is 0 (null), or the old address of an object's
  // start, which it then holds the new address of (and to is that object).
  [[gnu::always_inline]] bool move(Marks &m, std::byte *p, Place &to, bool &null) noexcept {
    const std::uint64_t old = loadWord(p);
    null = old == 0;
    if (null)
      return true;
    if (!find(m, old, to))
      return false;
    storeWord(p, addressOf(to.object));
    return true;
  }

  // Pass 3: every pointer word of the objects that the typed walk did not
  // reach (it moved those of the objects it reached) is 0 or the old address
  // of an object's start, and is moved.
  bool moveUnreached(Marks &m) {
    for (const Checked &b : blocks_) {
      const std::uint64_t end = b.firstWord + b.size / 8;
      for (std::uint64_t k = b.firstWord / 64; k * 64 < end; ++k) {
        std::uint64_t bits = m.starts[k] & ~m.visited[k];
        while (bits != 0) {
          const std::uint64_t word = k * 64 + static_cast<std::uint64_t>(__builtin_ctzll(bits));
          bits &= bits - 1;
          if (word < b.firstWord || word >= end)
            continue; // a neighbouring block's, done with that block
          std::byte *object = b.memory + 8 * (word - b.firstWord);
          const ObjectHeader h = loadHeader(object);
          std::byte *p = object + sizeof(ObjectHeader);
          Place to{};
          bool null = false;
          for (std::uint32_t i = 0; i < h.ptrWords; ++i, p += 8)
            if (!move(m, p, to, null))
              return false;
        }
      }
    }
    return true;
  }

  // A type as the walk reads it: the facts of its ObjectType, and its slots
  // with their target types.
  struct Type {
    std::uint64_t fingerprint;
    ObjectKind kind;
    std::uint32_t ptrWords;
    std::uint32_t rawWords; // of a Box or list cell
    std::uint32_t rawBytes;
    std::uint32_t rawStride;
    struct Slot {
      const SlotType *slot;
      Type *target;
      bool nullable;
      bool shared;
    };
    std::vector<Slot> slots;
  };

  // The walk's form of t and of every type its slots lead to.
  Type &typeOf(const ObjectType &t) {
    Type &type = known(t);
    while (!unresolved_.empty()) {
      Type *u = unresolved_.back();
      unresolved_.pop_back();
      for (Type::Slot &s : u->slots)
        s.target = &known(s.slot->target());
    }
    return type;
  }
  Type &known(const ObjectType &t) {
    for (const auto &k : types_)
      if (k.first == &t)
        return *k.second;
    auto type = std::make_unique<Type>(Type{t.fingerprint,
                                            t.kind,
                                            t.ptrWords,
                                            static_cast<std::uint32_t>(wordsFor(t.rawBytes)),
                                            t.rawBytes,
                                            t.rawStride,
                                            {}});
    for (const SlotType &slot : t.slots)
      type->slots.push_back({&slot, nullptr, slot.nullable, slot.shared});
    unresolved_.push_back(type.get());
    types_.emplace_back(&t, std::move(type));
    return *types_.back().second;
  }

  struct Item {
    Place place;
    Type *type;
  };

  // Pass 2. Everything reachable from the root has the type that reads it:
  // the object's fingerprint, sizes that fit the type, and pointers that
  // again reach objects of their slots' types (0 only where a slot allows
  // it). Beyond types, the graph is one that a copy can make: an object that
  // is not shared (reached through a slot that is not shared) is reached
  // once, and the cells of a list never lead back to themselves. So a view of
  // an imported region is a tree, but for shared_ptr and Lazy targets, and
  // every list ends.
  bool checkTypes(Marks &m, Place root, const ObjectType &rootType) {
    if (!reach(m, root, typeOf(rootType), false))
      return false;
    while (!work_.empty())
      if (!check(m, work_.pop()))
        return false;
    return true;
  }

  // The object of an item taken off the queue.
  [[gnu::always_inline]] bool check(Marks &m, const Item &item) {
    const ObjectHeader h = loadHeader(item.place.object);
    const Type &t = *item.type;
    if (h.type != t.fingerprint)
      return false;
    std::byte *ptrs = item.place.object + sizeof(ObjectHeader);
    const std::byte *raw = ptrs + 8 * std::uint64_t{h.ptrWords};
    std::uint64_t elements = 1;
    switch (t.kind) {
    case ObjectKind::Box:
      if (h.ptrWords != t.ptrWords || h.rawWords != t.rawWords)
        return false;
      break;
    case ObjectKind::Array: {
      if (h.rawWords < 1)
        return false;
      const std::uint64_t n = loadWord(raw);
      // n elements of t.ptrWords pointer words each (n at most h.ptrWords,
      // so the product does not overflow).
      const bool pointersFit =
          t.ptrWords == 0 ? h.ptrWords == 0 : n <= h.ptrWords && n * t.ptrWords == h.ptrWords;
      if (!pointersFit || !fitsCounted(h, n, t.rawStride))
        return false;
      elements = n;
      break;
    }
    case ObjectKind::Text:
    case ObjectKind::Bytes:
      return h.ptrWords == 0 && h.rawWords >= 1 && fitsCounted(h, loadWord(raw), t.rawBytes) &&
             (t.kind == ObjectKind::Bytes || validCodePoints(raw));
    case ObjectKind::ListCell:
      return checkList(m, item);
    }
    // The slots of each element, in order.
    for (std::uint64_t i = 0; i < elements; ++i)
      for (std::uint32_t k = 0; k < t.ptrWords; ++k, ptrs += 8)
        if (!checkSlot(m, ptrs, t.slots[k]))
          return false;
    return true;
  }

  // The pointer word at p, read as slot s: 0 where s allows it, or an
  // object's old address, moved, the object reached as s's target.
  [[gnu::always_inline]] bool checkSlot(Marks &m, std::byte *p, const Type::Slot &s) {
    Place to{};
    bool null = false;
    if (!move(m, p, to, null))
      return false;
    return null ? s.nullable : reach(m, to, *s.target, s.shared);
  }

  // The object at place is reached as type through a slot shared or not. A
  // first reach queues it, and its type is checked when it is taken off the
  // queue (in the order of the walk, which is mostly the order of memory); a
  // later reach checks the type at once.
  [[gnu::always_inline]] bool reach(Marks &m, Place place, Type &type, bool shared) {
    if (has(m.visited, place.word))
      return shared && !has(m.unique, place.word) && isA(place, type);
    mark(m.visited, place.word);
    if (!shared)
      mark(m.unique, place.word);
    work_.push(Item{place, &type});
    return true;
  }
  static bool isA(Place place, const Type &type) noexcept {
    return loadHeader(place.object).type == type.fingerprint;
  }

  // A list from the cell of item on: each cell and its element, following
  // the links until the end, or until a cell whose list was checked before.
  // A link back to a cell of this walk is a cycle.
  bool checkList(Marks &m, const Item &item) {
    const Type &t = *item.type;
    if (!done_) { // the first list met
      done_.emplace(words_);
      walking_.emplace(words_);
    }
    for (Place cell = item.place;;) {
      if (done_->test(cell.word))
        break; // its list was checked from an earlier head
      const ObjectHeader h = loadHeader(cell.object);
      std::byte *ptrs = cell.object + sizeof(ObjectHeader);
      if (h.ptrWords != t.ptrWords || h.rawWords != t.rawWords)
        return false;
      done_->set(cell.word);
      walking_->set(cell.word);
      for (std::uint32_t k = 1; k < t.ptrWords; ++k)
        if (!checkSlot(m, ptrs + 8 * k, t.slots[k]))
          return false;
      Place next{};
      bool end = false;
      if (!move(m, ptrs, next, end))
        return false;
      if (end)
        break;
      if (!isA(next, t) || walking_->test(next.word))
        return false;
      mark(m.visited, next.word);
      cell = next;
    }
    // The cells of this walk (each checked, so its link is moved: an
    // object's new address or 0) are marked walking up to where it stopped.
    for (Place cell = item.place; walking_->test(cell.word);) {
      walking_->clear(cell.word);
      const std::uint64_t next = loadWord(cell.object + sizeof(ObjectHeader));
      if (next == 0)
        break;
      cell = placeOf(next);
    }
    return true;
  }

  // The object at a moved pointer's address.
  Place placeOf(std::uint64_t address) noexcept {
    const Checked &b = blocks_[new_.find(address)];
    const std::uint64_t off = address - addressOf(b.memory);
    return Place{b.memory + off, b.firstWord + off / 8};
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
  std::uint64_t nextWord_ = 0;
  bool whole_ = true;   // every block scanned so far is sound
  std::uint64_t words_; // of all the blocks
  Bits starts_;         // per word: an object starts there
  Bits visited_;        // per word: the typed walk has reached the object there
  Bits unique_;         // per word: ... through a slot that is not shared
  // Made when the first list is met:
  std::optional<Bits> done_;    // per word: the list cell there has been checked
  std::optional<Bits> walking_; // per word: the list cell there is on the list being checked
  Stack<Item> work_;            // objects reached, to be checked
  std::vector<std::pair<const ObjectType *, std::unique_ptr<Type>>> types_; // met so far
  std::vector<Type *> unresolved_; // of types_, whose slots' targets are to be found
  BlockRanges old_;                // blocks by the addresses they had
  BlockRanges new_;                // blocks by their addresses now
};

} // namespace

std::optional<Imported> importRegion(const std::uint64_t *sizes, std::size_t count,
                                     std::uint64_t root, BlockFiller filler,
                                     const ObjectType &rootType) {
  // The blocks before the first size that cannot be a block; those are
  // allocated and filled, then the import is refused.
  std::size_t usable = 0;
  std::uint64_t words = 0;
  while (usable < count && isBlockSize(sizes[usable])) {
    words += sizes[usable] / 8; // at most 2^34 each
    if (words > maxBlockBytes * 8)
      words = maxBlockBytes * 8; // more than the bitmaps can have: they fail
    ++usable;
  }
  if (usable == 0)
    return std::nullopt;
  FixUp fix(words, usable);
  Chain chain;
  chain.blocks.reserve(usable);
  for (std::size_t i = 0; i < count; ++i) {
    if (i == usable)
      return std::nullopt;
    chain.blocks.push_back(
        allocateBlock(sizes[i], filler.writesEveryByte ? Contents::Written : Contents::Zero));
    filler.fill(filler.context, chain.blocks.back().memory, sizes[i]);
    fix.scan(chain.blocks.back(), sizes[i]);
  }
  const ObjectHeader *moved = fix.run(root, rootType);
  if (moved == nullptr)
    return std::nullopt;
  auto state = std::make_shared<RegionState>(defaultBlockSize);
  state->adoptBlocks(std::exchange(chain.blocks, {}));
  return Imported{RegionAccess::make(std::move(state)), moved};
}

} // namespace Kiln::Compact::detail
