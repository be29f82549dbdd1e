// The value types of numerus's big-number layer: byte arrays, the integer and
// the arithmetic exception.
//
// - ByteArray: an immutable array of bytes. Copying is O(1) and never copies
//   more than ByteArray::inlineBytes bytes: an array of at most that many
//   bytes (a raw natural of up to three limbs, so every sum, product and
//   quotient of two words, and every sum of two-limb values) is held in the
//   object itself, a longer one in a block shared by its copies. Its bytes start on a 16-byte
//   boundary, so a byte array can hold 64-bit limbs read in place; the bytes of a short array live
//   in the object, so data() is valid as long as the object it was asked of. A raw natural number
//   is a ByteArray of 64-bit limbs, least significant limb first, in the machine's (little-endian)
//   byte order; its limb count is its size divided by 8, and one with no limbs is zero. The layer's
//   results are always normalised (no most significant zero limb); values built by hand need not
//   be, and every operation reads them by their value.
// - MutableByteArray: a handle to an array of bytes that can be written; its
//   copies refer to the same bytes.
// - Integer: small (one signed 64-bit value), big positive (a raw natural
//   above the small range) or big negative (a raw natural holding the
//   magnitude, below the small range). The fields can be set freely; a value
//   whose form does not fit its size is "invalid" but still means its value.
// - ArithException: the arithmetic failures (overflow of the largest number
//   the layer can hold, underflow of a natural subtraction, division by zero).
#pragma once

#include "numerus_export.h"

#include <Kiln/Exception.hpp>
#include <Kiln/Show.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>

namespace Kiln::Integer::Layer {

namespace detail {

// A reference-counted block of bytes: this header, then its bytes, a whole
// number of granules (below). `keptSlot` is the slot of the thread's cache
// for blocks of its size class, or 0 for a class that is not kept.
struct BufferHeader {
  std::atomic<std::size_t> refs;
  std::size_t keptSlot;
};
static_assert(sizeof(BufferHeader) == 16);

// A new block of at least `size` bytes, not initialised, holding one
// reference. Throws std::bad_alloc.
NUMERUS_EXPORT BufferHeader *allocateBuffer(std::size_t size);
// Frees a block whose last reference is gone.
NUMERUS_EXPORT void freeBuffer(BufferHeader *h) noexcept;

inline std::uint8_t *bufferBytes(BufferHeader *h) noexcept {
  return reinterpret_cast<std::uint8_t *>(h + 1);
}
inline void retain(BufferHeader *h) noexcept {
  h->refs.fetch_add(1, std::memory_order_relaxed);
}
// The blocks a thread freed last, one of each size class up to keptSizes
// (a block of k granules is of class k, kept in slot k), which the library
// hands out again for the next results of those sizes. It is defined in
// libnumerus.so only, in the initial-exec TLS model (the library is loaded
// with the program), so that the inline release below keeps a block with
// plain memory accesses. A slot holds a kept block's address, emptySlot, or
// closedSlot while the thread keeps no blocks (before it first frees one, at
// its end, and always in a build under the sanitizers, which must see every
// block freed); slot 0, of the classes not kept, is always closed.
inline constexpr std::size_t granule = 16;
inline constexpr std::size_t keptSizes = 32;
inline constexpr std::uintptr_t closedSlot = 0;
inline constexpr std::uintptr_t emptySlot = 1;
struct ThreadCache {
  std::uintptr_t kept[keptSizes + 1] = {};
};
extern NUMERUS_EXPORT constinit thread_local ThreadCache threadCache
    [[gnu::tls_model("initial-exec")]];

// Keeps h, which holds one reference, in the thread's empty slot of its size
// class; false when there is none.
inline bool keepFreed(BufferHeader *h) noexcept {
  std::uintptr_t &slot = threadCache.kept[h->keptSlot];
  if (slot != emptySlot)
    return false;
  slot = reinterpret_cast<std::uintptr_t>(h);
  return true;
}

inline void release(BufferHeader *h) noexcept {
  // A holder that sees a count of 1 holds the only reference, which nobody
  // else can copy: it frees the block without a read-modify-write, and
  // without a call when the thread keeps it.
  if (h->refs.load(std::memory_order_acquire) == 1) {
    if (!keepFreed(h))
      freeBuffer(h);
  } else if (h->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    freeBuffer(h);
  }
}

// How the layer builds byte arrays in place (defined where it is used).
struct ByteArrayAccess;

} // namespace detail

class NUMERUS_EXPORT ByteArray {
public:
  // The most bytes held in the object itself.
  static constexpr std::size_t inlineBytes = 24;

  // The empty array (as a raw natural: zero).
  ByteArray() noexcept = default;
  // A copy of the given bytes.
  explicit ByteArray(std::span<const std::uint8_t> bytes);
  ByteArray(std::initializer_list<std::uint8_t> bytes)
      : ByteArray(std::span<const std::uint8_t>(bytes.begin(), bytes.size())) {}

  ByteArray(const ByteArray &o) noexcept : store_(o.store_), size_(o.size_) {
    if (onHeap())
      detail::retain(store_.heap);
  }
  ByteArray(ByteArray &&o) noexcept : store_(o.store_), size_(std::exchange(o.size_, 0)) {}
  ByteArray &operator=(const ByteArray &o) noexcept {
    ByteArray copy(o);
    swap(copy);
    return *this;
  }
  ByteArray &operator=(ByteArray &&o) noexcept {
    ByteArray taken(std::move(o));
    swap(taken);
    return *this;
  }
  ~ByteArray() {
    if (onHeap())
      detail::release(store_.heap);
  }

  std::size_t size() const noexcept { return size_; }
  // The bytes (null when empty); 16-byte aligned.
  const std::uint8_t *data() const noexcept {
    if (size_ == 0)
      return nullptr;
    return onHeap() ? detail::bufferBytes(store_.heap)
                    : reinterpret_cast<const std::uint8_t *>(store_.words);
  }
  std::span<const std::uint8_t> bytes() const noexcept { return {data(), size()}; }

private:
  friend struct detail::ByteArrayAccess;

  // A long array of `size` bytes in the block h (one reference taken over).
  ByteArray(detail::BufferHeader *h, std::size_t size) noexcept
      : store_(heapStore(h)), size_(size) {}
  // A short array of `size` bytes: the first of the words w0, w1, w2 (the
  // others zero).
  ByteArray(std::uint64_t w0, std::uint64_t w1, std::uint64_t w2, std::size_t size) noexcept
      : store_{.words = {w0, w1, w2}}, size_(size) {}

  bool onHeap() const noexcept { return size_ > inlineBytes; }
  void swap(ByteArray &o) noexcept {
    std::swap(store_, o.store_);
    std::swap(size_, o.size_);
  }

  // The bytes themselves when size_ <= inlineBytes (zero beyond size_),
  // else the shared block.
  union Store {
    std::uint64_t words[inlineBytes / 8];
    detail::BufferHeader *heap;
  };
  // The store of a long array: the block, the rest unused (not written).
  static Store heapStore(detail::BufferHeader *h) noexcept {
    Store s;
    s.heap = h;
    return s;
  }

  alignas(16) Store store_{};
  std::size_t size_ = 0;
};

// Equal contents.
NUMERUS_EXPORT bool operator==(const ByteArray &a, const ByteArray &b) noexcept;

class NUMERUS_EXPORT MutableByteArray {
public:
  MutableByteArray() noexcept = default;
  // A new array of `size` bytes, all zero. Throws std::bad_alloc.
  explicit MutableByteArray(std::size_t size);
  MutableByteArray(const MutableByteArray &o) noexcept : h_(o.h_), size_(o.size_) {
    if (h_ != nullptr)
      detail::retain(h_);
  }
  MutableByteArray &operator=(const MutableByteArray &o) noexcept {
    MutableByteArray copy(o);
    std::swap(h_, copy.h_);
    std::swap(size_, copy.size_);
    return *this;
  }
  ~MutableByteArray() {
    if (h_ != nullptr)
      detail::release(h_);
  }

  std::size_t size() const noexcept { return size_; }
  // The bytes, writable through every copy of the handle (null when empty).
  std::uint8_t *data() const noexcept { return h_ ? detail::bufferBytes(h_) : nullptr; }
  std::span<std::uint8_t> bytes() const noexcept { return {data(), size()}; }
  // A ByteArray holding a copy of the current contents.
  ByteArray freeze() const { return ByteArray(std::span<const std::uint8_t>(bytes())); }

private:
  detail::BufferHeader *h_ = nullptr;
  std::size_t size_ = 0;
};

struct Integer {
  enum class Form : std::uint8_t { Small, BigPositive, BigNegative };
  Form form = Form::Small;
  // The value of the small form.
  std::int64_t small = 0;
  // The magnitude of a big form, a raw natural.
  ByteArray big;
};

// Equal values, whatever the forms.
NUMERUS_EXPORT bool operator==(const Integer &a, const Integer &b);

// The decimal digits of a raw natural, and of an integer (with a leading '-').
NUMERUS_EXPORT std::string naturalDecimal(const ByteArray &rawNatural);
NUMERUS_EXPORT std::string integerDecimal(const Integer &i);

enum class ArithError : std::uint8_t { Overflow, Underflow, DivideByZero };

class NUMERUS_EXPORT ArithException : public Kiln::Exception {
public:
  explicit ArithException(ArithError kind) : kind_(kind) {}
  ArithError kind() const noexcept { return kind_; }
  // "arithmetic overflow", "arithmetic underflow" or "divide by zero".
  std::string showsPrec(int d) const override;

private:
  ArithError kind_;
};

} // namespace Kiln::Integer::Layer

template <> struct Kiln::Show<Kiln::Integer::Layer::Integer> {
  static std::string showsPrec(int d, const Kiln::Integer::Layer::Integer &i) {
    std::string s = Kiln::Integer::Layer::integerDecimal(i);
    const bool negative = s.front() == '-';
    return showParen(negative && d > 6, std::move(s));
  }
};
