#include "Layer/Buffers.hpp"

#include <limits>
#include <utility>

namespace Kiln::Integer::Layer::detail {

NUMERUS_EXPORT constinit thread_local ThreadCache threadCache [[gnu::tls_model("initial-exec")]];

namespace {

// After the thread's cache is gone (its last moments, static destruction for
// the main thread) blocks go straight back to the allocator.
constinit thread_local bool threadCacheGone [[gnu::tls_model("initial-exec")]] = false;

void deallocate(BufferHeader *h) noexcept {
  h->~BufferHeader();
  ::operator delete(static_cast<void *>(h));
}

// Empties and closes the thread's cache when the thread ends.
struct CacheOwner {
  bool engaged = false;
  ~CacheOwner() {
    threadCacheGone = true;
    for (std::uintptr_t &v : threadCache.kept) {
      if (v > emptySlot)
        deallocate(reinterpret_cast<BufferHeader *>(v));
      v = closedSlot;
    }
  }
};
thread_local CacheOwner cacheOwner;

// Keeps h in the thread's cache, opened on first use, if there is room for
// it; else gives it back to the allocator.
[[gnu::noinline]] void keepOrDeallocate(BufferHeader *h) noexcept {
  std::uintptr_t *const kept = threadCache.kept;
  if (cached(h->keptSlot) && kept[h->keptSlot] == closedSlot && !threadCacheGone) {
    for (std::size_t i = 1; i <= keptSizes; ++i)
      kept[i] = emptySlot;
    cacheOwner.engaged = true; // constructs the owner, which runs at thread exit
  }
  if (!keepFreed(h))
    deallocate(h);
}

} // namespace

BufferHeader *allocateBuffer(std::size_t size) {
  if (size > std::numeric_limits<std::size_t>::max() / 2 - sizeof(BufferHeader))
    throw std::bad_alloc();
  const std::size_t capacity = capacityFor(size);
  const std::size_t k = sizeClass(capacity);
  if (BufferHeader *h = takeKept(k))
    return h;
  void *block = ::operator new(sizeof(BufferHeader) + capacity);
  return ::new (block) BufferHeader{{1}, k <= keptSizes ? k : 0};
}

void freeBuffer(BufferHeader *h) noexcept {
  // The last holder of a shared block leaves a count of 0; a kept block
  // holds one reference, ready to be taken.
  h->refs.store(1, std::memory_order_relaxed);
  if (!keepFreed(h))
    keepOrDeallocate(h);
}

} // namespace Kiln::Integer::Layer::detail
