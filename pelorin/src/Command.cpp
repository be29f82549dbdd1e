// Sequencing of command trees, resolved by a loop over an explicit stack of
// continuations, so that no chain costs stack depth per step.
#include <System/Console/Pelorin/Command.hpp>

#include <cstddef>
#include <utility>
#include <vector>

namespace System::Console::Pelorin::Command::detail {

namespace {

// Objects whose deletion was put off while another was being deleted (see
// deleteLater): the first few in a fixed buffer, so that releasing a key's
// trees takes no allocation, the rest in a vector made when the buffer is
// full. All of it is trivially destructible, so an object deleted late in the
// life of a thread finds it usable.
using Deferred = std::pair<void *, void (*)(void *)>;
constexpr std::size_t inlineDeferred = 32;
thread_local bool deleting = false;
thread_local Deferred firstDeferred[inlineDeferred];
thread_local std::size_t inlineCount = 0;
thread_local std::vector<Deferred> *deferred = nullptr;

// The stack with frame f on top.
ContStack push(Frame f, ContStack s) {
  return cons(std::move(f), std::move(s));
}

// The stack with the captured stack inner on top of s.
ContStack pushAll(ContStack inner, ContStack s) {
  if (inner.empty())
    return s;
  if (s.empty())
    return inner;
  return push(Frame{nullptr, std::move(inner)}, std::move(s));
}

// Takes the next continuation off the stack; null when there is none.
Cont pop(ContStack &s) {
  while (!s.empty()) {
    Frame f = s.head();
    s = s.tail();
    if (f.k)
      return f.k;
    if (!f.nested.empty()) {
      Frame first = f.nested.head();
      s = pushAll(f.nested.tail(), std::move(s));
      s = push(std::move(first), std::move(s));
    }
  }
  return nullptr;
}

// t followed by the continuations of s.
Tree withStack(Tree t, const ContStack &s) {
  if (s.empty())
    return t;
  return node(BindU{std::move(t), s});
}

} // namespace

void deleteLater(void *p, void (*destroy)(void *)) noexcept {
  if (deleting) {
    if (inlineCount < inlineDeferred) {
      firstDeferred[inlineCount++] = Deferred{p, destroy};
      return;
    }
    if (!deferred)
      deferred = new std::vector<Deferred>;
    deferred->emplace_back(p, destroy);
    return;
  }
  deleting = true;
  destroy(p);
  // In any order: nothing refers to them any more.
  for (;;) {
    Deferred next;
    if (deferred && !deferred->empty()) {
      next = deferred->back();
      deferred->pop_back();
    } else if (inlineCount > 0) {
      next = firstDeferred[--inlineCount];
    } else {
      break;
    }
    next.second(next.first);
  }
  delete deferred;
  deferred = nullptr;
  deleting = false;
}

Tree bindTree(Tree t, Cont k) {
  return node(BindU{std::move(t), ContStack{Frame{std::move(k), {}}}});
}

Tree bindTreeOn(Tree t, ContStack conts) {
  return node(BindU{std::move(t), std::move(conts)});
}

Tree viewNode(const Tree &root, ContStack &stack) {
  Tree t = root;
  for (;;) {
    const Node &n = *t;
    switch (n.v.index()) {
    case 4: { // BindU
      const BindU &b = std::get<BindU>(n.v);
      stack = pushAll(b.conts, std::move(stack));
      Tree inner = b.inner; // keep it alive past the assignment below
      t = std::move(inner);
      continue;
    }
    case 3: { // PureU
      Cont k = pop(stack);
      if (!k)
        return t;
      Value v = std::get<PureU>(n.v).value;
      t = (*k)(v);
      continue;
    }
    default: // GetKeyU, DoEffectU, ActionU
      return t;
    }
  }
}

ViewU view(const Tree &root) {
  ContStack stack;
  const Tree t = viewNode(root, stack);
  const NodeBody &v = t->v;
  if (stack.empty()) {
    switch (v.index()) {
    case 0:
      return std::get<GetKeyU>(v);
    case 1:
      return std::get<DoEffectU>(v);
    case 2:
      return std::get<ActionU>(v);
    default:
      return std::get<PureU>(v);
    }
  }
  switch (v.index()) {
  case 0: { // GetKeyU
    const KeyMapU &km = std::get<GetKeyU>(v).keyMap;
    return GetKeyU{
        mapAfter<Tree>([stack](const Tree &entry) { return withStack(entry, stack); }, km)};
  }
  case 1: { // DoEffectU
    const DoEffectU &d = std::get<DoEffectU>(v);
    // A rest already built (setState and every doEffect give one) gets
    // the stack at once: no closure to make, keep and free per step.
    if (d.rest.isEvaluated())
      return DoEffectU{d.effect, Kiln::Lazy<Tree>::ready(withStack(d.rest.force(), stack))};
    return DoEffectU{d.effect, Kiln::Lazy<Tree>([rest = d.rest, stack]() {
                       return withStack(rest.force(), stack);
                     })};
  }
  default: { // ActionU (a PureU comes only with an empty stack)
    const ActionU &a = std::get<ActionU>(v);
    return ActionU{[action = a.action, stack](Ctx c) { return withStack(action(c), stack); }};
  }
  }
}

} // namespace System::Console::Pelorin::Command::detail
