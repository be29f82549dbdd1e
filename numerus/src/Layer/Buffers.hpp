// The blocks behind long byte arrays, with a cache of freed blocks per
// thread: a number made and dropped in a loop (the result of each step of a
// computation) takes the block its predecessor left instead of calling the
// allocator. The block freed last of each size up to cachedSizes granules is
// kept by the thread that freed it, for the next block of that size the
// thread asks for.
#pragma once

#include <Kiln/Integer/Layer.hpp>

#include <cstddef>
#include <new>
#include <utility>

namespace Kiln::Integer::Layer::detail {

// Capacities are whole granules.
inline constexpr std::size_t granule = 16;

// None under the sanitizers, which must see every block freed.
#ifdef KILN_SANITIZED_BUILD
inline constexpr std::size_t cachedSizes = 0;
#else
inline constexpr std::size_t cachedSizes = 32;
#endif

struct ThreadCache {
  BufferHeader *kept[cachedSizes + 1] = {};
};

// The calling thread's cache (null until the thread first frees a block, and
// again in its last moments).
extern constinit thread_local ThreadCache *threadCache [[gnu::tls_model("initial-exec")]];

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

// allocateBuffer(size), from the thread's cache when it holds a block of
// that size.
inline BufferHeader *takeBuffer(std::size_t size) {
  const std::size_t capacity = capacityFor(size);
  const std::size_t k = sizeClass(capacity);
  ThreadCache *c = threadCache;
  if (!cached(k) || c == nullptr || c->kept[k] == nullptr)
    return allocateBuffer(size);
  // A kept block has the capacity of its size class already.
  BufferHeader *h = std::exchange(c->kept[k], nullptr);
  h->refs.store(1, std::memory_order_relaxed);
  return h;
}

} // namespace Kiln::Integer::Layer::detail
