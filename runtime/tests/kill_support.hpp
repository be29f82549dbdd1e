// Test helper: kill a thread and learn whether the kill came through.
#pragma once

#include <Kiln/MVar.hpp>
#include <Kiln/Thread.hpp>
#include <Kiln/Unit.hpp>

#include <chrono>

namespace KilnTest {

// Kills t from another thread and gives true once killThread has returned.
// Gives false when it has not returned within the limit: a kill that cannot
// arrive would otherwise hang the test (the limit is only a safety net).
inline bool killReturnsWithin(const Kiln::ThreadId &t,
                              std::chrono::seconds limit = std::chrono::seconds(60)) {
  auto done = Kiln::newEmptyMVar<Kiln::Unit>();
  Kiln::forkIO([=] {
    Kiln::killThread(t);
    Kiln::putMVar(done, Kiln::Unit{});
  });
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!Kiln::tryReadMVar(done)) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    Kiln::threadDelay(1000);
  }
  return true;
}

} // namespace KilnTest
