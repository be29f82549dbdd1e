// The region locks each thread holds, so that a locked operation that would
// wait for a lock its own thread holds raises instead.
#include <Kiln/Compact/Region.hpp>

#include <algorithm>
#include <vector>

namespace Kiln::Compact::detail {

namespace {
thread_local std::vector<const void *> heldLocks;
}

bool holdsLock(const void *lock) noexcept {
  return std::find(heldLocks.begin(), heldLocks.end(), lock) != heldLocks.end();
}

void noteLockTaken(const void *lock) {
  heldLocks.push_back(lock);
}

void noteLockReleased(const void *lock) noexcept {
  const auto it = std::find(heldLocks.rbegin(), heldLocks.rend(), lock);
  if (it != heldLocks.rend())
    heldLocks.erase(std::next(it).base());
}

} // namespace Kiln::Compact::detail
