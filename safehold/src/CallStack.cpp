/*
 * Walks a call stack, whose first frame lies in head_ and whose others are linked from rest_, to
 * count, copy or print its frames in that order.
 */
#include <Control/Monad/Catch/CallStack.hpp>

namespace Control::Monad::Catch {

std::size_t CallStack::size() const noexcept {
  if (!head_)
    return 0;
  std::size_t n = 1;
  for (const Node *p = rest_.get(); p; p = p->next.get())
    ++n;
  return n;
}

std::vector<Frame> CallStack::frames() const {
  std::vector<Frame> out;
  if (!head_)
    return out;
  out.push_back(*head_);
  for (const Node *p = rest_.get(); p; p = p->next.get())
    out.push_back(p->frame);
  return out;
}

std::string CallStack::prettyCallStack() const {
  std::string s;
  for (const Frame &f : frames()) {
    // Newlines go between frames only, so an empty stack gives an empty string.
    if (!s.empty())
      s += '\n';
    s += f.name;
    s += ", called at ";
    s += f.location.file_name();
    s += ':';
    s += std::to_string(f.location.line());
    s += ':';
    s += std::to_string(f.location.column());
  }
  return s;
}

} // namespace Control::Monad::Catch
