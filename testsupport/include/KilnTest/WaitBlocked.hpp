// Test helper: start a thread and return once it sleeps in the kernel.
#pragma once

#include <Kiln/MVar.hpp>
#include <Kiln/Thread.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

namespace KilnTest {

// Starts f on a new thread and returns once that thread sleeps in the kernel
// after announcing itself, i.e. once it blocks in the first waiting operation
// of f. This orders the arrival of waiters without guessing delays, which
// fail on a loaded machine.
inline void forkAndWaitUntilBlocked(std::function<void()> f) {
  auto tid = Kiln::newEmptyMVar<pid_t>();
  Kiln::forkIO([=] {
    Kiln::putMVar(tid, ::gettid());
    f();
  });
  const std::string stat = "/proc/self/task/" + std::to_string(Kiln::takeMVar(tid)) + "/stat";
  for (int i = 0; i < 10000; ++i) {
    std::ifstream in(stat);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S')
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  FAIL() << "thread did not block";
}

} // namespace KilnTest
