/*
 * Converts between raw naturals or integers and base-256 bytes by copying limb memory directly,
 * reversed when the most significant byte comes first. Imports go through readBytes, which fills a
 * LimbBuilder and normalises the result; exports go through writeBytes, which takes a normalised
 * limb view. The byte array variants check the range first and then use the same two helpers,
 * while the address variants go to them directly.
 */
#include "Layer/Bytes.hpp"

#include "Layer/Integer.hpp"
#include "Layer/Limbs.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

namespace Kiln::Integer::Layer {

namespace {

static_assert(std::endian::native == std::endian::little,
              "raw naturals hold their limbs in little-endian byte order");

// The top limb counts only up to its highest set bit: 0x1FF has 9 bits, so (9 + 7) / 8 gives 2
// bytes.
std::uint64_t byteCount(Limbs v) noexcept {
  return (bitLength(v) + 7) / 8;
}

std::uint64_t writeBytes(Limbs v, unsigned char *out, bool msbFirst) {
  const std::uint64_t count = byteCount(v);
  if (count == 0)
    return 0;
  const auto *bytes = reinterpret_cast<const unsigned char *>(v.p);
  // The value 0x010203 is stored as 03 02 01 and then five zero bytes; only the first three are
  // taken, reversed to 01 02 03 here.
  if (msbFirst)
    std::reverse_copy(bytes, bytes + count, out);
  else
    std::memcpy(out, bytes, count);
  return count;
}

BigNatRaw readBytes(const unsigned char *in, std::uint64_t count, bool msbFirst) {
  if (count == 0)
    return BigNatRaw();
  // Rounds up without computing count + 7, which could wrap for a huge count; 9 bytes need 2
  // limbs.
  const std::uint64_t limbs = count / 8 + (count % 8 != 0 ? 1 : 0);
  checkLimbs(limbs);
  const auto n = static_cast<std::size_t>(limbs);
  LimbBuilder r(n);
  // The builder's limbs start uninitialised and the input may only partly fill the top one: 9
  // bytes leave 7 of its bytes unwritten, which must read as zero.
  r.data()[n - 1] = 0;
  auto *bytes = reinterpret_cast<unsigned char *>(r.data());
  if (msbFirst)
    std::reverse_copy(in, in + count, bytes);
  else
    std::memcpy(bytes, in, count);
  // Zero high bytes in the input can leave whole top limbs zero; finish drops them.
  return std::move(r).finish(n);
}

void checkRange(std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
  // Testing offset first keeps size - offset from wrapping, and no sum is formed that could
  // overflow. With size 10 and offset 8, a count of 3 exceeds the 2 bytes left and raises.
  if (offset > size || count > size - offset)
    outOfRange(std::to_string(count) + " bytes at offset " + std::to_string(offset) +
               " are outside a byte array of " + std::to_string(size) + " bytes");
}

BigNatRaw fromByteArray(std::uint64_t count, const ByteArray &array, std::uint64_t offset,
                        bool msbFirst) {
  checkRange(offset, count, array.size());
  return readBytes(array.data() + (count == 0 ? 0 : offset), count, msbFirst);
}

std::uint64_t toMutableByteArray(Limbs v, const MutableByteArray &array, std::uint64_t offset,
                                 bool msbFirst) {
  const std::uint64_t count = byteCount(v);
  // Zero writes nothing, yet its offset is still checked and raises when past the end.
  checkRange(offset, count, array.size());
  return count == 0 ? 0 : writeBytes(v, array.data() + offset, msbFirst);
}

} // namespace

std::uint64_t bigNatSizeInBytes(const BigNatRaw &a) noexcept {
  return byteCount(view(a));
}

std::uint64_t integerSizeInBytes(const Integer &i) noexcept {
  // For a small integer the view points into this local, so it must live as long as the view is
  // used.
  Limb local = 0;
  return byteCount(magnitude(i, local));
}

BigNatRaw bigNatFromAddrBERaw(std::uint64_t count, const void *addr) {
  return readBytes(static_cast<const unsigned char *>(addr), count, true);
}
BigNatRaw bigNatFromAddrLERaw(std::uint64_t count, const void *addr) {
  return readBytes(static_cast<const unsigned char *>(addr), count, false);
}

std::uint64_t bigNatToAddrBERaw(const BigNatRaw &a, void *addr) {
  return writeBytes(view(a), static_cast<unsigned char *>(addr), true);
}
std::uint64_t bigNatToAddrLERaw(const BigNatRaw &a, void *addr) {
  return writeBytes(view(a), static_cast<unsigned char *>(addr), false);
}

BigNatRaw bigNatFromByteArrayBERaw(std::uint64_t count, const ByteArray &array,
                                   std::uint64_t offset) {
  return fromByteArray(count, array, offset, true);
}
BigNatRaw bigNatFromByteArrayLERaw(std::uint64_t count, const ByteArray &array,
                                   std::uint64_t offset) {
  return fromByteArray(count, array, offset, false);
}

std::uint64_t bigNatToMutableByteArrayBERaw(const BigNatRaw &a, const MutableByteArray &array,
                                            std::uint64_t offset) {
  return toMutableByteArray(view(a), array, offset, true);
}
std::uint64_t bigNatToMutableByteArrayLERaw(const BigNatRaw &a, const MutableByteArray &array,
                                            std::uint64_t offset) {
  return toMutableByteArray(view(a), array, offset, false);
}

Integer integerFromAddrRaw(std::uint64_t count, const void *addr, std::int64_t msbFirst) {
  return integerFromBigNatRaw(
      readBytes(static_cast<const unsigned char *>(addr), count, msbFirst != 0));
}

std::uint64_t integerToAddrRaw(const Integer &i, void *addr, std::int64_t msbFirst) {
  Limb local = 0;
  return writeBytes(magnitude(i, local), static_cast<unsigned char *>(addr), msbFirst != 0);
}

std::uint64_t integerToMutableByteArrayRaw(const Integer &i, const MutableByteArray &array,
                                           std::uint64_t offset, std::int64_t msbFirst) {
  // The integer -256 exports its magnitude 256 as two bytes, 01 00 or 00 01 by order.
  Limb local = 0;
  return toMutableByteArray(magnitude(i, local), array, offset, msbFirst != 0);
}

} // namespace Kiln::Integer::Layer
