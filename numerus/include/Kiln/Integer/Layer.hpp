// The value types of numerus's big-number layer: byte arrays, the integer and
// the arithmetic exception.
//
// - ByteArray: an immutable array of bytes, shared by its copies (copying is
//   O(1), never copies the bytes). Its bytes start on a 16-byte boundary, so a
//   byte array can hold 64-bit limbs read in place. A raw natural number is a
//   ByteArray of 64-bit limbs, least significant limb first, in the machine's
//   (little-endian) byte order; its limb count is its size divided by 8, and
//   one with no limbs is zero. The layer's results are always normalised (no
//   most significant zero limb); values built by hand need not be, and every
//   operation reads them by their value.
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
#include <new>
#include <span>
#include <string>
#include <utility>

namespace Kiln::Integer::Layer {

namespace detail {

// A reference-counted block of bytes: this header, then the bytes.
struct BufferHeader {
  std::atomic<std::size_t> refs;
  std::size_t size;
};
static_assert(sizeof(BufferHeader) == 16);

// Holds one reference to a block, or none (the empty block).
class SharedBuffer {
public:
  SharedBuffer() noexcept = default;
  // A new block of `size` bytes, not initialised. Throws std::bad_alloc.
  NUMERUS_EXPORT static SharedBuffer allocate(std::size_t size);

  SharedBuffer(const SharedBuffer &o) noexcept : h_(o.h_) {
    if (h_)
      h_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedBuffer(SharedBuffer &&o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  SharedBuffer &operator=(SharedBuffer o) noexcept {
    std::swap(h_, o.h_);
    return *this;
  }
  ~SharedBuffer() {
    // A holder that sees a count of 1 holds the only reference, which nobody
    // else can copy: it frees the block without a read-modify-write.
    if (h_ && (h_->refs.load(std::memory_order_acquire) == 1 ||
               h_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1))
      ::operator delete(h_);
  }

  std::size_t size() const noexcept { return h_ ? h_->size : 0; }
  unsigned char *data() const noexcept {
    return h_ ? reinterpret_cast<unsigned char *>(h_ + 1) : nullptr;
  }
  // Makes the block look shorter; only for a block that nobody else holds
  // yet (a result under construction).
  void shrink(std::size_t size) noexcept {
    if (h_ && size < h_->size)
      h_->size = size;
  }

private:
  BufferHeader *h_ = nullptr;
};

} // namespace detail

class NUMERUS_EXPORT ByteArray {
public:
  // The empty array (as a raw natural: zero).
  ByteArray() noexcept = default;
  // A copy of the given bytes.
  explicit ByteArray(std::span<const std::uint8_t> bytes);
  ByteArray(std::initializer_list<std::uint8_t> bytes)
      : ByteArray(std::span<const std::uint8_t>(bytes.begin(), bytes.size())) {}
  // Takes over a block (used by the layer to hand out its results).
  explicit ByteArray(detail::SharedBuffer buf) noexcept : buf_(std::move(buf)) {}

  std::size_t size() const noexcept { return buf_.size(); }
  // The bytes (null when empty); 16-byte aligned.
  const std::uint8_t *data() const noexcept { return buf_.data(); }
  std::span<const std::uint8_t> bytes() const noexcept { return {data(), size()}; }

private:
  detail::SharedBuffer buf_;
};

// Equal contents.
NUMERUS_EXPORT bool operator==(const ByteArray &a, const ByteArray &b) noexcept;

class NUMERUS_EXPORT MutableByteArray {
public:
  MutableByteArray() noexcept = default;
  // A new array of `size` bytes, all zero. Throws std::bad_alloc.
  explicit MutableByteArray(std::size_t size);

  std::size_t size() const noexcept { return buf_.size(); }
  // The bytes, writable through every copy of the handle (null when empty).
  std::uint8_t *data() const noexcept { return buf_.data(); }
  std::span<std::uint8_t> bytes() const noexcept { return {data(), size()}; }
  // A ByteArray holding a copy of the current contents.
  ByteArray freeze() const { return ByteArray(std::span<const std::uint8_t>(bytes())); }

private:
  detail::SharedBuffer buf_;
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
