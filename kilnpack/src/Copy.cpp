// Copying a value graph into a region, from a worklist.
#include "RegionState.hpp"

#include <Kiln/Compact/Region.hpp>
#include <Kiln/Exception.hpp>
#include <Kiln/Text.hpp>

#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace Kiln::Compact::detail {

namespace {

struct Task {
  std::uint64_t *slot;
  const void *source;
  const ObjectType *type;
  const void *key;
};

struct ShareKey {
  const void *key;
  std::uint64_t type;
  friend bool operator==(const ShareKey &, const ShareKey &) = default;
};
struct ShareKeyHash {
  std::size_t operator()(const ShareKey &k) const noexcept {
    return std::hash<const void *>{}(k.key) ^ (k.type * 0x9e3779b97f4a7c15ULL);
  }
};

struct CopierState {
  RegionState &region;
  bool sharing;
  std::vector<Task> work;
  std::unordered_map<ShareKey, const ObjectHeader *, ShareKeyHash> copies;
};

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

void Copier::refer(std::uint64_t *slot, const void *source, const ObjectType &type,
                   const void *key) {
  CopierState &s = CopierAccess::state(*this);
  if (s.sharing && key != nullptr) {
    const auto it = s.copies.find(ShareKey{key, type.fingerprint});
    if (it != s.copies.end()) {
      *slot = addressOf(it->second);
      return;
    }
  }
  s.work.push_back(Task{slot, source, &type, key});
}

NewObject Copier::allocate(const ObjectType &type, std::uint64_t ptrWords, std::uint64_t rawWords,
                           const void *key) {
  if (ptrWords > UINT32_MAX || rawWords > UINT32_MAX)
    throwTooLarge();
  CopierState &s = CopierAccess::state(*this);
  std::byte *p = s.region.allocate(sizeof(ObjectHeader) + 8 * (ptrWords + rawWords));
  auto *h = new (p) ObjectHeader{type.fingerprint, static_cast<std::uint32_t>(ptrWords),
                                 static_cast<std::uint32_t>(rawWords)};
  if (s.sharing && key != nullptr)
    s.copies.emplace(ShareKey{key, type.fingerprint}, h);
  auto *ptrs = reinterpret_cast<std::uint64_t *>(h + 1);
  return NewObject{h, ptrs, reinterpret_cast<std::byte *>(ptrs + ptrWords)};
}

const ObjectHeader *Copier::find(const void *key, const ObjectType &type) const {
  const CopierState &s = CopierAccess::state(*this);
  if (!s.sharing || key == nullptr)
    return nullptr;
  const auto it = s.copies.find(ShareKey{key, type.fingerprint});
  return it == s.copies.end() ? nullptr : it->second;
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
    const Task t = state.work.back();
    state.work.pop_back();
    if (const ObjectHeader *copied = copier.find(t.key, *t.type)) {
      *t.slot = addressOf(copied); // copied since the task was made
      continue;
    }
    *t.slot = addressOf(t.type->copy(t.source, copier, t.key));
  }
  return objectAt(root);
}

} // namespace Kiln::Compact::detail
