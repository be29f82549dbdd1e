// Helpers of the semaphore tests: names unique to one run that are removed
// again, the errno of a failure, and waiting until a new thread sleeps.
#pragma once

#include <System/Semaphore.hpp>

#include <Kiln/Encoding.hpp>
#include <Kiln/Exception.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <semaphore.h>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace QuorwellTest {

namespace S = System::Semaphore;

inline std::string bytesOf(const S::SemaphoreName &n) {
  return Kiln::encodeFS(n.getSemaphoreName);
}

// Semaphore names unique to this run of the test program (its process id and
// start time) and to the test. Every name made or remembered is removed from
// the system when the object goes, whatever the test did with it.
class RunNames {
public:
  RunNames() = default;
  RunNames(const RunNames &) = delete;
  RunNames &operator=(const RunNames &) = delete;
  ~RunNames() {
    for (const std::string &n : names_)
      ::sem_unlink(n.c_str());
  }

  // "/qwt<pid>_<start>_<n>_<what>"
  std::string make(std::string_view what) {
    static const auto start = std::chrono::steady_clock::now().time_since_epoch().count();
    static int counter = 0;
    std::string name = "/qwt" + std::to_string(::getpid()) + "_" + std::to_string(start % 1000000) +
                       "_" + std::to_string(++counter) + "_" + std::string(what);
    names_.push_back(name);
    return name;
  }
  void remember(std::string bytes) { names_.push_back(std::move(bytes)); }
  void remember(const S::Semaphore &s) { remember(bytesOf(s.semaphoreName)); }

private:
  std::vector<std::string> names_;
};

// The errno of the IOError that f raises; a failure of the test when f
// returns, or when the error carries no errno.
template <class F> int ioErrno(F f) {
  try {
    f();
  } catch (const Kiln::IOError &e) {
    EXPECT_TRUE(e.errnum.has_value()) << e.show();
    return e.errnum.value_or(0);
  }
  ADD_FAILURE() << "no IOError was raised";
  return 0;
}

inline bool exists(const std::string &name) {
  sem_t *s = ::sem_open(name.c_str(), 0);
  if (s == SEM_FAILED)
    return false;
  ::sem_close(s);
  return true;
}

// The ids of the process's threads now.
inline std::set<pid_t> threadIds() {
  std::set<pid_t> ids;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task"))
    ids.insert(static_cast<pid_t>(std::stoi(entry.path().filename().string())));
  return ids;
}

// Returns once a thread that was not among `before` sleeps in the kernel:
// a wait thread that the library started has reached its wait.
inline void waitUntilNewThreadSleeps(const std::set<pid_t> &before) {
  for (int i = 0; i < 10000; ++i) {
    for (const pid_t id : threadIds()) {
      if (before.count(id) != 0)
        continue;
      std::ifstream in("/proc/self/task/" + std::to_string(id) + "/stat");
      const std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      const auto close = text.rfind(')');
      if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S')
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  FAIL() << "no new thread went to sleep";
}

} // namespace QuorwellTest
