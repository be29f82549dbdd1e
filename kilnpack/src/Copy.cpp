// Copying a value graph into a region, from a worklist.
#include "RegionState.hpp"

#include <Kiln/Compact/Region.hpp>
#include <Kiln/Exception.hpp>
#include <Kiln/Text.hpp>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace Kiln::Compact::detail {

namespace {

// A pointer word still to be written: source is copied as type, and the address of the copy is
// stored through slot, which must stay valid until then. With a null key the value is not looked
// up as shared.
struct Task {
  std::uint64_t *slot;
  const void *source;
  const ObjectType *type;
  const void *key;
};

// What copying with sharing has copied: (source address, type) to the copy.
// Open addressing with linear probing; keys are never null.
class CopiedTable {
public:
  const ObjectHeader *find(const void *key, std::uint64_t type) const noexcept {
    if (slots_.empty())
      return nullptr;
    // The probe ends because at least half the slots are empty. Entries are not removed, so an
    // empty slot proves that the key is absent.
    for (std::size_t i = indexOf(key, type);; i = (i + 1) & mask()) {
      const Slot &s = slots_[i];
      if (s.key == nullptr)
        return nullptr;
      if (s.key == key && s.type == type)
        return s.copy;
    }
  }
  // key is not in the table.
  void insert(const void *key, std::uint64_t type, const ObjectHeader *copy) {
    // The new entry is counted before it is placed: with 64 slots, the 33rd gives 66 > 64 and the
    // table doubles first.
    if (2 * (count_ + 1) > slots_.size())
      grow();
    place(Slot{key, type, copy});
    ++count_;
  }

private:
  struct Slot {
    const void *key;
    std::uint64_t type;
    const ObjectHeader *copy;
  };
  std::size_t mask() const noexcept { return slots_.size() - 1; }
  std::size_t indexOf(const void *key, std::uint64_t type) const noexcept {
    // The type is mixed in because an object and its first member can share an address. The shifts
    // bring high bits down, as the mask keeps only the low ones.
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(key) ^ type;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<std::size_t>(h) & mask();
  }
  void place(const Slot &s) noexcept {
    std::size_t i = indexOf(s.key, s.type);
    while (slots_[i].key != nullptr)
      i = (i + 1) & mask();
    slots_[i] = s;
  }
  // The mask changes with the size, so the entries are placed anew. The new table is allocated
  // before the swap, so a failed allocation leaves the old one intact.
  void grow() {
    std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()), Slot{nullptr, 0, nullptr});
    old.swap(slots_);
    for (const Slot &s : old)
      if (s.key != nullptr)
        place(s);
  }
  std::vector<Slot> slots_; // size a power of two, at most half full
  std::size_t count_ = 0;
};

struct CopierState {
  RegionState &region;
  bool sharing;
  std::vector<Task> work;
  CopiedTable copies;
};

// Stores the length in one word, then the code points: three of them take 12 bytes, so two words,
// and the object has three plain words in all. The null key keeps the text out of the table of
// copies.
const ObjectHeader *copyText(const void *source, Copier &c, const void *) {
  const auto &t = *static_cast<const Kiln::Text *>(source);
  const std::uint64_t n = t.size();
  const NewObject o = c.allocate(textType(), 0, 1 + wordsFor(n * sizeof(char32_t)), nullptr);
  std::memcpy(o.raw, &n, sizeof n);
  std::memcpy(o.raw + 8, t.data(), n * sizeof(char32_t));
  return o.header;
}

const ObjectHeader *copyBytes(const void *source, Copier &c, const void *) {
  const auto &s = *static_cast<const std::string *>(source);
  const std::uint64_t n = s.size();
  const NewObject o = c.allocate(bytesType(), 0, 1 + wordsFor(n), nullptr);
  std::memcpy(o.raw, &n, sizeof n);
  std::memcpy(o.raw + 8, s.data(), n);
  return o.header;
}

ObjectType plainType(ObjectKind kind, const char *name, std::uint32_t unit, CopyFunction copy) {
  return ObjectType{kind, fingerprintOf(std::string("kilnpack ") + name), 0, unit, unit, {}, name,
                    copy};
}

} // namespace

struct CopierAccess {
  static CopierState &state(const Copier &c) noexcept {
    return *static_cast<CopierState *>(c.impl_);
  }
  static Copier make(CopierState &s) noexcept { return Copier(&s); }
};

const ObjectType &textType() {
  static const ObjectType t = plainType(ObjectKind::Text, "text", sizeof(char32_t), &copyText);
  return t;
}

const ObjectType &bytesType() {
  static const ObjectType t = plainType(ObjectKind::Bytes, "bytes", 1, &copyBytes);
  return t;
}

void throwTooLarge() {
  throw ErrorCall("compact: a value is too large for one region object");
}

// Queues the value instead of copying it at once, so that a deep graph does not use up the call
// stack.
void Copier::refer(std::uint64_t *slot, const void *source, const ObjectType &type,
                   const void *key) {
  CopierState &s = CopierAccess::state(*this);
  if (s.sharing && key != nullptr) {
    if (const ObjectHeader *copied = s.copies.find(key, type.fingerprint)) {
      *slot = addressOf(copied);
      return;
    }
  }
  s.work.push_back(Task{slot, source, &type, key});
}

NewObject Copier::allocate(const ObjectType &type, std::uint64_t ptrWords, std::uint64_t rawWords,
                           const void *key) {
  // The header keeps both counts in 32 bits; refusing larger ones here also keeps the byte size
  // below from overflowing.
  if (ptrWords > UINT32_MAX || rawWords > UINT32_MAX)
    throwTooLarge();
  CopierState &s = CopierAccess::state(*this);
  std::byte *p = s.region.allocate(sizeof(ObjectHeader) + 8 * (ptrWords + rawWords));
  auto *h = new (p) ObjectHeader{type.fingerprint, static_cast<std::uint32_t>(ptrWords),
                                 static_cast<std::uint32_t>(rawWords)};
  // Recorded before the object's own pointers are filled, so that a cycle back to it finds this
  // copy instead of copying without end.
  if (s.sharing && key != nullptr)
    s.copies.insert(key, type.fingerprint, h);
  auto *ptrs = reinterpret_cast<std::uint64_t *>(h + 1);
  return NewObject{h, ptrs, reinterpret_cast<std::byte *>(ptrs + ptrWords)};
}

const ObjectHeader *Copier::find(const void *key, const ObjectType &type) const {
  const CopierState &s = CopierAccess::state(*this);
  if (!s.sharing || key == nullptr)
    return nullptr;
  return s.copies.find(key, type.fingerprint);
}

const ObjectHeader *copyIn(const Region &r, const void *source, const ObjectType &boxType,
                           bool sharing) {
  RegionState &region = RegionAccess::state(r);
  const std::lock_guard lock(region.mutex);
  CopierState state{region, sharing, {}, {}};
  Copier copier = CopierAccess::make(state);
  std::uint64_t root = 0;
  state.work.push_back(Task{&root, source, &boxType, nullptr});
  while (!state.work.empty()) {
    // Taken by value, because the copy function may queue more tasks and so move the vector's
    // storage.
    const Task t = state.work.back();
    state.work.pop_back();
    // Two slots can queue the same key before either is copied; the task taken second then gets
    // the address of the first one's copy.
    if (const ObjectHeader *copied = copier.find(t.key, *t.type)) {
      *t.slot = addressOf(copied); // copied since the task was made
      continue;
    }
    *t.slot = addressOf(t.type->copy(t.source, copier, t.key));
  }
  return objectAt(root);
}

} // namespace Kiln::Compact::detail
