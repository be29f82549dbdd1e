// Building a region from imported blocks: the fix-up, which checks every
// block, object and pointer before anything of the region is read as a value.
//
// The checks go through each block right after it is filled, while its
// bytes are in the cache, and allocate nothing per object:
// 1. its header, and the objects that follow one another from the header to
//    its end; each object's first word is marked in a bitmap over the words
//    of all the blocks, and an object whose fingerprint is one of the types
//    that the root's type leads to is checked against that type (sizes,
//    counts, code points);
// 2. every pointer word of its objects: 0, or the old address of an object's
//    start, which it is moved from to the object's new address. The pointer
//    words of an object of a known type are also checked against their
//    slots: 0 only where the slot allows it, a target of the slot's type,
//    reached from one slot only unless every slot that reaches it is a shared
//    one; a list cell's link that does not lead to a later word is noted.
// A pointer into another block waits in a list until every block is filled.
// Then the root is found, and no list that a noted link is part of may loop.
//
// Most objects are plain (a box, or an array of one-pointer elements, of a
// known type, with every pointer into the block): they go through a loop of
// their own with little to keep in registers (plainRun), and the others, or
// the rest of one, through the full checks (checkTyped). While a block is
// checked, the next block and its source (when the filler tells it) are
// read ahead, so that its copy finds them in the cache.
//
// What must hold for the region to be read as a value are the types, sizes
// and bounds of the objects that the root reaches, and that the graph is one
// a copy can make (parts that are not shared are reached once, lists end).
// The checks above ask that of every object of a known type, which covers
// the objects that the root reaches: when they pass, the region is sound.
// Objects that the root does not reach (left by an earlier root of the
// region) may be anything with sound headers and pointers, so when one of
// those checks fails, the typed walk from the root decides: it checks each
// object reached, in the order of the graph, and nothing else.
//
// Old addresses are found by the blocks' ranges of old addresses; the
// objects are then known by their new address and their word in the
// bitmaps.
#include "BlockIndex.hpp"
#include "RegionState.hpp"

#include <Kiln/Compact/Region.hpp>

#include <algorithm>
#include <array>
#include <bit>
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
// The header's counts, as its second word holds them.
std::uint64_t shapeOf(const ObjectHeader &h) noexcept {
  std::uint64_t shape;
  std::memcpy(&shape, reinterpret_cast<const std::byte *>(&h) + 8, sizeof shape);
  return shape;
}
std::uint64_t objectBytes(const ObjectHeader &h) noexcept {
  return sizeof(ObjectHeader) + 8 * (std::uint64_t{h.ptrWords} + h.rawWords);
}
std::uint64_t addressOf(const std::byte *p) noexcept {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
}

// The bits that a block of size bytes has in the bitmaps over all blocks:
// one per word, rounded up to whole bitmap words, so that each block's bits
// start a bitmap word.
std::uint64_t wordsInBitmaps(std::uint64_t size) noexcept {
  return (size / 8 + 63) / 64 * 64;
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
  void clearAll() noexcept { std::memset(words_, 0, static_cast<std::size_t>(memory_.capacity)); }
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
  std::uint64_t firstWord; // the bit of its first word in the bitmaps (a multiple of 64)
};

// The next block of an import and where its filler reads it from (null:
// none, or the filler does not tell).
struct Ahead {
  const void *block;
  const void *source;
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
  bool empty() const noexcept { return ranges_.empty(); }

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

// What a pointer leaves on the word of its target in the bitmap of the
// import (FixUp's marks): the pointer reaches it, through a slot that is not
// shared.
inline constexpr std::uint64_t reachedMark = 2;
inline constexpr std::uint64_t uniqueMark = 4;

// A type as the checks read it: the facts of its ObjectType, and its slots
// with their target types.
struct Type {
  std::uint64_t fingerprint;
  ObjectKind kind;
  std::uint32_t ptrWords;
  std::uint32_t rawWords; // of a Box or list cell
  std::uint32_t rawBytes;
  std::uint32_t rawStride;
  struct Slot {
    std::uint64_t fingerprint; // the target's
    // The marks that a pointer through the slot leaves on its target:
    // reached, and unique unless the slot is shared (FixUp's marks); and the
    // marks that the target must not have yet: reached, or unique where the
    // slot is shared (a target marked unique is marked reached too).
    std::uint64_t marks;
    std::uint64_t forbidden;
    bool nullable;
    bool shared;
    bool link; // a list cell's link to the next cell
    const SlotType *slot;
    const Type *target;
  };
  std::vector<Slot> slots;
};

// The types that a root type leads to, found by fingerprint.
class Types {
public:
  // The checks' form of t and of every type its slots lead to.
  Type &closure(const ObjectType &t) {
    Type &type = known(t);
    while (!unresolved_.empty()) {
      Type *u = unresolved_.back();
      unresolved_.pop_back();
      for (Type::Slot &s : u->slots) {
        s.target = &known(s.slot->target());
        s.fingerprint = s.target->fingerprint;
      }
    }
    placeAll();
    return type;
  }

  // The types have a table where each is found in one step (which needs
  // them to have fingerprints of their own).
  bool tabled() const noexcept { return tabled_; }

  // How the objects of a type are checked, from the most common forms:
  //   One         a Box of one pointer word: its header's counts, then the
  //               pointer as the entry's slot
  //   Fixed       a Box: its header's counts, then each pointer word as
  //               its slot
  //   List        a list cell: as Fixed, and its link is noted
  //   ArrayOfOne  an array of elements of one pointer word and no plain
  //               data: one plain word, the count, equal to the pointer
  //               words, each read as the entry's slot
  //   Other       the sizes by hasShape, then the slots of each element
  enum class Form : std::uint8_t { One, Fixed, List, ArrayOfOne, Other };

  // A type with its fingerprint and what the check of each object reads,
  // side by side, so that a lookup reads one entry.
  struct Entry {
    // An empty entry has a fingerprint that leads to another entry, so no
    // header's fingerprint finds it.
    std::uint64_t fingerprint;
    Form form;
    std::uint32_t ptrWords; // of an element
    // One, Fixed or List: the header's counts, as the header's second word holds
    // them (an object of the type has exactly those).
    std::uint64_t shape;
    const Type::Slot *slots;
    // One or ArrayOfOne: the slot's fingerprint and marks, here so that the
    // check of a pointer reads no other memory.
    std::uint64_t slotFingerprint;
    std::uint64_t slotMarks;
    std::uint64_t slotForbidden;
    const Type *type;
  };

  // The table by fingerprint, as a value to keep in registers.
  class Table {
  public:
    // The entry of the fingerprint's type, or null.
    const Entry *find(std::uint64_t fingerprint) const noexcept {
      const Entry *e = &entries_[fingerprint >> shift_ & mask_];
      return e->fingerprint == fingerprint ? e : nullptr;
    }

  private:
    friend class Types;
    const Entry *entries_;
    unsigned shift_;
    std::uint64_t mask_;
  };
  Table table() const noexcept {
    Table t;
    t.entries_ = table_.data();
    t.shift_ = shift_;
    t.mask_ = table_.size() - 1;
    return t;
  }

private:
  // Each type at the bits of its fingerprint from shift_ on, in a table of
  // a few times as many slots as types: the first such bits and size where
  // no two types meet. (Fingerprints are hashes, so that comes soon.) Types
  // that share a fingerprint have no such table, and none is looked for.
  void placeAll() {
    std::vector<std::uint64_t> fingerprints;
    for (const auto &k : types_)
      fingerprints.push_back(k.second->fingerprint);
    std::sort(fingerprints.begin(), fingerprints.end());
    const bool distinct =
        std::adjacent_find(fingerprints.begin(), fingerprints.end()) == fingerprints.end();
    for (std::size_t n = 4; distinct && n <= std::size_t{1} << 16; n *= 2) {
      if (n < 2 * types_.size())
        continue;
      for (unsigned shift = 0; shift + 16 <= 64; ++shift) {
        table_.assign(n, Entry{});
        bool apart = true;
        for (const auto &k : types_) {
          Entry &entry = table_[k.second->fingerprint >> shift & (n - 1)];
          apart = apart && entry.type == nullptr;
          entry = entryOf(*k.second);
        }
        if (apart) {
          // An empty entry's fingerprint leads to the entry after it.
          for (std::size_t i = 0; i < n; ++i)
            if (table_[i].type == nullptr)
              table_[i].fingerprint = std::uint64_t{(i + 1) & (n - 1)} << shift;
          shift_ = shift;
          tabled_ = true;
          return;
        }
      }
    }
    table_.assign(1, Entry{}); // never consulted
  }
  static Entry entryOf(const Type &t) {
    const ObjectHeader h{t.fingerprint, t.ptrWords, t.rawWords};
    Entry e{t.fingerprint, Form::Other, t.ptrWords, shapeOf(h), t.slots.data(), 0, 0, 0, &t};
    if (t.kind == ObjectKind::Box)
      e.form = t.ptrWords == 1 ? Form::One : Form::Fixed;
    else if (t.kind == ObjectKind::ListCell)
      e.form = Form::List;
    else if (t.kind == ObjectKind::Array && t.ptrWords == 1 && t.rawStride == 0)
      e.form = Form::ArrayOfOne;
    if (e.form == Form::One || e.form == Form::ArrayOfOne) {
      e.slotFingerprint = t.slots[0].fingerprint;
      e.slotMarks = t.slots[0].marks;
      e.slotForbidden = t.slots[0].forbidden;
    }
    return e;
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
    for (std::size_t k = 0; k < t.slots.size(); ++k) {
      const SlotType &slot = t.slots[k];
      type->slots.push_back({0, slot.shared ? reachedMark : reachedMark | uniqueMark,
                             slot.shared ? uniqueMark : reachedMark, slot.nullable, slot.shared,
                             t.kind == ObjectKind::ListCell && k == 0, &slot, nullptr});
    }
    unresolved_.push_back(type.get());
    types_.emplace_back(&t, std::move(type));
    return *types_.back().second;
  }

  std::vector<std::pair<const ObjectType *, std::unique_ptr<Type>>> types_;
  std::vector<Type *> unresolved_; // of types_, whose slots' targets are to be found
  std::vector<Entry> table_;       // by fingerprint
  unsigned shift_ = 0;
  bool tabled_ = false;
};

// A count word and count things of unit bytes fill the plain words exactly.
inline bool fitsCounted(const ObjectHeader &h, std::uint64_t count, std::uint32_t unit) {
  const std::uint64_t room = (std::uint64_t{h.rawWords} - 1) * 8;
  if (unit == 0)
    return h.rawWords == 1;
  return count <= room / unit && 1 + wordsFor(count * unit) == h.rawWords;
}

bool validCodePoints(const std::byte *raw) {
  const std::uint64_t n = loadWord(raw);
  for (std::uint64_t i = 0; i < n; ++i) {
    char32_t c;
    std::memcpy(&c, raw + 8 + 4 * i, sizeof c);
    if (c > 0x10FFFF)
      return false;
  }
  return true;
}

// The text or byte string at `object` with header h has the sizes of type
// t: a length that fits its words, and valid code points.
bool hasStringShape(const ObjectHeader &h, const std::byte *object, const Type &t) {
  const std::byte *raw = object + sizeof(ObjectHeader);
  return h.ptrWords == 0 && h.rawWords >= 1 && fitsCounted(h, loadWord(raw), t.rawBytes) &&
         (t.kind == ObjectKind::Bytes || validCodePoints(raw));
}

// The object at `object` with header h has the sizes of type t, and holds
// what t's plain data must be: for an array, a count of elements that fits
// its words.
[[gnu::always_inline]] inline bool hasShape(const ObjectHeader &h, const std::byte *object,
                                            const Type &t) {
  switch (t.kind) {
  case ObjectKind::Box:
  case ObjectKind::ListCell:
    return h.ptrWords == t.ptrWords && h.rawWords == t.rawWords;
  case ObjectKind::Array: {
    if (h.rawWords < 1)
      return false;
    const std::uint64_t n = loadWord(object + sizeof(ObjectHeader) + 8 * std::uint64_t{h.ptrWords});
    // n elements of t.ptrWords pointer words each (n at most h.ptrWords,
    // so the product does not overflow).
    const bool pointersFit =
        t.ptrWords == 0 ? h.ptrWords == 0 : n <= h.ptrWords && n * t.ptrWords == h.ptrWords;
    return pointersFit && fitsCounted(h, n, t.rawStride);
  }
  case ObjectKind::Text:
  case ObjectKind::Bytes:
    break;
  }
  return hasStringShape(h, object, t);
}

class FixUp {
public:
  // For blocks of `words` words in all, `count` of them, holding a root of
  // rootType.
  FixUp(std::uint64_t words, std::size_t count, const ObjectType &rootType)
      : words_(words), marks_(4 * words) {
    blocks_.reserve(count);
    rootType_ = &types_.closure(rootType);
    everyTypeChecked_ = types_.tabled();
  }

  // Checks a block just filled with size bytes, while they are in the
  // cache, and moves the pointers it can.
  // The next block and its source (null: none or unknown) are read ahead
  // meanwhile, so that its copy finds them in the cache.
  void scan(const Block &block, std::uint64_t size, const Ahead &next) {
    blocks_.push_back(Checked{block.memory, size, 0, nextWord_});
    nextWord_ += wordsInBitmaps(size);
    Checked &b = blocks_.back();
    whole_ = whole_ && readBlockHeader(b) && checkBlock(b, next);
  }

  // The root, moved and checked, or null when the data are refused.
  const ObjectHeader *run(std::uint64_t root) {
    if (!whole_ || root == 0 || !old_.reset(blocks_, [](const Checked &b) { return b.oldStart; }) ||
        !moveWaiting())
      return nullptr;
    Marks m = marks(Checked{nullptr, 0, 0, 0});
    Place r{};
    if (!find(m, root, r))
      return nullptr;
    if (everyTypeChecked_) {
      const Type::Slot rootSlot{rootType_->fingerprint,
                                reached | unique,
                                reached,
                                false,
                                false,
                                false,
                                nullptr,
                                rootType_};
      everyTypeChecked_ = note(m, r, rootSlot, 0) && listsEnd();
    }
    if (!everyTypeChecked_ && !walk(r))
      return nullptr;
    return objectAt(addressOf(r.object));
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
    const std::uint64_t self = addressOf(b.memory);
    std::memcpy(b.memory + offsetof(BlockHeader, self), &self, sizeof self);
    return true;
  }

  // The marks of a word of the blocks, four bits of the bitmap per word
  // (a bitmap word holds those of 16 words): an object starts there; a
  // pointer of an object reaches the object there; ... through a slot that
  // is not shared. Side by side, so that the check of a pointer reads and
  // writes one bitmap word, and the end of a block's check compares what
  // the pointers reached with the starts in the same words.
  static constexpr std::uint64_t start = 1;
  static constexpr std::uint64_t reached = reachedMark;
  static constexpr std::uint64_t unique = uniqueMark;
  // Each kind of mark over the 16 words of a bitmap word.
  static constexpr std::uint64_t everyWord = 0x1111111111111111;

  // The bitmap's words, the block under the check (none: size 0) and the
  // block of the last old address found elsewhere, for the loops (where
  // they stay in registers).
  struct Marks {
    std::uint64_t *marks;
    Checked current;
    const Checked *last;
  };
  Marks marks(const Checked &current) { return Marks{marks_.words(), current, &blocks_.front()}; }
  static bool has(const std::uint64_t *marks, std::uint64_t word, std::uint64_t mark) noexcept {
    return (marks[word / 16] >> (4 * (word % 16)) & mark) != 0;
  }
  static void mark(std::uint64_t *marks, std::uint64_t word, std::uint64_t mark) noexcept {
    marks[word / 16] |= mark << (4 * (word % 16));
  }

  // Where an old address lies, all blocks being known: on a word of a
  // block (true; `to` is the place there, an object's start or not), or
  // nowhere (false). The block of the last address found is tried first.
  bool locate(Marks &m, std::uint64_t old, Place &to) noexcept {
    std::uint64_t off = old - m.last->oldStart;
    if (off >= m.last->size) {
      const std::size_t i = old_.find(old);
      if (i == BlockRanges::none)
        return false;
      m.last = &blocks_[i];
      off = old - m.last->oldStart;
    }
    to = Place{m.last->memory + off, m.last->firstWord + off / 8};
    return off % 8 == 0;
  }
  // The object that starts at an old address, all blocks being known.
  bool find(Marks &m, std::uint64_t old, Place &to) noexcept {
    return locate(m, old, to) && has(m.marks, to.word, start);
  }

  // A pointer word that leads out of its block, which waits for the last
  // block: the slot that reads it (null: not checked against one), its
  // object's word, and the old address it holds, then the object found
  // there.
  struct Waiting {
    std::byte *pointer;
    const Type::Slot *slot;
    std::uint64_t from;
    std::uint64_t old;
    Place to;
  };
  [[gnu::noinline]] void wait(std::byte *p, const Type::Slot *s, std::uint64_t from,
                              std::uint64_t old) {
    waiting_.push_back(Waiting{p, s, from, old, {}});
  }

  // What the check of a pointer word found: the pointer is sound and
  // passes the checks of its slot; it is sound but fails them (the walk from
  // the root will decide); or the data are refused.
  enum class Moved { Typed, Untyped, Refused };

  // The pointer word at p, of the object whose first word is from in the
  // block under the check. An address in the block is taken as an object's
  // start and marked as a target, which the end of the block's check
  // compares with the starts found; the pointer is moved. An address
  // outside the block waits for the last block, with the slot that reads it
  // (null: none).
  [[gnu::always_inline]] Moved movePointer(Marks &m, std::byte *p, const Type::Slot *s,
                                           std::uint64_t from) {
    const std::uint64_t old = loadWord(p);
    if (old == 0)
      return s == nullptr || s->nullable ? Moved::Typed : Moved::Untyped;
    const std::uint64_t off = old - m.current.oldStart;
    if (off >= m.current.size) {
      wait(p, s, from, old);
      return Moved::Typed;
    }
    if (off % 8 != 0)
      return Moved::Refused;
    const Place to{m.current.memory + off, m.current.firstWord + off / 8};
    storeWord(p, addressOf(to.object));
    if (s == nullptr) {
      mark(m.marks, to.word, reached);
      return Moved::Typed;
    }
    return note(m, to, *s, from) ? Moved::Typed : Moved::Untyped;
  }

  // The pointer words from p to end, moved without a slot; false when one
  // is refused.
  bool moveUntyped(Marks &m, std::byte *p, const std::byte *end, std::uint64_t from) {
    for (; p != end; p += 8)
      if (movePointer(m, p, nullptr, from) == Moved::Refused)
        return false;
    return true;
  }

  // The object at `to` (read only as far as its fingerprint, which a block
  // has room for wherever an object may start) is reached through slot s of
  // the object at from: of the slot's type, and reached through shared
  // slots only if more than once. A link to a cell at an earlier word (or
  // itself) is noted for the check that lists end.
  [[gnu::always_inline]] bool note(Marks &m, Place to, const Type::Slot &s, std::uint64_t from) {
    const bool again = has(m.marks, to.word, reached);
    mark(m.marks, to.word, reached);
    if (loadWord(to.object) != s.fingerprint)
      return false;
    if (again) {
      if (!s.shared || has(m.marks, to.word, unique))
        return false;
    } else if (!s.shared) {
      mark(m.marks, to.word, unique);
    }
    if (s.link && to.word <= from) [[unlikely]]
      backLinks_.push_back(from);
    return true;
  }

  // The check of a block just filled, in one pass from its header to its
  // end while its bytes are in the cache. Its objects follow one another,
  // each whole inside it; their starts are marked; those of a known type
  // are checked against it, until one fails; and their pointer words are
  // moved.
  bool checkBlock(const Checked &b, const Ahead &next) {
    Marks m = marks(b);
    std::uint64_t off = sizeof(BlockHeader);
    if (everyTypeChecked_) {
      const Moved typed = checkTyped(m, off, next);
      if (typed == Moved::Refused)
        return false;
      everyTypeChecked_ = typed == Moved::Typed;
    }
    if (off < b.size && !checkUntyped(m, off))
      return false;
    // The pointers into the block led to objects' starts.
    const std::uint64_t first = b.firstWord / 16;
    const std::uint64_t end = (b.firstWord + b.size / 8 + 15) / 16;
    std::uint64_t stray = 0;
    for (std::uint64_t k = first; k < end; ++k)
      stray |= m.marks[k] >> 1 & ~m.marks[k];
    return (stray & everyWord) == 0;
  }

  // The header of the object at off in the block under the check: the
  // object lies whole inside the block; its start is marked, and off moves
  // past it.
  [[gnu::always_inline]] static bool nextObject(Marks &m, std::uint64_t &off, ObjectHeader &h,
                                                std::uint64_t &from) {
    const std::uint64_t size = m.current.size;
    if (size - off < sizeof(ObjectHeader))
      return false;
    h = loadHeader(m.current.memory + off);
    const std::uint64_t bytes = objectBytes(h);
    if (bytes > size - off)
      return false;
    from = m.current.firstWord + off / 8;
    mark(m.marks, from, start);
    off += bytes;
    return true;
  }

  // What the run of plain objects of a block reads: the block, the
  // bitmap's words from the block's, and the table of types.
  struct Run {
    std::byte *memory;
    std::uint64_t oldStart;
    std::uint64_t words;
    std::uint64_t *marks;
    Types::Table types;
    // From an object to the same place in the next block's source, and in
    // the next block.
    std::uintptr_t aheadSource;
    std::uintptr_t aheadBlock;
  };
  // Where the run stopped: at `object`, which is
  //   Untouched  the end of the block, or an object to be checked in full;
  //   Partial    an object of its type's sizes whose start is marked and
  //              whose pointer words before `at` are done, the ones from
  //              `at` on to be checked;
  //   Failed     an object whose pointer word at `at` was moved and marked
  //              but reaches its target again where its slot does not allow
  //              it (the pointer words before it are done, the ones after
  //              it are not).
  enum class Stop { Untouched, Partial, Failed };
  struct RunEnd {
    std::byte *object;
    std::byte *at;
    Stop stop;
  };

  // The objects from `object` on, as long as they are plain: of a type of
  // the form One, Fixed or ArrayOfOne and of its sizes, with every pointer
  // word leading to an object of its slot's type in the block, which is
  // what most objects are. Their starts and targets are marked and their
  // pointers moved as checkTyped does, in a loop of its own that keeps only
  // the block and the table in registers.
  [[gnu::noinline]] static RunEnd plainRun(const Run &run, std::byte *object,
                                           std::byte *const blockEnd) noexcept {
    std::byte *const memory = run.memory;
    const std::uint64_t oldStart = run.oldStart;
    const std::uint64_t words = run.words;
    std::uint64_t *const marks = run.marks;
    const Types::Table types = run.types;
    const std::uintptr_t aheadSource = run.aheadSource;
    const std::uintptr_t aheadBlock = run.aheadBlock;
    // The pointer word at p, read as a slot whose target has the
    // fingerprint and whose marks are slotMarks and forbidden: Typed, moved and marked;
    // Untyped, moved and marked but reached before where the slot or an
    // earlier one does not allow it; Refused, untouched because it does not
    // lead to an object of the fingerprint in the block (an old address 0,
    // outside the block or off a word gives a word beyond the block's once
    // turned by three bits).
    const auto move = [&](std::byte *p, std::uint64_t fingerprint, std::uint64_t slotMarks,
                          std::uint64_t forbidden) {
      const std::uint64_t word = std::rotr(loadWord(p) - oldStart, 3);
      if (word >= words || loadWord(memory + 8 * word) != fingerprint)
        return Moved::Refused;
      storeWord(p, addressOf(memory + 8 * word));
      const unsigned shift = 4 * (word % 16);
      const std::uint64_t before = marks[word / 16];
      marks[word / 16] = before | slotMarks << shift;
      return (before & forbidden << shift) == 0 ? Moved::Typed : Moved::Untyped;
    };
    while (blockEnd - object >= static_cast<std::ptrdiff_t>(sizeof(ObjectHeader))) {
      // The next block and its source, as far into them as the object is
      // into this one (a prefetch touches nothing that is not there).
      __builtin_prefetch(reinterpret_cast<const void *>(addressOf(object) + aheadSource));
      __builtin_prefetch(reinterpret_cast<const void *>(addressOf(object) + aheadBlock), 1);
      const ObjectHeader h = loadHeader(object);
      const Types::Entry *t = types.find(h.type);
      const std::uint64_t bytes = objectBytes(h);
      if (t == nullptr || bytes > static_cast<std::uint64_t>(blockEnd - object))
        break;
      std::byte *const p = object + sizeof(ObjectHeader);
      std::byte *const end = p + 8 * std::uint64_t{h.ptrWords};
      const Types::Form form = t->form;
      if (form == Types::Form::One || form == Types::Form::Fixed
              ? shapeOf(h) != t->shape
              : form != Types::Form::ArrayOfOne || h.rawWords != 1 || loadWord(end) != h.ptrWords)
        break;
      const std::uint64_t from = static_cast<std::uint64_t>(object - memory) / 8;
      marks[from / 16] |= start << 4 * (from % 16);
      std::byte *q = p;
      Moved moved = Moved::Typed;
      if (form == Types::Form::Fixed) {
        for (const Type::Slot *s = t->slots; moved == Moved::Typed && q != end; ++s, q += 8)
          moved = move(q, s->fingerprint, s->marks, s->forbidden);
      } else {
        for (; moved == Moved::Typed && q != end; q += 8)
          moved = move(q, t->slotFingerprint, t->slotMarks, t->slotForbidden);
      }
      if (moved != Moved::Typed)
        return RunEnd{object, q - 8, moved == Moved::Refused ? Stop::Partial : Stop::Failed};
      object += bytes;
    }
    return RunEnd{object, nullptr, Stop::Untouched};
  }

  // The objects from off on, each checked against its type if it has a
  // known one, until the end of the block (Typed) or until one fails a
  // check of its type (Untyped: its pointers are moved all the same, and
  // off is the object after it). Plain objects go through plainRun; the
  // others, and the rest of an object that plainRun leaves, are checked
  // here.
  [[gnu::noinline]] Moved checkTyped(Marks &m, std::uint64_t &at, const Ahead &next) {
    std::byte *const memory = m.current.memory;
    std::byte *const blockEnd = memory + m.current.size;
    const std::uint64_t sizeWords = m.current.size / 8;
    const std::uint64_t oldStart = m.current.oldStart;
    const std::uint64_t firstWord = m.current.firstWord;
    std::uint64_t *const marks = m.marks + firstWord / 16;
    const Types::Table types = types_.table();
    // How far the next block and its source lie from this block (0: none
    // or unknown).
    const auto distance = [&](const void *to) -> std::uintptr_t {
      return to == nullptr ? 0 : reinterpret_cast<std::uintptr_t>(to) - addressOf(memory);
    };
    const Run run{
        memory, oldStart, sizeWords, marks, types, distance(next.source), distance(next.block)};
    std::byte *object = memory + at;
    Moved result = Moved::Typed;
    // Each object whose header lies whole inside the block (the block's
    // last word alone is too short for one).
    while (result == Moved::Typed &&
           blockEnd - object >= static_cast<std::ptrdiff_t>(sizeof(ObjectHeader))) {
      const RunEnd plain = plainRun(run, object, blockEnd);
      object = plain.object;
      if (blockEnd - object < static_cast<std::ptrdiff_t>(sizeof(ObjectHeader)))
        break;
      const ObjectHeader h = loadHeader(object);
      const std::uint64_t bytes = objectBytes(h);
      if (bytes > static_cast<std::uint64_t>(blockEnd - object)) {
        result = Moved::Refused;
        break;
      }
      const std::uint64_t from = firstWord + static_cast<std::uint64_t>(object - memory) / 8;
      std::byte *const first = object + sizeof(ObjectHeader);
      std::byte *const end = first + 8 * std::uint64_t{h.ptrWords};
      const Types::Entry *t = types.find(h.type);
      std::byte *p = first;
      bool shaped = true;
      switch (plain.stop) {
      case Stop::Untouched:
        mark(m.marks, from, start);
        shaped = t != nullptr && hasEntryShape(h, object, *t);
        break;
      case Stop::Partial:
        p = plain.at;
        break;
      case Stop::Failed:
        result = Moved::Untyped;
        p = plain.at + 8;
        break;
      }
      object += bytes;
      if (!shaped) {
        // Of a type that the root does not lead to, or not of its type's
        // sizes: the pointers are only moved.
        if (!moveUntyped(m, p, end, from))
          result = Moved::Refused;
        else if (t != nullptr)
          result = Moved::Untyped;
        continue;
      }
      // The slots of each element in turn (the shape is checked, so the
      // pointer words are whole elements). Each pointer is moved and its
      // target noted as note() does; from the first that fails its slot
      // on, the object's pointers are only moved.
      std::uint32_t k = static_cast<std::uint32_t>((p - first) / 8 % std::max(t->ptrWords, 1u));
      for (; p != end && result == Moved::Typed; p += 8) {
        const Type::Slot &s = t->slots[k];
        if (++k == t->ptrWords)
          k = 0;
        result = movePointer(m, p, &s, from);
      }
      if (result == Moved::Untyped && !moveUntyped(m, p, end, from))
        result = Moved::Refused;
    }
    // The loop ended at the block's end, or before a word too few for a
    // header.
    if (result == Moved::Typed && object != blockEnd)
      result = Moved::Refused;
    at = static_cast<std::uint64_t>(object - memory);
    return result;
  }

  // The object at `object` with header h has the sizes of the entry's type.
  static bool hasEntryShape(const ObjectHeader &h, const std::byte *object, const Types::Entry &t) {
    switch (t.form) {
    case Types::Form::One:
    case Types::Form::Fixed:
    case Types::Form::List:
      return shapeOf(h) == t.shape;
    case Types::Form::ArrayOfOne:
      // As hasShape has it for one pointer word and no plain data per
      // element.
      return h.rawWords == 1 &&
             loadWord(object + sizeof(ObjectHeader) + 8 * std::uint64_t{h.ptrWords}) == h.ptrWords;
    case Types::Form::Other:
      break;
    }
    return hasShape(h, object, *t.type);
  }

  // The objects from off on, their pointers only moved.
  [[gnu::always_inline]] bool checkUntyped(Marks &m, std::uint64_t off) {
    while (off < m.current.size) {
      std::byte *const object = m.current.memory + off;
      ObjectHeader h;
      std::uint64_t from;
      if (!nextObject(m, off, h, from))
        return false;
      std::byte *const p = object + sizeof(ObjectHeader);
      if (!moveUntyped(m, p, p + 8 * std::uint64_t{h.ptrWords}, from))
        return false;
    }
    return true;
  }

  // The pointers that led out of their blocks, all blocks being known: the
  // places they lead to are found first, then whether objects start there,
  // then the objects are checked, each step fetching into the cache what
  // the next reads (the places lie anywhere in the blocks).
  bool moveWaiting() {
    Marks m = marks(Checked{nullptr, 0, 0, 0});
    for (Waiting &w : waiting_) {
      if (!locate(m, w.old, w.to))
        return false;
      __builtin_prefetch(m.marks + w.to.word / 16);
    }
    for (const Waiting &w : waiting_) {
      if (!has(m.marks, w.to.word, start))
        return false;
      __builtin_prefetch(w.to.object);
    }
    bool typed = everyTypeChecked_;
    for (const Waiting &w : waiting_) {
      storeWord(w.pointer, addressOf(w.to.object));
      if (w.slot != nullptr && typed)
        typed = note(m, w.to, *w.slot, w.from);
    }
    everyTypeChecked_ = typed;
    return true;
  }

  // The list cell at a word (one noted as linking back).
  Place cellAt(std::uint64_t word) const noexcept {
    auto b = std::upper_bound(blocks_.begin(), blocks_.end(), word,
                              [](std::uint64_t w, const Checked &c) { return w < c.firstWord; });
    --b;
    return Place{b->memory + 8 * (word - b->firstWord), word};
  }

  // No list loops. Only a list that links back somewhere can loop, so the
  // lists from each cell that does are followed (their links are moved and
  // lead to cells of the same type), each cell once.
  bool listsEnd() {
    if (backLinks_.empty())
      return true;
    makeListBits();
    for (const std::uint64_t start : backLinks_) {
      const Place first = cellAt(start);
      for (Place cell = first; !done_->test(cell.word);) {
        if (walking_->test(cell.word))
          return false;
        walking_->set(cell.word);
        const std::uint64_t next = loadWord(cell.object + sizeof(ObjectHeader));
        if (next == 0)
          break;
        cell = placeOf(next);
      }
      endWalk(first);
    }
    return true;
  }

  // The cells of a list from cell on, up to where a walk along it stopped,
  // are no longer on it, and done.
  void endWalk(Place cell) {
    while (walking_->test(cell.word)) {
      walking_->clear(cell.word);
      done_->set(cell.word);
      const std::uint64_t next = loadWord(cell.object + sizeof(ObjectHeader));
      if (next == 0)
        break;
      cell = placeOf(next);
    }
  }

  void makeListBits() {
    if (!done_) {
      done_.emplace(words_);
      walking_.emplace(words_);
    } else {
      done_->clearAll();
      walking_->clearAll();
    }
  }

  struct Item {
    Place place;
    const Type *type;
  };

  // The typed walk from the root, when an object of a known type failed a
  // check (all pointers are moved and lead to objects' starts by now).
  // Everything reachable from the root has the type that reads it: the
  // object's fingerprint, sizes that fit the type, and pointers that again
  // reach objects of their slots' types (0 only where a slot allows it).
  // Beyond types, the graph is one that a copy can make: an object that is
  // not shared (reached through a slot that is not shared) is reached once,
  // and the cells of a list never lead back to themselves. So a view of an
  // imported region is a tree, but for shared_ptr and Lazy targets, and
  // every list ends.
  bool walk(Place root) {
    // Only the starts stay.
    std::uint64_t *const words = marks_.words();
    for (std::uint64_t k = 0; k < (4 * words_ + 63) / 64; ++k)
      words[k] &= everyWord * start;
    makeListBits();
    Marks m = marks(Checked{nullptr, 0, 0, 0});
    if (!reach(m, root, *rootType_, false))
      return false;
    while (!work_.empty())
      if (!check(m, work_.pop()))
        return false;
    return true;
  }

  // The object of an item taken off the queue.
  bool check(Marks &m, const Item &item) {
    const ObjectHeader h = loadHeader(item.place.object);
    const Type &t = *item.type;
    if (h.type != t.fingerprint || !hasShape(h, item.place.object, t))
      return false;
    if (t.kind == ObjectKind::ListCell)
      return checkList(m, item);
    // The slots of each element, in order.
    std::byte *p = item.place.object + sizeof(ObjectHeader);
    for (std::uint32_t i = 0, k = 0; i < h.ptrWords; ++i, p += 8) {
      if (!checkSlot(m, p, t.slots[k]))
        return false;
      if (++k == t.ptrWords)
        k = 0;
    }
    return true;
  }

  // The moved pointer word at p: 0 (null), or the address of the object
  // `to` (then not null).
  void follow(const std::byte *p, Place &to, bool &null) noexcept {
    const std::uint64_t address = loadWord(p);
    null = address == 0;
    if (!null)
      to = placeOf(address);
  }

  // The pointer word at p, read as slot s: 0 where s allows it, or an
  // object reached as s's target.
  bool checkSlot(Marks &m, const std::byte *p, const Type::Slot &s) {
    Place to{};
    bool null = false;
    follow(p, to, null);
    return null ? s.nullable : reach(m, to, *s.target, s.shared);
  }

  // The object at place is reached as type through a slot shared or not. A
  // first reach queues it, and its type is checked when it is taken off the
  // queue; a later reach checks the type at once.
  bool reach(Marks &m, Place place, const Type &type, bool shared) {
    if (has(m.marks, place.word, reached))
      return shared && !has(m.marks, place.word, unique) && isA(place, type);
    mark(m.marks, place.word, shared ? reached : reached | unique);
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
    for (Place cell = item.place;;) {
      if (done_->test(cell.word))
        break; // its list was checked from an earlier head
      const ObjectHeader h = loadHeader(cell.object);
      const std::byte *ptrs = cell.object + sizeof(ObjectHeader);
      if (h.ptrWords != t.ptrWords || h.rawWords != t.rawWords)
        return false;
      done_->set(cell.word);
      walking_->set(cell.word);
      for (std::uint32_t k = 1; k < t.ptrWords; ++k)
        if (!checkSlot(m, ptrs + 8 * k, t.slots[k]))
          return false;
      Place next{};
      bool end = false;
      follow(ptrs, next, end);
      if (end)
        break;
      if (!isA(next, t) || walking_->test(next.word))
        return false;
      mark(m.marks, next.word, reached);
      cell = next;
    }
    endWalk(item.place);
    return true;
  }

  // The object at a moved pointer's address.
  Place placeOf(std::uint64_t address) {
    if (new_.empty())
      new_.reset(blocks_, [](const Checked &b) { return addressOf(b.memory); });
    const Checked &b = blocks_[new_.find(address)];
    const std::uint64_t off = address - addressOf(b.memory);
    return Place{b.memory + off, b.firstWord + off / 8};
  }

  Types types_;
  const Type *rootType_;
  std::vector<Checked> blocks_;
  std::uint64_t nextWord_ = 0;
  bool whole_ = true; // every block so far is sound, and so are its pointers
  // Every object of a known type so far passed the checks that make the
  // walk from the root unneeded.
  bool everyTypeChecked_;
  std::uint64_t words_;                  // of all the blocks
  Bits marks_;                           // per word: start, reached and unique, as above
  std::vector<Waiting> waiting_;         // pointers into blocks not yet filled
  std::vector<std::uint64_t> backLinks_; // list cells whose links lead to an earlier word
  // Made when a list is followed:
  std::optional<Bits> done_;    // per word: the list cell there has been checked
  std::optional<Bits> walking_; // per word: the list cell there is on the list being followed
  Stack<Item> work_;            // objects reached, to be checked
  BlockRanges old_;             // blocks by the addresses they had
  BlockRanges new_;             // blocks by their addresses now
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
    words += wordsInBitmaps(sizes[usable]); // at most 2^34 each
    if (words > maxBlockBytes * 8)
      words = maxBlockBytes * 8; // more than the bitmaps can have: they fail
    ++usable;
  }
  if (usable == 0)
    return std::nullopt;
  FixUp fix(words, usable, rootType);
  Chain chain;
  chain.blocks.reserve(usable);
  const auto allocate = [&](std::size_t i) {
    chain.blocks.push_back(
        allocateBlock(sizes[i], filler.writesEveryByte ? Contents::Written : Contents::Zero));
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (i == usable)
      return std::nullopt;
    if (chain.blocks.size() == i)
      allocate(i);
    filler.fill(filler.context, chain.blocks[i].memory, sizes[i]);
    // The next block is allocated before this one is checked, so that the
    // check reads it ahead, and its source if the filler tells it.
    Ahead ahead{};
    if (i + 1 < usable) {
      allocate(i + 1);
      ahead.block = chain.blocks[i + 1].memory;
      ahead.source = filler.source != nullptr ? filler.source(filler.context, i + 1) : nullptr;
    }
    fix.scan(chain.blocks[i], sizes[i], ahead);
  }
  const ObjectHeader *moved = fix.run(root);
  if (moved == nullptr)
    return std::nullopt;
  auto state = std::make_shared<RegionState>(defaultBlockSize);
  state->adoptBlocks(std::exchange(chain.blocks, {}));
  return Imported{RegionAccess::make(std::move(state)), moved};
}

} // namespace Kiln::Compact::detail
