// Serialized regions: a region's blocks taken out as raw bytes, and a region
// built again from such bytes, in this process or another.
//
//   withSerializedCompact(c, action)   runs action(SerializedCompact<T>) while
//                                      the region is locked and kept alive: the
//                                      address and size of each block, in order,
//                                      and the root's address; the action copies
//                                      the bytes wherever it likes
//   importCompact(s, filler)           allocates a block of each recorded size,
//                                      in order, calls filler(address, size) to
//                                      write each one, then checks the blocks and
//                                      moves their pointers to the new addresses;
//                                      nullopt when the data are refused
//   importCompactByteStrings(s, bytes) the same with the blocks' bytes given, one
//                                      string per block; nullopt when the count or
//                                      a length does not match the blocks
//
// The import trusts nothing it is given: every block header and size, every
// object and every pointer is checked (a pointer must point at the start of
// an object of the region, of the type that reads it; the root must be a T
// of the type the importing program has), and so is the layout version in
// each block. Data that fail a check give nullopt, never a crash; blocks of
// another layout, or of a T described differently, are refused the same way.
// Only the sizes, the root address and the bytes are used: the recorded block
// addresses are not. The action of withSerializedCompact must not call a
// locked operation on the same region: that raises ErrorCall (see
// Compact.hpp).
#pragma once

#include <Kiln/Compact.hpp>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Kiln::Compact::Serialized {

using Kiln::Compact::Compact;

// Blocks as (address, size in bytes), in the region's order.
using BlockList = std::vector<std::pair<const void *, std::uint64_t>>;

template <class T> struct SerializedCompact {
  BlockList serializedCompactBlockList;
  const void *serializedCompactRoot;
};

template <class T> const BlockList &serializedCompactBlockList(const SerializedCompact<T> &s) {
  return s.serializedCompactBlockList;
}
template <class T> const void *serializedCompactRoot(const SerializedCompact<T> &s) {
  return s.serializedCompactRoot;
}

namespace detail {

inline BlockList mkBlockList(const Region &r) {
  BlockList blocks;
  for (::Kiln::Compact::detail::BlockSpan b = ::Kiln::Compact::detail::firstBlock(r);
       b.address != nullptr; b = ::Kiln::Compact::detail::nextBlock(r, b.address))
    blocks.emplace_back(b.address, b.size);
  return blocks;
}

// As many byte strings as blocks, each exactly as long as its block.
inline bool sanityCheckByteStrings(const BlockList &blocks, const std::vector<std::string> &bytes) {
  if (blocks.size() != bytes.size())
    return false;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].second != static_cast<std::uint64_t>(bytes[i].size()))
      return false;
  return true;
}

} // namespace detail

template <class T, class F>
std::decay_t<std::invoke_result_t<F &, const SerializedCompact<T> &>>
withSerializedCompact(const Compact<T> &c, F &&action) {
  using Result = std::decay_t<std::invoke_result_t<F &, const SerializedCompact<T> &>>;
  return ::Kiln::Compact::detail::withLock(c.lock, [&]() -> Result {
    const SerializedCompact<T> s{detail::mkBlockList(c.region), c.root.address()};
    const Region keepAlive = c.region;
    return action(s);
  });
}

namespace detail {

// importCompact with a filler that may or may not write every byte of each
// block, and that copies block i from sources[i] when sources are given.
template <class T, class F>
std::optional<Compact<T>> importBlocks(const SerializedCompact<T> &s, F &filler,
                                       bool writesEveryByte,
                                       const std::vector<std::string> *sources = nullptr) {
  const BlockList &blocks = s.serializedCompactBlockList;
  if (blocks.empty())
    return std::nullopt;
  std::vector<std::uint64_t> sizes;
  sizes.reserve(blocks.size());
  for (const auto &b : blocks)
    sizes.push_back(b.second);
  // The context points to a pointer to the filler, which is a plain object
  // pointer whether the filler is const, an object or a function.
  struct Context {
    F *filler;
    const std::vector<std::string> *sources;
  } context{std::addressof(filler), sources};
  const ::Kiln::Compact::detail::BlockFiller fill{
      &context,
      [](void *c, void *block, std::uint64_t size) {
        std::invoke(*static_cast<Context *>(c)->filler, block, size);
      },
      writesEveryByte,
      sources == nullptr ? nullptr : +[](void *c, std::size_t block) -> const void * {
        return (*static_cast<Context *>(c)->sources)[block].data();
      }};
  auto imported = ::Kiln::Compact::detail::importRegion(
      sizes.data(), sizes.size(),
      static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(s.serializedCompactRoot)), fill,
      ::Kiln::Compact::detail::boxType<T>());
  if (!imported)
    return std::nullopt;
  return mkCompact(std::move(imported->region),
                   ::Kiln::Compact::detail::ViewAccess::ref<T>(imported->root));
}

} // namespace detail

// The filler is any callable that can be called as filler(void *block,
// std::uint64_t size): a function, a function pointer, a lambda or object,
// const or not, given as an lvalue or an rvalue; it is called as an lvalue,
// once per block, and what it returns is ignored. Bytes it does not write
// are zero.
template <class T, class F>
std::optional<Compact<T>> importCompact(const SerializedCompact<T> &s, F &&filler) {
  static_assert(std::is_invocable_v<std::remove_reference_t<F> &, void *, std::uint64_t>,
                "importCompact: the filler must be callable as filler(void *, std::uint64_t)");
  return detail::importBlocks(s, filler, false);
}

template <class T>
std::optional<Compact<T>> importCompactByteStrings(const SerializedCompact<T> &s,
                                                   const std::vector<std::string> &byteStrings) {
  if (!detail::sanityCheckByteStrings(s.serializedCompactBlockList, byteStrings))
    return std::nullopt;
  std::size_t next = 0; // the byte string for the next block
  // Each string is exactly as long as its block: the filler writes it whole.
  const auto filler = [&](void *block, std::uint64_t size) {
    std::memcpy(block, byteStrings[next].data(), static_cast<std::size_t>(size));
    ++next;
  };
  return detail::importBlocks(s, filler, true, &byteStrings);
}

} // namespace Kiln::Compact::Serialized
