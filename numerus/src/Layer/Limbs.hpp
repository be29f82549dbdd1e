// Limb-level helpers of the big-number layer: reading raw naturals in place
// as normalised limb ranges, building results in fresh buffers, the size limit
// and the layer's failures.
#pragma once

#include "Layer/Buffers.hpp"

#include <Kiln/Integer/Layer.hpp>

#include <gmp.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <string>

namespace Kiln::Integer::Layer {

static_assert(GMP_NUMB_BITS == 64 && sizeof(mp_limb_t) == 8 && GMP_NAIL_BITS == 0,
              "the layer needs 64-bit limbs without nails");

using Limb = mp_limb_t;
// A value of at most two limbs, in machine arithmetic.
__extension__ using Wide = unsigned __int128;

// The largest number of limbs a result may have: GMP's integers count their
// limbs in an int. A larger result raises ArithError::Overflow before any
// memory is taken or GMP is called.
inline constexpr std::size_t maxLimbs = INT_MAX;

[[noreturn]] void throwArith(ArithError kind);
// The layer's failure for an argument outside an operation's domain (a base
// below 2, the logarithm of zero): an ErrorCall "unexpected value: <what>".
[[noreturn]] void unexpectedValue(const char *what);
// A byte or limb range outside its array: an ErrorCall with `message`.
[[noreturn]] void outOfRange(const std::string &message);

// Raises Overflow unless `limbs` is at most maxLimbs.
inline void checkLimbs(std::size_t limbs) {
  if (limbs > maxLimbs)
    throwArith(ArithError::Overflow);
}

// A normalised range of limbs: n == 0, or p[n - 1] != 0.
struct Limbs {
  const Limb *p = nullptr;
  std::size_t n = 0;
};

// The limbs stored in a byte array (its size divided by 8), not normalised.
inline std::size_t storedLimbs(const ByteArray &a) noexcept {
  return a.size() / 8;
}
inline const Limb *limbData(const ByteArray &a) noexcept {
  return reinterpret_cast<const Limb *>(a.data());
}

inline Limbs normalise(const Limb *p, std::size_t n) noexcept {
  while (n > 0 && p[n - 1] == 0)
    --n;
  return {p, n};
}

// A raw natural read by its value, in place.
inline Limbs view(const ByteArray &a) noexcept {
  return normalise(limbData(a), storedLimbs(a));
}
// The value of a range of at most one limb.
inline Limb lowLimb(Limbs v) noexcept {
  return v.n == 0 ? 0 : v.p[0];
}

} // namespace Kiln::Integer::Layer

namespace Kiln::Integer::Layer::detail {

struct ByteArrayAccess {
  // A short array: a copy of `size` (at most inlineBytes) bytes at p.
  static ByteArray inlineCopy(const void *p, std::size_t size) noexcept {
    ByteArray a;
    if (size != 0)
      std::memcpy(a.store_.words, p, size);
    a.size_ = size;
    return a;
  }
  // The limbs l0, l1, l2 (least significant first), of which the first
  // size / 8 count (the others are zero), held in the object.
  static ByteArray inlineLimbs(std::uint64_t l0, std::uint64_t l1, std::uint64_t l2,
                               std::size_t size) noexcept {
    return ByteArray(l0, l1, l2, size);
  }
  // The value of a short array of at most two limbs: its whole limbs, least
  // significant first.
  static Wide wideValue(const ByteArray &a) noexcept {
    switch (a.size_ / 8) {
    case 0:
      return 0;
    case 1:
      return a.store_.words[0];
    default:
      return Wide(a.store_.words[1]) << 64 | a.store_.words[0];
    }
  }
  // A long array: takes over one reference to a block whose first `size`
  // (more than inlineBytes) bytes are the contents.
  static ByteArray adopt(BufferHeader *h, std::size_t size) noexcept { return ByteArray(h, size); }
};

} // namespace Kiln::Integer::Layer::detail

namespace Kiln::Integer::Layer {

// The most limbs a raw natural holds without a block of its own.
inline constexpr std::size_t inlineLimbs = ByteArray::inlineBytes / 8;

inline constexpr Wide wordLimit = Wide(1) << 64;

// Whether a raw natural is stored in at most two limbs (so held in the
// object), and its value then.
inline bool isWide(const ByteArray &a) noexcept {
  return a.size() <= 16;
}
inline Wide wideValue(const ByteArray &a) noexcept {
  return detail::ByteArrayAccess::wideValue(a);
}
// A value of at most two limbs as a raw natural held in the object.
inline ByteArray fromWide(Wide w) noexcept {
  const auto low = static_cast<Limb>(w), high = static_cast<Limb>(w >> 64);
  return detail::ByteArrayAccess::inlineLimbs(low, high, 0, high != 0 ? 16 : low != 0 ? 8 : 0);
}
// 2^128 + w: the sum of two-limb values that carries out of them.
inline ByteArray carriedWide(Wide w) noexcept {
  return detail::ByteArrayAccess::inlineLimbs(static_cast<Limb>(w), static_cast<Limb>(w >> 64), 1,
                                              24);
}

// A fresh raw natural holding a copy of the limbs (normalised).
ByteArray copyLimbs(const Limb *p, std::size_t n);

// The raw natural itself when it is stored normalised (shared, no copy), else
// a normalised copy of its value.
inline ByteArray normalised(const ByteArray &a, Limbs v) {
  return v.n * 8 == a.size() ? a : copyLimbs(v.p, v.n);
}
inline ByteArray normalised(const ByteArray &a) {
  return normalised(a, view(a));
}

// A result under construction: room for `capacity` limbs, uninitialised. A
// result of at most inlineLimbs limbs is built in the object and takes no
// block.
class LimbBuilder {
public:
  explicit LimbBuilder(std::size_t capacity) {
    if (capacity > inlineLimbs) {
      checkLimbs(capacity);
      heap_ = detail::takeBuffer(capacity * 8);
    }
  }
  LimbBuilder(LimbBuilder &&o) noexcept : heap_(std::exchange(o.heap_, nullptr)) {
    std::memcpy(local_, o.local_, sizeof local_);
  }
  LimbBuilder(const LimbBuilder &) = delete;
  LimbBuilder &operator=(const LimbBuilder &) = delete;
  ~LimbBuilder() {
    if (heap_ != nullptr)
      detail::freeBuffer(heap_);
  }

  Limb *data() noexcept {
    return heap_ != nullptr ? reinterpret_cast<Limb *>(detail::bufferBytes(heap_)) : local_;
  }
  // The raw natural made of the first `used` limbs, normalised.
  ByteArray finish(std::size_t used) && {
    return std::move(*this).finishNormalised(normalise(data(), used).n);
  }
  // The same when the first n limbs are known to be normalised.
  ByteArray finishNormalised(std::size_t n) && {
    if (n <= inlineLimbs)
      return detail::ByteArrayAccess::inlineCopy(data(), n * 8);
    return detail::ByteArrayAccess::adopt(std::exchange(heap_, nullptr), n * 8);
  }

private:
  Limb local_[inlineLimbs];
  detail::BufferHeader *heap_ = nullptr;
};

inline int compareLimbs(Limbs a, Limbs b) noexcept {
  if (a.n != b.n)
    return a.n < b.n ? -1 : 1;
  return a.n == 0 ? 0 : mpn_cmp(a.p, b.p, static_cast<mp_size_t>(a.n));
}

// The number of significant bits; 0 for zero.
inline std::size_t bitLength(Limbs v) noexcept {
  return v.n == 0 ? 0 : 64 * v.n - static_cast<std::size_t>(__builtin_clzll(v.p[v.n - 1]));
}

// floor(log_base a) for a != 0 and base >= 2, exact.
std::uint64_t limbsLogBase(Limbs a, std::uint64_t base);

// The magnitude of an integer, in place; a small one is put in `local`.
inline Limbs magnitude(const Integer &i, Limb &local) noexcept {
  if (i.form != Integer::Form::Small)
    return view(i.big);
  // |small| as a word; defined for the most negative value too.
  const auto w = static_cast<std::uint64_t>(i.small);
  local = i.small < 0 ? 0 - w : w;
  return {&local, local == 0 ? 0u : 1u};
}
inline bool isNegative(const Integer &i) noexcept {
  return i.form == Integer::Form::Small ? i.small < 0
                                        : i.form == Integer::Form::BigNegative && view(i.big).n > 0;
}

// A read-only GMP integer over limbs held elsewhere (a raw natural or one
// local limb); it must not outlive them, and it is never moved.
class MpzView {
public:
  MpzView(Limbs v, bool negative) { init(v, negative); }
  explicit MpzView(const ByteArray &rawNatural) { init(view(rawNatural), false); }
  // The integer, or its magnitude when `magnitudeOnly`.
  explicit MpzView(const Integer &i, bool magnitudeOnly = false) {
    const Limbs v = magnitude(i, local_);
    init(v, !magnitudeOnly && isNegative(i));
  }
  MpzView(const MpzView &) = delete;
  MpzView &operator=(const MpzView &) = delete;
  mpz_srcptr get() const noexcept { return z_; }

private:
  void init(Limbs v, bool negative) {
    checkLimbs(v.n);
    const auto n = static_cast<mp_size_t>(v.n);
    mpz_roinit_n(z_, v.n == 0 ? &local_ : v.p, negative ? -n : n);
  }
  Limb local_ = 0;
  mpz_t z_;
};

// A GMP integer that this scope owns.
class MpzTemp {
public:
  MpzTemp() { mpz_init(z_); }
  ~MpzTemp() { mpz_clear(z_); }
  MpzTemp(const MpzTemp &) = delete;
  MpzTemp &operator=(const MpzTemp &) = delete;
  mpz_ptr get() noexcept { return z_; }
  mpz_srcptr get() const noexcept { return z_; }

private:
  mpz_t z_;
};

// The magnitude of a GMP integer as a fresh raw natural.
inline ByteArray magnitudeOf(mpz_srcptr z) {
  return copyLimbs(mpz_limbs_read(z), mpz_size(z));
}

} // namespace Kiln::Integer::Layer
