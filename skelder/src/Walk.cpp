/*
 * Doubles a Walk's worklist when push finds it full, first from 16 to 32 tasks.
 */
#include <Control/Skelder/Walk.hpp>

#include <algorithm>

namespace Control::Skelder::detail {

void Walk::grow() {
  const std::size_t capacity = capacity_ * 2;
  auto bigger = std::make_unique<Task[]>(capacity);
  std::copy(tasks_, tasks_ + size_, bigger.get());
  // Frees any previous heap block, so the copy must come first.
  heap_ = std::move(bigger);
  tasks_ = heap_.get();
  capacity_ = capacity;
}

} // namespace Control::Skelder::detail
