// Compact regions: value graphs copied into a region of their own, which is
// then kept, measured and serialized as a whole.
//
// A Compact<T> pairs a region with its root (a Ref<T> to the copy that the
// copy operation made) and with the region's lock. Handles are values:
// compactAdd gives a new handle on the same region and lock with a new root,
// and the old handle keeps its own root.
//
//   compact(x), compactWithSharing(x)   a new region (block size 31268) holding
//                                       a copy of x; with sharing, what x reaches
//                                       several times is copied once
//   compactSized(size, share, x)        the same with a block size of one's own
//                                       (a negative size is an ErrorCall)
//   mkCompact(region, root)             a handle with a new lock
//   compactAdd(c, x), compactAddWithSharing(c, x)
//                                       copies x into c's region (locked)
//   compactSize(c)                      bytes in use in the region (locked)
//   compactResize(c, size)              block size of blocks made from now on (locked)
//   getCompact(c)                       the root (not of a temporary handle)
//   inCompact(c, x), isCompact(x)       whether x (a view or Ref, or any object)
//                                       lives in c's region, in any region
//
// The root and every view read the region in place and do not own it (see
// View.hpp): they are valid while a handle of the region lives. What can be
// copied, and what each copy reads as, is listed in Pack.hpp and View.hpp.
//
// The locked operations, and withSerializedCompact (Serialized.hpp), run one
// at a time per lock: they take the unit out of the lock for their duration,
// masked as the caller was (an unmasked caller waits masked interruptibly and
// runs the work unmasked), and put it back however the work ends. A locked
// operation called by the thread that already holds the lock (from inside
// withSerializedCompact's action on the same region) raises ErrorCall rather
// than waiting for itself forever.
#pragma once

#include <Kiln/Compact/Pack.hpp>
#include <Kiln/Compact/Region.hpp>
#include <Kiln/Compact/View.hpp>
#include <Kiln/Exception.hpp>
#include <Kiln/MVar.hpp>
#include <Kiln/Mask.hpp>
#include <Kiln/Unit.hpp>

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Kiln::Compact {

template <class T> struct Compact {
  Region region;
  Ref<T> root;
  Kiln::MVar<Kiln::Unit> lock; // full while no locked operation works on the region
};

namespace detail {

template <class T> Ref<T> copyValue(const Region &r, const T &x, bool sharing) {
  static_assert(Packable<T>, KILN_COMPACT_DETAIL_NO_FORM);
  return ViewAccess::ref<T>(copyIn(r, std::addressof(x), boxType<T>(), sharing));
}

// The lock step: body() runs with the unit taken out of the lock.
template <class F>
std::invoke_result_t<F &> withLock(const Kiln::MVar<Kiln::Unit> &lock, F &&body) {
  using R = std::invoke_result_t<F &>;
  const void *id = &lock.core();
  if (holdsLock(id))
    throw Kiln::ErrorCall("compact region lock: this thread holds the lock already (a locked "
                          "operation on the region inside withSerializedCompact's action)");
  const Kiln::MaskingState outer = Kiln::getMaskingState();
  auto locked = [&]() -> R {
    noteLockTaken(id);
    try {
      Kiln::takeMVar(lock);
    } catch (...) {
      noteLockReleased(id);
      throw;
    }
    const auto release = [&] {
      noteLockReleased(id);
      Kiln::putMVar(lock, Kiln::unit);
    };
    if constexpr (std::is_void_v<R>) {
      try {
        Kiln::withMaskingState(outer, body);
      } catch (...) {
        release();
        throw;
      }
      release();
    } else {
      std::optional<R> r;
      try {
        r.emplace(Kiln::withMaskingState(outer, body));
      } catch (...) {
        release();
        throw;
      }
      release();
      return std::move(*r);
    }
  };
  if (outer == Kiln::MaskingState::Unmasked)
    return Kiln::maskAsyncExceptions(locked);
  return locked();
}

template <class> constexpr bool isStringView = false;
template <class C, class Tr> constexpr bool isStringView<std::basic_string_view<C, Tr>> = true;

// The address that membership tests ask about: what a view reads, else the
// object itself.
template <class X> const void *addressToTest(const X &x) noexcept {
  if constexpr (requires {
                  { x.address() } -> std::convertible_to<const void *>;
                })
    return x.address();
  else if constexpr (isStringView<X>)
    return x.data();
  else
    return std::addressof(x);
}

} // namespace detail

template <class T> Compact<T> mkCompact(Region region, Ref<T> root) {
  auto lock = Kiln::newEmptyMVar<Kiln::Unit>();
  Kiln::putMVar(lock, Kiln::unit);
  return Compact<T>{std::move(region), root, std::move(lock)};
}

template <class T> Compact<T> compactSized(std::int64_t size, bool share, const T &x) {
  if (size < 0)
    throw Kiln::ErrorCall("compactSized: negative block size");
  Region region = detail::createRegion(static_cast<std::uint64_t>(size));
  const Ref<T> root = detail::copyValue(region, x, share);
  return mkCompact(std::move(region), root);
}

template <class T> Compact<T> compact(const T &x) {
  Region region = detail::createRegion(defaultBlockSize);
  const Ref<T> root = detail::copyValue(region, x, false);
  return mkCompact(std::move(region), root);
}

template <class T> Compact<T> compactWithSharing(const T &x) {
  Region region = detail::createRegion(defaultBlockSize);
  const Ref<T> root = detail::copyValue(region, x, true);
  return mkCompact(std::move(region), root);
}

template <class T, class U> Compact<U> compactAdd(const Compact<T> &c, const U &x) {
  const Ref<U> root =
      detail::withLock(c.lock, [&] { return detail::copyValue(c.region, x, false); });
  return Compact<U>{c.region, root, c.lock};
}

template <class T, class U> Compact<U> compactAddWithSharing(const Compact<T> &c, const U &x) {
  const Ref<U> root =
      detail::withLock(c.lock, [&] { return detail::copyValue(c.region, x, true); });
  return Compact<U>{c.region, root, c.lock};
}

template <class T> std::uint64_t compactSize(const Compact<T> &c) {
  return detail::withLock(c.lock, [&] { return detail::regionSize(c.region); });
}

template <class T> void compactResize(const Compact<T> &c, std::uint64_t size) {
  detail::withLock(c.lock, [&] { detail::resizeRegion(c.region, size); });
}

template <class T> Ref<T> getCompact(const Compact<T> &c) noexcept {
  return c.root;
}
// Not of a handle about to go: the root would outlive what may be the last
// handle of its region. Keep the handle in a variable first.
template <class T> void getCompact(const Compact<T> &&) = delete;

template <class T, class X> bool inCompact(const Compact<T> &c, const X &x) {
  return detail::regionContains(c.region, detail::addressToTest(x));
}

template <class X> bool isCompact(const X &x) {
  return detail::anyRegionContains(detail::addressToTest(x));
}

} // namespace Kiln::Compact
