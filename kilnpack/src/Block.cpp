#include "Block.hpp"

#include <Kiln/Exception.hpp>

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace Kiln::Compact::detail {

namespace {
// Blocks up to this size come from operator new (where AddressSanitizer
// watches their bounds); larger ones are mapped, so that a size the system
// cannot give fails with an error instead of ending the process.
constexpr std::uint64_t mapThreshold = std::uint64_t{1} << 20;
constexpr std::align_val_t blockAlignment{16};

[[noreturn]] void throwExhausted(std::uint64_t capacity, int errnum) {
  throw IOError(IOErrorType::ResourceExhausted, "compact",
                "cannot allocate a region block of " + std::to_string(capacity) + " bytes",
                errnum == 0 ? std::nullopt : std::optional<int>(errnum));
}
} // namespace

Block allocateBlock(std::uint64_t capacity) {
  if (capacity < sizeof(BlockHeader) || capacity % 8 != 0 || capacity > maxBlockBytes)
    throwExhausted(capacity, 0);
  if (capacity <= mapThreshold) {
    void *p = ::operator new(static_cast<std::size_t>(capacity), blockAlignment, std::nothrow);
    if (p == nullptr)
      throwExhausted(capacity, ENOMEM);
    std::memset(p, 0, static_cast<std::size_t>(capacity));
    return Block{static_cast<std::byte *>(p), capacity, false};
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
  else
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
