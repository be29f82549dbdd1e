// The layer's value types, its failures and the decimal text of numbers.
#include "Layer/Limbs.hpp"

#include <Kiln/Integer/Layer.hpp>

#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace Kiln::Integer::Layer {

// An empty span returns before either branch, so memcpy is not called with the null pointer such a
// span may hold.
ByteArray::ByteArray(std::span<const std::uint8_t> bytes) : size_(bytes.size()) {
  if (bytes.empty())
    return;
  if (onHeap()) {
    store_.heap = detail::allocateBuffer(bytes.size());
    std::memcpy(detail::bufferBytes(store_.heap), bytes.data(), bytes.size());
  } else {
    std::memcpy(store_.words, bytes.data(), bytes.size());
  }
}

// Sizes are compared first, so memcmp reads no further than both arrays reach, and a size of 0 is
// settled without it.
bool operator==(const ByteArray &a, const ByteArray &b) noexcept {
  return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

MutableByteArray::MutableByteArray(std::size_t size) {
  if (size == 0)
    return;
  h_ = detail::allocateBuffer(size);
  size_ = size;
  // Zeroed because an export may fill only part of the array, and the bytes around it must still
  // have a definite value.
  std::memset(detail::bufferBytes(h_), 0, size);
}

bool operator==(const Integer &a, const Integer &b) {
  Limb la = 0, lb = 0;
  // Without the sign test 5 and -5 would be equal, as their magnitudes are.
  return isNegative(a) == isNegative(b) && compareLimbs(magnitude(a, la), magnitude(b, lb)) == 0;
}

namespace {

std::string decimal(const MpzView &z) {
  // mpz_sizeinbase counts neither the sign nor the final NUL, hence the 2: -123 has 3 digits and
  // needs 5 chars.
  std::vector<char> digits(mpz_sizeinbase(z.get(), 10) + 2);
  mpz_get_str(digits.data(), 10, z.get());
  return digits.data();
}

} // namespace

std::string naturalDecimal(const ByteArray &rawNatural) {
  return decimal(MpzView(rawNatural));
}

std::string integerDecimal(const Integer &i) {
  return decimal(MpzView(i));
}

std::string ArithException::showsPrec(int) const {
  switch (kind_) {
  case ArithError::Overflow:
    return "arithmetic overflow";
  case ArithError::Underflow:
    return "arithmetic underflow";
  case ArithError::DivideByZero:
    return "divide by zero";
  }
  // Reached only if kind_ is none of the values above.
  return "arithmetic error";
}

void throwArith(ArithError kind) {
  throw ArithException(kind);
}

void unexpectedValue(const char *what) {
  throw Kiln::ErrorCall(std::string("unexpected value: ") + what);
}

void outOfRange(const std::string &message) {
  throw Kiln::ErrorCall(message);
}

// Sizes the copy by the view from normalise(), not by n; a view without limbs gives the empty
// array and no builder is made.
ByteArray copyLimbs(const Limb *p, std::size_t n) {
  const Limbs v = normalise(p, n);
  if (v.n == 0)
    return ByteArray();
  LimbBuilder r(v.n);
  std::memcpy(r.data(), v.p, v.n * 8);
  return std::move(r).finish(v.n);
}

} // namespace Kiln::Integer::Layer
