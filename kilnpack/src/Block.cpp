#include "Block.hpp"

#include <Kiln/Exception.hpp>

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace Kiln::Compact::detail {

namespace {
// Blocks up to this size come from operator new (where AddressSanitizer
// watches their bounds); larger ones are mapped, so that a size the system
// cannot give fails with an error instead of ending the process.
constexpr std::uint64_t mapThreshold = std::uint64_t{1} << 22;
constexpr std::align_val_t blockAlignment{16};

// Freed blocks kept for reuse, by capacity, up to poolLimit bytes in all.
// Regions that come and go would otherwise take fresh pages from the system
// each time (the allocator returns large freed areas to it), and a page
// touched for the first time costs more than the copy that fills it. A
// request takes the smallest kept block that holds it, if that is at most an
// eighth larger (imported blocks are as large as the bytes they hold, a
// little less than the regular blocks that regions leave). None under the
// sanitizers, which must see every block freed.
#ifdef KILN_SANITIZED_BUILD
constexpr std::uint64_t poolLimit = 0;
#else
constexpr std::uint64_t poolLimit = std::uint64_t{64} << 20;
#endif

class Pool {
public:
  // A kept block of at least `capacity` bytes and its capacity, or null.
  std::pair<void *, std::uint64_t> take(std::uint64_t capacity) {
    const std::lock_guard lock(mutex_);
    auto it = free_.lower_bound(capacity);
    while (it != free_.end() && it->second.empty())
      it = free_.erase(it);
    if (it == free_.end() || it->first - capacity > capacity / 8)
      return {nullptr, 0};
    void *p = it->second.back();
    it->second.pop_back();
    bytes_ -= it->first;
    return {p, it->first};
  }
  bool give(void *p, std::uint64_t capacity) noexcept {
    const std::lock_guard lock(mutex_);
    if (bytes_ + capacity > poolLimit)
      return false;
    try {
      free_[capacity].push_back(p);
    } catch (...) {
      return false;
    }
    bytes_ += capacity;
    return true;
  }

private:
  std::mutex mutex_;
  std::map<std::uint64_t, std::vector<void *>> free_;
  std::uint64_t bytes_ = 0;
};

// Never destroyed: regions may be freed during static destruction.
Pool &pool() {
  static Pool *const p = new Pool;
  return *p;
}

[[noreturn]] void throwExhausted(std::uint64_t capacity, int errnum) {
  throw IOError(IOErrorType::ResourceExhausted, "compact",
                "cannot allocate a region block of " + std::to_string(capacity) + " bytes",
                errnum == 0 ? std::nullopt : std::optional<int>(errnum));
}
} // namespace

Block allocateBlock(std::uint64_t capacity, Contents contents) {
  if (capacity < sizeof(BlockHeader) || capacity % 8 != 0 || capacity > maxBlockBytes)
    throwExhausted(capacity, 0);
  if (capacity <= mapThreshold) {
    auto [p, kept] = pool().take(capacity);
    if (p == nullptr) {
      p = ::operator new(static_cast<std::size_t>(capacity), blockAlignment, std::nothrow);
      kept = capacity;
    }
    if (p == nullptr)
      throwExhausted(capacity, ENOMEM);
    // What the caller writes is left to it; the rest of the block is zeroed.
    const std::uint64_t written = contents == Contents::Written ? capacity : 0;
    std::memset(static_cast<std::byte *>(p) + written, 0, static_cast<std::size_t>(kept - written));
    return Block{static_cast<std::byte *>(p), kept, false};
  }
  void *p = ::mmap(nullptr, static_cast<std::size_t>(capacity), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED)
    throwExhausted(capacity, errno);
  return Block{static_cast<std::byte *>(p), capacity, true};
}

void freeBlock(const Block &b) noexcept {
  if (b.mapped)
    ::munmap(b.memory, static_cast<std::size_t>(b.capacity));
  else if (!pool().give(b.memory, b.capacity))
    ::operator delete(b.memory, blockAlignment);
}

void initBlockHeader(const Block &b) noexcept {
  BlockHeader *h = b.header();
  h->layout = layoutVersion;
  h->self = reinterpret_cast<std::uintptr_t>(b.memory);
  h->used = sizeof(BlockHeader);
  h->reserved = 0;
}

} // namespace Kiln::Compact::detail
