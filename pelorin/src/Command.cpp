// Sequencing of command trees, resolved by a loop over an explicit stack of
// continuations, so that no chain costs stack depth per step.
#include <System/Console/Pelorin/Command.hpp>

#include <utility>
#include <vector>

namespace System::Console::Pelorin::Command::detail {

namespace {

// Objects whose deletion was put off while another was being deleted (see
// deleteLater). Both are trivially destructible, so an object deleted late in
// the life of a thread finds them usable.
thread_local bool deleting = false;
thread_local std::vector<std::pair<void *, void (*)(void *)>> *deferred = nullptr;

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
    if (!deferred)
      deferred = new std::vector<std::pair<void *, void (*)(void *)>>;
    deferred->emplace_back(p, destroy);
    return;
  }
  deleting = true;
  destroy(p);
  if (deferred) {
    while (!deferred->empty()) {
      const auto [q, d] = deferred->back();
      deferred->pop_back();
      d(q);
    }
    delete deferred;
    deferred = nullptr;
  }
  deleting = false;
}

Tree bindTree(Tree t, Cont k) {
  return node(BindU{std::move(t), ContStack{Frame{std::move(k), {}}}});
}

ViewU view(const Tree &root) {
  Tree t = root;
  ContStack stack;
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
        return std::get<PureU>(n.v);
      Value v = std::get<PureU>(n.v).value;
      t = (*k)(v);
      continue;
    }
    case 0: { // GetKeyU
      const KeyMapU &km = std::get<GetKeyU>(n.v).keyMap;
      if (stack.empty())
        return GetKeyU{km};
      return GetKeyU{
          mapAfter<Tree>([stack](const Tree &entry) { return withStack(entry, stack); }, km)};
    }
    case 1: { // DoEffectU
      const DoEffectU &d = std::get<DoEffectU>(n.v);
      if (stack.empty())
        return d;
      // A rest already built (setState and every doEffect give one) gets
      // the stack at once: no closure to make, keep and free per step.
      if (d.rest.isEvaluated())
        return DoEffectU{d.effect, Kiln::Lazy<Tree>::ready(withStack(d.rest.force(), stack))};
      return DoEffectU{d.effect, Kiln::Lazy<Tree>([rest = d.rest, stack]() {
                         return withStack(rest.force(), stack);
                       })};
    }
    default: { // ActionU
      const ActionU &a = std::get<ActionU>(n.v);
      if (stack.empty())
        return a;
      return ActionU{[action = a.action, stack](Ctx c) { return withStack(action(c), stack); }};
    }
    }
  }
}

} // namespace System::Console::Pelorin::Command::detail
