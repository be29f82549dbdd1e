// Imports and exports in both byte orders, through addresses and byte
// arrays, and the range checks on byte arrays.
#include "Numbers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace BytesTest {

namespace {

using namespace NumerusTest;
using I::BigNat;
using I::ByteArray;
using I::MutableByteArray;

// The byte order flag the import and export functions take: zero for least significant first,
// non-zero for most significant first.
constexpr std::int64_t msbFirst = 1, lsbFirst = 0;
constexpr std::uint64_t ones = ~std::uint64_t(0);

// Copies the bytes out so that an array can be compared with, and printed like, a vector.
std::vector<std::uint8_t> contents(const MutableByteArray &a) {
  return {a.data(), a.data() + a.size()};
}

TEST(Import, TheTwoByteOrdersSwapTheBytes) {
  const ByteArray two({0x12, 0x34});
  EXPECT_EQ(I::importBigNatFromByteArray(two, 0, 2, lsbFirst), limbs({0x3412}));
  EXPECT_EQ(I::importBigNatFromByteArray(two, 0, 2, msbFirst), limbs({0x1234}));
  // Any non-zero flag means most significant first.
  EXPECT_EQ(I::importBigNatFromByteArray(two, 0, 2, -7), limbs({0x1234}));
  // Offset 1 and count 1 select only the byte 0x34, which fits the small form.
  EXPECT_EQ(I::importIntegerFromByteArray(two, 1, 1, msbFirst), I::SRaw(0x34));
}

TEST(Import, ReadsAcrossLimbsAndDropsLeadingZeros) {
  // 20 bytes fill two limbs and half of a third, so the last limb is assembled from only 4 bytes.
  std::vector<std::uint8_t> bytes(20, 0);
  bytes[0] = 1;  // most significant when read BE
  bytes[19] = 2; // most significant when read LE
  const ByteArray a(bytes);
  // Read from the front, byte 0 has the weight 256^19 = 2^152 and byte 19 the weight 1, so the
  // number is 2^152 + 2. Read from the back it is 2 * 2^152 + 1.
  EXPECT_EQ(I::importBigNatFromByteArray(a, 0, 20, msbFirst), I::plusBigNatWord(pow2(152), 2));
  EXPECT_EQ(I::importBigNatFromByteArray(a, 0, 20, lsbFirst),
            I::plusBigNatWord(I::shiftLBigNat(limbs({2}), 152), 1));
  // The 18 bytes between the two set ones are all zero, so no limb may be left.
  const BigNat leading = I::importBigNatFromByteArray(a, 1, 18, msbFirst);
  EXPECT_EQ(leading, limbs({}));
  EXPECT_EQ(leading.raw.size(), 0u);
  // An offset equal to the array's size is allowed as long as the count is 0.
  EXPECT_EQ(I::importBigNatFromByteArray(a, 20, 0, msbFirst), limbs({}));
  // Integers imported from bytes are never negative, however big.
  const auto i = I::importIntegerFromByteArray(
      ByteArray({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), 0, 9, msbFirst);
  // Nine bytes of 0xff are one full limb and 0xff above it.
  EXPECT_EQ(I::JpRaw.match(i), limbs({ones, 0xff}));
}

TEST(Export, WritesTheSizeInBase256InEitherOrder) {
  // The upper limb has two significant bytes, so 8 + 2 = 10 are written. Its six leading zero
  // bytes are not exported.
  const BigNat n = limbs({0x0102030405060708, 0x0a09});
  // Two bytes before the number and two after it stay 0, which shows that the export keeps to its
  // range.
  const MutableByteArray out(14);
  EXPECT_EQ(I::exportBigNatToMutableByteArray(n, out, 2, msbFirst), 10u);
  EXPECT_EQ(contents(out),
            (std::vector<std::uint8_t>{0, 0, 0x0a, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0}));
  const MutableByteArray le(10);
  EXPECT_EQ(I::exportBigNatToMutableByteArray(n, le, 0, lsbFirst), 10u);
  EXPECT_EQ(contents(le), (std::vector<std::uint8_t>{8, 7, 6, 5, 4, 3, 2, 1, 0x09, 0x0a}));
  // Zero writes nothing, even at the very end of an array.
  EXPECT_EQ(I::exportBigNatToMutableByteArray(limbs({}), le, 10, msbFirst), 0u);
  // An integer writes its magnitude.
  const MutableByteArray neg(3);
  // 258 is 0x0102: two bytes from offset 1, without the sign.
  EXPECT_EQ(I::exportIntegerToMutableByteArray(integer("-258"), neg, 1, msbFirst), 2u);
  EXPECT_EQ(contents(neg), (std::vector<std::uint8_t>{0, 1, 2}));
}

TEST(Export, RoundTripsThroughAddressesInBothOrders) {
  // The limbs differ from one another, so a limb written to or read from the wrong place changes
  // the number. The products wrap modulo 2^64, which is well defined for unsigned values.
  std::vector<std::uint64_t> ls(1000);
  for (std::size_t i = 0; i < ls.size(); ++i)
    ls[i] = 0x0123456789abcdef ^ (i * 0x9e3779b97f4a7c15);
  const BigNat values[] = {limbs({}), limbs({1}), limbs({ones}), pow2(64), limbs(ls)};
  for (const BigNat &n : values) {
    for (std::int64_t order : {msbFirst, lsbFirst}) {
      // Larger than the 8000 bytes of the longest value and filled with 0xee, so there is a known
      // byte after the export to look at.
      std::vector<std::uint8_t> buffer(8 * 1001 + 1, 0xee);
      const std::uint64_t written = I::exportBigNatToAddr(n, buffer.data(), order);
      // Zero is treated apart because it writes no byte.
      EXPECT_EQ(written, I::isZeroBigNat(n) ? 0 : I::sizeInBaseBigNat(n, 256));
      EXPECT_EQ(buffer[written], 0xee) << "wrote beyond its count";
      EXPECT_EQ(I::importBigNatFromAddr(buffer.data(), written, order), n);
      // The export drops the sign, so the negative integer writes the same bytes and reading them
      // back gives the positive one.
      const I::Integer i = I::bigNatToNegInteger(n);
      EXPECT_EQ(I::exportIntegerToAddr(i, buffer.data(), order), written);
      EXPECT_EQ(I::importIntegerFromAddr(buffer.data(), written, order), I::bigNatToInteger(n));
    }
  }
}

TEST(ByteArrayRanges, OutsideTheArrayIsAnError) {
  const ByteArray eight({1, 2, 3, 4, 5, 6, 7, 8});
  struct Range {
    std::uint64_t offset, count;
  };
  // {1, ones} and {ones, 2} have sums that wrap round to 0 and 1, so adding offset and count
  // before comparing would accept them. {9, 0} asks for nothing but starts beyond the end, unlike
  // {8, 0} below, which is allowed.
  const Range bad[] = {{0, 9}, {8, 1}, {9, 0}, {1, ones}, {ones, 2}, {ones, 0}};
  for (const auto &r : bad) {
    EXPECT_THROW(I::importBigNatFromByteArray(eight, r.offset, r.count, msbFirst), Kiln::ErrorCall)
        << r.offset << "+" << r.count;
    EXPECT_THROW(I::importIntegerFromByteArray(eight, r.offset, r.count, lsbFirst), Kiln::ErrorCall)
        << r.offset << "+" << r.count;
  }
  EXPECT_EQ(I::importBigNatFromByteArray(eight, 8, 0, msbFirst), limbs({}));
  EXPECT_EQ(I::importBigNatFromByteArray(eight, 6, 2, msbFirst), limbs({0x0708}));

  const MutableByteArray four(4);
  // Three bytes fit an array of four at offsets 0 and 1; offset 2 is the first that is one byte
  // short.
  const BigNat threeBytes = limbs({0x030201});
  for (std::uint64_t offset : {std::uint64_t(2), std::uint64_t(5), ones}) {
    EXPECT_THROW(I::exportBigNatToMutableByteArray(threeBytes, four, offset, msbFirst),
                 Kiln::ErrorCall)
        << offset;
    EXPECT_THROW(I::exportIntegerToMutableByteArray(I::SRaw(-0x030201), four, offset, lsbFirst),
                 Kiln::ErrorCall)
        << offset;
  }
  // The range has to be checked before the first byte is stored, or the export at offset 2 would
  // leave part of the number behind.
  EXPECT_EQ(contents(four), (std::vector<std::uint8_t>{0, 0, 0, 0})) << "a failed export wrote";
  EXPECT_EQ(I::exportBigNatToMutableByteArray(threeBytes, four, 1, lsbFirst), 3u);
  EXPECT_EQ(contents(four), (std::vector<std::uint8_t>{0, 1, 2, 3}));
}

TEST(MutableByteArray, AFrozenCopyImportsWhatWasExported) {
  const BigNat n = nat("1234567890123456789012345678901234567890");
  const MutableByteArray out(I::sizeInBaseBigNat(n, 256));
  const MutableByteArray alias = out; // a second handle to the same bytes
  // Written through alias but frozen through out below, so this also needs both handles to share
  // their bytes.
  EXPECT_EQ(I::exportBigNatToMutableByteArray(n, alias, 0, msbFirst), out.size());
  const ByteArray frozen = out.freeze();
  EXPECT_EQ(I::importBigNatFromByteArray(frozen, 0, frozen.size(), msbFirst), n);
  out.data()[0] = 0; // later writes do not reach the frozen copy
  EXPECT_EQ(I::importBigNatFromByteArray(frozen, 0, frozen.size(), msbFirst), n);
}

TEST(AddressImport, AByteCountBeyondAnyNumberOverflows) {
  // Checked before anything is read or allocated, so no address is needed.
  EXPECT_THROW(I::importBigNatFromAddr(nullptr, ones, msbFirst), I::ArithException);
  EXPECT_THROW(I::importIntegerFromAddr(nullptr, ones, lsbFirst), I::ArithException);
  // A count of 0 reads nothing, so the null address is acceptable.
  EXPECT_EQ(I::importBigNatFromAddr(nullptr, 0, msbFirst), limbs({}));
}

} // namespace

} // namespace BytesTest
