#include "Layer/Buffers.hpp"

#include <limits>

namespace Kiln::Integer::Layer::detail {

constinit thread_local ThreadCache *threadCache [[gnu::tls_model("initial-exec")]] = nullptr;

namespace {

// After the thread's cache is gone (its last moments, static destruction for
// the main thread) blocks go straight back to the allocator.
constinit thread_local bool threadCacheGone [[gnu::tls_model("initial-exec")]] = false;

void deallocate(BufferHeader *h) noexcept {
  h->~BufferHeader();
  ::operator delete(static_cast<void *>(h));
}

// Empties and deletes the thread's cache when the thread ends.
struct CacheOwner {
  bool engaged = false;
  ~CacheOwner() {
    ThreadCache *c = std::exchange(threadCache, nullptr);
    threadCacheGone = true;
    if (c == nullptr)
      return;
    for (BufferHeader *h : c->kept)
      if (h != nullptr)
        deallocate(h);
    delete c;
  }
};
thread_local CacheOwner cacheOwner;

// Keeps h in the thread's cache, made on first use, if there is room for it;
// else gives it back to the allocator.
[[gnu::noinline]] void keepOrDeallocate(BufferHeader *h, std::size_t k) noexcept {
  if (cached(k) && threadCache == nullptr && !threadCacheGone) {
    threadCache = new (std::nothrow) ThreadCache;
    if (threadCache != nullptr)
      cacheOwner.engaged = true; // constructs the owner, which runs at thread exit
  }
  if (ThreadCache *c = threadCache; cached(k) && c != nullptr && c->kept[k] == nullptr) {
    c->kept[k] = h;
    return;
  }
  deallocate(h);
}

} // namespace

BufferHeader *allocateBuffer(std::size_t size) {
  if (size > std::numeric_limits<std::size_t>::max() / 2 - sizeof(BufferHeader))
    throw std::bad_alloc();
  const std::size_t capacity = capacityFor(size);
  const std::size_t k = sizeClass(capacity);
  if (ThreadCache *c = threadCache; cached(k) && c != nullptr && c->kept[k] != nullptr)
    return takeBuffer(size);
  void *block = ::operator new(sizeof(BufferHeader) + capacity);
  return ::new (block) BufferHeader{{1}, capacity};
}

void freeBuffer(BufferHeader *h) noexcept {
  const std::size_t k = sizeClass(h->capacity);
  if (ThreadCache *c = threadCache; cached(k) && c != nullptr && c->kept[k] == nullptr) {
    c->kept[k] = h;
    return;
  }
  keepOrDeallocate(h, k);
}

} // namespace Kiln::Integer::Layer::detail
