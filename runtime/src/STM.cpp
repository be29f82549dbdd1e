// Transactions under one process-wide lock, with a write log per
// transaction and per-TVar lists of the threads waiting in retry.
#include "ThreadControl.hpp"

#include <Kiln/STM.hpp>

#include <algorithm>
#include <atomic>
#include <string>

namespace Kiln::detail {

struct StmWaiter {
  ThreadControl *thread;
  bool fired = false;
};

namespace {
// Never destroyed: detached threads may run transactions while the process
// exits.
std::mutex &stmLock() {
  static std::mutex *m = new std::mutex;
  return *m;
}

// Commits that wrote a TVar; counted under the transaction lock.
constinit std::atomic<std::uint64_t> commits{0};

// The threads under a CommitWatch, each once per watch; guarded by the
// transaction lock. Never destroyed, as the lock.
std::vector<ThreadControl *> &commitWatchers() {
  static auto *v = new std::vector<ThreadControl *>;
  return *v;
}

// Initial-exec TLS: a plain memory access (see ThreadLocalState).
constinit thread_local Transaction *current [[gnu::tls_model("initial-exec")]] = nullptr;
} // namespace

Transaction::Transaction() = default;
Transaction::~Transaction() = default;

namespace {
// The storage of a finished transaction's log, for the next one; guarded by
// the transaction lock. Never destroyed, as the lock.
struct SpareLog {
  std::vector<std::unordered_map<const TVarBase *, std::unique_ptr<TWriteBase>>> frames;
  std::vector<std::shared_ptr<TVarBase>> reads;
};
SpareLog &spareLog() {
  static SpareLog *s = new SpareLog;
  return *s;
}
} // namespace

void Transaction::open() {
  SpareLog &spare = spareLog();
  frames_.swap(spare.frames);
  reads_.swap(spare.reads);
  frames_.emplace_back();
}

void Transaction::close() noexcept {
  frames_.clear();
  reads_.clear();
  // A transaction that gave up the lock while it waited may find the spare
  // storage taken by another: the larger is kept.
  SpareLog &spare = spareLog();
  if (frames_.capacity() > spare.frames.capacity())
    frames_.swap(spare.frames);
  if (reads_.capacity() > spare.reads.capacity())
    reads_.swap(spare.reads);
}

TWriteBase *Transaction::findWrite(const TVarBase *v) const {
  for (auto f = frames_.rbegin(); f != frames_.rend(); ++f)
    if (auto it = f->find(v); it != f->end())
      return it->second.get();
  return nullptr;
}

TWriteBase *Transaction::findInnermost(const TVarBase *v) const {
  const Frame &f = frames_.back();
  auto it = f.find(v);
  return it == f.end() ? nullptr : it->second.get();
}

void Transaction::addWrite(std::unique_ptr<TWriteBase> w) {
  const TVarBase *key = w->var.get();
  frames_.back()[key] = std::move(w);
}

void Transaction::recordRead(std::shared_ptr<TVarBase> v) {
  reads_.push_back(std::move(v));
}

void Transaction::pushFrame() {
  frames_.emplace_back();
}

void Transaction::mergeFrame() {
  Frame top = std::move(frames_.back());
  frames_.pop_back();
  for (auto &[key, w] : top)
    frames_.back()[key] = std::move(w);
}

void Transaction::dropFrame() {
  frames_.pop_back();
}

Transaction &currentTransaction(const char *operation) {
  if (!current)
    throw ErrorCall(std::string(operation) + ": not inside atomically");
  return *current;
}

AtomicBlock::AtomicBlock() {
  if (current)
    throw ErrorCall("atomically: nested inside another transaction");
  lock_ = std::unique_lock(stmLock());
  tx_.open();
  current = &tx_;
}

AtomicBlock::~AtomicBlock() {
  current = nullptr;
  tx_.close();
}

std::uint64_t commitSequence() noexcept {
  return commits.load();
}

void AtomicBlock::commit() {
  Transaction::Frame &writes = tx_.frames_.front();
  if (!writes.empty()) {
    commits.fetch_add(1);
    const ThreadControl *const me = selfIfExists();
    for (ThreadControl *watcher : commitWatchers())
      if (watcher != me)
        unpark(*watcher);
  }
  for (auto &[key, w] : writes) {
    w->commit();
    for (StmWaiter *waiter : w->var->waiters) {
      waiter->fired = true;
      unpark(*waiter->thread);
    }
    w->var->waiters.clear();
  }
}

bool AtomicBlock::waitForChange(std::optional<int> fd) {
  std::vector<std::shared_ptr<TVarBase>> reads = std::move(tx_.reads_);
  tx_.reads_.clear();
  tx_.frames_.clear();
  tx_.frames_.emplace_back();
  std::sort(reads.begin(), reads.end());
  reads.erase(std::unique(reads.begin(), reads.end()), reads.end());

  StmWaiter me{&self()};
  for (const auto &v : reads)
    v->waiters.push_back(&me);
  struct Leave {
    std::vector<std::shared_ptr<TVarBase>> &reads;
    StmWaiter *me;
    std::vector<std::shared_ptr<TVarBase>> &log;
    ~Leave() {
      for (const auto &v : reads)
        std::erase(v->waiters, me);
      // The storage goes back to the log, for the next run.
      reads.clear();
      log.swap(reads);
    }
  } leave{reads, &me, tx_.reads_};
  auto fired = [&] { return me.fired; };
  if (!fd) {
    interruptibleWait(lock_, fired);
    return false;
  }
  // The descriptor wait runs without the transaction lock; a commit that
  // fires this waiter wakes it there. The lock is held again whenever this
  // returns or raises, since leave needs it.
  for (;;) {
    if (me.fired)
      return false;
    lock_.unlock();
    bool input = false;
    try {
      input = waitReadableOrWoken(*fd);
    } catch (...) {
      lock_.lock();
      throw;
    }
    lock_.lock();
    if (me.fired)
      return false;
    if (input)
      return true;
  }
}

CommitWatch::CommitWatch() : thread_(&self()) {
  std::lock_guard g(stmLock());
  commitWatchers().push_back(static_cast<ThreadControl *>(thread_));
}

CommitWatch::~CommitWatch() {
  std::lock_guard g(stmLock());
  std::vector<ThreadControl *> &watchers = commitWatchers();
  // One entry per watch: a nested watch of the same thread keeps its own.
  watchers.erase(std::find(watchers.begin(), watchers.end(), thread_));
}

bool CommitWatch::wakesCaller() const noexcept {
  return selfIfExists() == thread_;
}

StmReadLock::StmReadLock() {
  if (!current)
    lock_ = std::unique_lock(stmLock());
}

StmReadLock::~StmReadLock() = default;

} // namespace Kiln::detail

namespace Kiln {
void retry() {
  detail::currentTransaction("retry");
  throw detail::RetrySignal();
}
} // namespace Kiln
