// The blocks behind long byte arrays, with a cache of freed blocks per
// thread: a number made and dropped in a loop (the result of each step of a
// computation) takes the block its predecessor left instead of calling the
// allocator. The block freed last of each size up to cachedSizes granules is
// kept by the thread that freed it, for the next block of that size the
// thread asks for.
#pragma once

#include <Kiln/Integer/Layer.hpp>

#include <cstddef>
#include <cstdint>
#include <new>

namespace Kiln::Integer::Layer::detail {

// Capacities are whole granules.
inline constexpr std::size_t granule = 16;

// None under the sanitizers, which must see every block freed.
#ifdef KILN_SANITIZED_BUILD
inline constexpr std::size_t cachedSizes = 0;
#else
inline constexpr std::size_t cachedSizes = 32;
#endif

// A slot of the cache: a kept block's address, `emptySlot`, or `closedSlot`
// while the thread has no cache (before it first frees a block, and in its
// last moments): a closed slot neither gives nor takes a block.
inline constexpr std::uintptr_t closedSlot = 0;
inline constexpr std::uintptr_t emptySlot = 1;

struct ThreadCache {
  std::uintptr_t kept[cachedSizes + 1] = {};
};

// The calling thread's cache, at a fixed offset from the thread pointer (the
// library is loaded with the program, as the runtime it uses is): a slot is
// one load away, with no pointer to the cache to load and test first.
extern constinit thread_local ThreadCache threadCache [[gnu::tls_model("initial-exec")]];

inline std::size_t capacityFor(std::size_t size) noexcept {
  return (size + granule - 1) / granule * granule;
}
// The size class of a capacity, and whether blocks of that class are kept.
inline std::size_t sizeClass(std::size_t capacity) noexcept {
  return capacity / granule;
}
inline bool cached(std::size_t k) noexcept {
  return k != 0 && k <= cachedSizes;
}

// A kept block of size class k, taken out of the thread's cache, or null.
// A kept block holds one reference and the capacity of its class already.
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
