// The layer's imports and exports of numbers as bytes, most significant byte
// first (BE) or least significant first (LE). An export writes exactly the
// number's size in base 256 (no bytes for zero; an integer's magnitude, its
// sign dropped) and returns that count. A range of a byte array outside the
// array raises an ErrorCall before anything is read or written; an address
// cannot be checked, and the caller provides the bytes.
#pragma once

#include "Layer/BigNat.hpp"

#include <Kiln/Integer/Layer.hpp>

#include <cstdint>

namespace Kiln::Integer::Layer {

// The number of bytes an export of a writes: ceil(bits / 8).
std::uint64_t bigNatSizeInBytes(const BigNatRaw &a) noexcept;
std::uint64_t integerSizeInBytes(const Integer &i) noexcept;

BigNatRaw bigNatFromAddrBERaw(std::uint64_t count, const void *addr);
BigNatRaw bigNatFromAddrLERaw(std::uint64_t count, const void *addr);
std::uint64_t bigNatToAddrBERaw(const BigNatRaw &a, void *addr);
std::uint64_t bigNatToAddrLERaw(const BigNatRaw &a, void *addr);

BigNatRaw bigNatFromByteArrayBERaw(std::uint64_t count, const ByteArray &array,
                                   std::uint64_t offset);
BigNatRaw bigNatFromByteArrayLERaw(std::uint64_t count, const ByteArray &array,
                                   std::uint64_t offset);
std::uint64_t bigNatToMutableByteArrayBERaw(const BigNatRaw &a, const MutableByteArray &array,
                                            std::uint64_t offset);
std::uint64_t bigNatToMutableByteArrayLERaw(const BigNatRaw &a, const MutableByteArray &array,
                                            std::uint64_t offset);

// A non-negative integer from `count` bytes; `msbFirst` non-zero for BE.
Integer integerFromAddrRaw(std::uint64_t count, const void *addr, std::int64_t msbFirst);
std::uint64_t integerToAddrRaw(const Integer &i, void *addr, std::int64_t msbFirst);
std::uint64_t integerToMutableByteArrayRaw(const Integer &i, const MutableByteArray &array,
                                           std::uint64_t offset, std::int64_t msbFirst);

} // namespace Kiln::Integer::Layer
