// The blocks behind long byte arrays, with a cache of freed blocks per
// thread: a number made and dropped in a loop (the result of each step of a
// computation) takes the block its predecessor left instead of calling the
// allocator. The block freed last of each size up to keptSizes granules is
// kept by the thread that freed it, for the next block of that size the
// thread asks for (the cache itself is in <Kiln/Integer/Layer.hpp>, as the
// inline release keeps blocks).
#pragma once

#include <Kiln/Integer/Layer.hpp>

#include <cstddef>
#include <cstdint>
#include <new>

namespace Kiln::Integer::Layer::detail {

// Whether the thread's cache keeps blocks: not under the sanitizers, which
// must see every block freed (its slots then stay closed).
#ifdef KILN_SANITIZED_BUILD
inline constexpr bool keepsBlocks = false;
#else
inline constexpr bool keepsBlocks = true;
#endif

inline std::size_t capacityFor(std::size_t size) noexcept {
  return (size + granule - 1) / granule * granule;
}
// The size class of a capacity, and whether blocks of that class are kept.
inline std::size_t sizeClass(std::size_t capacity) noexcept {
  return capacity / granule;
}
inline bool cached(std::size_t k) noexcept {
  return keepsBlocks && k != 0 && k <= keptSizes;
}

// A kept block of size class k, taken out of the thread's cache, or null.
// A kept block holds one reference and has the capacity of its class.
inline BufferHeader *takeKept(std::size_t k) noexcept {
  if (!cached(k))
    return nullptr;
  std::uintptr_t &slot = threadCache.kept[k];
  const std::uintptr_t v = slot;
  if (v <= emptySlot)
    return nullptr;
  slot = emptySlot;
  return reinterpret_cast<BufferHeader *>(v);
}

// allocateBuffer(size), from the thread's cache when it holds a block of
// that size.
inline BufferHeader *takeBuffer(std::size_t size) {
  if (BufferHeader *h = takeKept(sizeClass(capacityFor(size))))
    return h;
  return allocateBuffer(size);
}

} // namespace Kiln::Integer::Layer::detail
