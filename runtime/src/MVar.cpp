// One-slot mailboxes with first-come, first-served waiters.
//
// Takers and readers wait only while the MVar is empty, putters only while
// it is full. A value put into an empty MVar is handed over directly: copies
// to every waiting reader, then the value itself to the oldest taker (or into
// the slot). A take from a full MVar refills it from the oldest putter. So a
// thread that arrives later can never overtake one that waits.
#include "ThreadControl.hpp"

#include <Kiln/MVar.hpp>

#include <vector>

namespace Kiln::detail {
namespace {
struct Waiter : WaitNode {
  explicit Waiter(ThreadControl &t) : thread(t) {}
  ThreadControl &thread;
  MVarBoxPtr box; // given to a taker or reader; offered by a putter
  bool done = false;
};

Waiter &waiterOf(WaitNode *n) {
  return static_cast<Waiter &>(*n);
}
} // namespace

struct MVarCore::Impl {
  std::mutex m;
  MVarBoxPtr value; // empty when null
  MVarCopy copy;
  WaitList takers;
  WaitList readers;
  WaitList putters;

  // The MVar is empty: v goes to the waiting readers (copies) and the oldest
  // taker, or into the slot. The copies are made before anything changes,
  // so a failing copy leaves the MVar as it was.
  void offer(MVarBoxPtr &v) {
    if (!readers.empty()) {
      std::vector<MVarBoxPtr> copies;
      for (WaitNode *n = readers.front(); n; n = n->next)
        copies.push_back(copy(*v));
      std::size_t i = 0;
      while (!readers.empty()) {
        Waiter &r = waiterOf(readers.front());
        readers.remove(r);
        r.box = std::move(copies[i++]);
        r.done = true;
        unpark(r.thread);
      }
    }
    if (!takers.empty()) {
      Waiter &t = waiterOf(takers.front());
      takers.remove(t);
      t.box = std::move(v);
      t.done = true;
      unpark(t.thread);
    } else {
      value = std::move(v);
    }
  }

  // The value was just taken: the oldest putter fills the slot again.
  MVarBoxPtr takeValue() {
    MVarBoxPtr v = std::move(value);
    if (!putters.empty()) {
      Waiter &p = waiterOf(putters.front());
      putters.remove(p);
      value = std::move(p.box);
      p.done = true;
      unpark(p.thread);
    }
    return v;
  }

  // Waits in queue q until a partner marks the waiter done.
  void wait(std::unique_lock<std::mutex> &lk, WaitList &q, Waiter &w) {
    q.pushBack(w);
    struct Leave {
      WaitList &q;
      Waiter &w;
      ~Leave() { q.remove(w); }
    } leave{q, w};
    auto done = [&] { return w.done; };
    interruptibleWait(lk, done);
  }
};

MVarCore::MVarCore(MVarCopy copy, MVarBoxPtr initial) : impl_(std::make_unique<Impl>()) {
  impl_->copy = copy;
  impl_->value = std::move(initial);
}

MVarCore::~MVarCore() = default;

MVarBoxPtr MVarCore::take() {
  deliverPendingIfUnmasked();
  std::unique_lock lk(impl_->m);
  if (impl_->value)
    return impl_->takeValue();
  Waiter w(self());
  impl_->wait(lk, impl_->takers, w);
  return std::move(w.box);
}

MVarBoxPtr MVarCore::tryTake() {
  std::lock_guard g(impl_->m);
  if (!impl_->value)
    return nullptr;
  return impl_->takeValue();
}

void MVarCore::put(MVarBoxPtr v) {
  // Not a safe point unless it must wait: putting into an empty MVar
  // releases it, which a destructor may do.
  std::unique_lock lk(impl_->m);
  if (!impl_->value) {
    impl_->offer(v);
    return;
  }
  Waiter w(self());
  w.box = std::move(v);
  impl_->wait(lk, impl_->putters, w);
}

bool MVarCore::tryPut(MVarBoxPtr &v) {
  std::lock_guard g(impl_->m);
  if (impl_->value)
    return false;
  impl_->offer(v);
  return true;
}

MVarBoxPtr MVarCore::read() {
  deliverPendingIfUnmasked();
  std::unique_lock lk(impl_->m);
  if (impl_->value)
    return impl_->copy(*impl_->value);
  Waiter w(self());
  impl_->wait(lk, impl_->readers, w);
  return std::move(w.box);
}

MVarBoxPtr MVarCore::tryRead() {
  std::lock_guard g(impl_->m);
  if (!impl_->value)
    return nullptr;
  return impl_->copy(*impl_->value);
}

bool MVarCore::isEmpty() {
  std::lock_guard g(impl_->m);
  return !impl_->value;
}

} // namespace Kiln::detail
