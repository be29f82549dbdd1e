// Thunks that write their name into a shared log when their closure runs,
// so that a test sees which parts of a value were evaluated, in which order.
#pragma once

#include <Kiln/Exception.hpp>
#include <Kiln/Lazy.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace SkelderTest {

class Probe {
public:
  // A thunk of v, logging name when it runs.
  template <class T> Kiln::Lazy<T> lazy(std::string name, T v) const {
    auto s = s_;
    return Kiln::Lazy<T>([s, name = std::move(name), v = std::move(v)] {
      s->add(name);
      return v;
    });
  }
  Kiln::Lazy<int> value(std::string name, int v = 0) const { return lazy<int>(std::move(name), v); }
  // A thunk that logs name, then fails with ErrorCall(name).
  template <class T = int> Kiln::Lazy<T> failing(std::string name) const {
    auto s = s_;
    return Kiln::Lazy<T>([s, name = std::move(name)]() -> T {
      s->add(name);
      throw Kiln::ErrorCall(name);
    });
  }
  // A function that logs name and its argument's text (for element functions).
  void note(const std::string &name) const { s_->add(name); }

  std::vector<std::string> log() const {
    const std::lock_guard g(s_->m);
    return s_->entries;
  }

private:
  struct State {
    std::mutex m;
    std::vector<std::string> entries;
    void add(const std::string &e) {
      const std::lock_guard g(m);
      entries.push_back(e);
    }
  };
  std::shared_ptr<State> s_ = std::make_shared<State>();
};

// The message of the ErrorCall that f raises, or "no failure".
inline std::string failureOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const Kiln::ErrorCall &e) {
    return e.message();
  }
  return "no failure";
}

using Log = std::vector<std::string>;

} // namespace SkelderTest
