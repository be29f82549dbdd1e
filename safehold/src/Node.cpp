#include <Control/Monad/Catch/Node.hpp>

#include <vector>

namespace Control::Monad::Catch::detail {

namespace {
// The nodes waiting to be destroyed by the loop running on this thread, or
// null when no loop runs.
thread_local std::vector<const NodeBase *> *pendingNodes = nullptr;
} // namespace

void destroyNode(const NodeBase *n) noexcept {
  if (pendingNodes) {
    pendingNodes->push_back(n);
    return;
  }
  std::vector<const NodeBase *> pending;
  pendingNodes = &pending;
  delete n;
  while (!pending.empty()) {
    const NodeBase *m = pending.back();
    pending.pop_back();
    delete m;
  }
  pendingNodes = nullptr;
}

} // namespace Control::Monad::Catch::detail

#include <Control/Monad/Catch/Deferred.hpp>

namespace Control::Monad::Catch::detail {

NodeRef runToLeaf(const NodeRef &root) {
  NodeRef hold = root;
  std::vector<NodeRef> stack;
  for (;;) {
    descend(hold, [&stack](NodeRef frame) { stack.push_back(std::move(frame)); });
    if (stack.empty())
      return hold;
    NodeRef frame = std::move(stack.back());
    stack.pop_back();
    hold = static_cast<const BindBase &>(*frame).feed(*hold, hold.sole(), frame.sole());
  }
}

} // namespace Control::Monad::Catch::detail
