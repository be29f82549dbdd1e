// Software transactional memory.
//
//   atomically(f)       runs f() as one transaction and gives its result. f
//                       takes no arguments; the TVar operations below find
//                       the running transaction of the calling thread.
//   newTVar(x)          a new TVar (inside a transaction); newTVarIO anywhere
//   readTVar, writeTVar inside a transaction
//   readTVarIO          the committed value, anywhere
//   retry()             abandons the transaction and runs it again once a
//                       TVar it read has been changed by another commit;
//                       the wait is interruptible
//   atomicallyOrRead(fd, f)   for an f that gives a std::optional: runs f
//                       as one transaction and gives its value. When f gives
//                       nothing (or retries), its writes are dropped and it
//                       runs again once a TVar it read has changed, as after
//                       retry; but once fd has input to read (or is at its
//                       end, or in error) first, atomicallyOrRead gives
//                       nothing. So one thread can wait for a queue and a
//                       descriptor at once, and an empty queue costs no
//                       exception.
//   orElse(a, b)        a(); if a retries, its writes are undone and b() runs
//   throwSTM(e)         raises e; the transaction's writes are dropped when
//                       it leaves atomically
//   catchSTM<E>(a, h)   a(); if a raises an E, a's own writes are undone and
//                       h(e) runs; the transaction's earlier writes stay.
//                       Without E, every exception is caught (as a
//                       SomeException).
//   TQueue<T> (also TChan<T>)   an unbounded first-in first-out channel:
//                       write, read (retries while empty), tryRead, isEmpty.
//                       A batch written in one transaction becomes visible
//                       whole, at the commit.
//
// Transactions run under one process-wide lock, so a transaction sees a
// consistent state and its writes (kept in a log until the commit) appear
// all at once. Consequently a transaction must only compute and use TVars:
// no blocking operations (MVar, threadDelay, I/O waits), no atomically of
// its own (that raises an ErrorCall), and nothing that may take long.
// retry is carried by a C++ exception of an internal type: code inside a
// transaction must not swallow it with `catch (...)`; catchSTM and orElse
// handle it correctly.
// A value stored in a TVar must be copyable and nothrow move-assignable
// (the commit cannot fail halfway).
#pragma once

#include "kiln_export.h"

#include <Kiln/Exception.hpp>
#include <Kiln/List.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Kiln {

namespace detail {
struct StmWaiter;

struct TVarBase {
  TVarBase() = default;
  TVarBase(const TVarBase &) = delete;
  TVarBase &operator=(const TVarBase &) = delete;
  virtual ~TVarBase() = default;
  std::vector<StmWaiter *> waiters; // threads in retry that read this TVar
};

template <class T> struct TVarCell final : TVarBase {
  explicit TVarCell(T v) : value(std::move(v)) {}
  T value;
};

struct TWriteBase {
  explicit TWriteBase(std::shared_ptr<TVarBase> v) : var(std::move(v)) {}
  virtual ~TWriteBase() = default;
  virtual void commit() noexcept = 0;
  std::shared_ptr<TVarBase> var;
};

template <class T> struct TWrite final : TWriteBase {
  TWrite(std::shared_ptr<TVarBase> v, T x) : TWriteBase(std::move(v)), value(std::move(x)) {}
  void commit() noexcept override { static_cast<TVarCell<T> &>(*var).value = std::move(value); }
  T value;
};

// The log of a running transaction: a stack of write frames (one per
// enclosing catchSTM or orElse) and the TVars read.
class KILN_EXPORT Transaction {
public:
  Transaction();
  ~Transaction();
  // The newest logged write of v, or null.
  TWriteBase *findWrite(const TVarBase *v) const;
  // The logged write of v in the innermost frame, or null.
  TWriteBase *findInnermost(const TVarBase *v) const;
  void addWrite(std::unique_ptr<TWriteBase> w);
  void recordRead(std::shared_ptr<TVarBase> v);
  void pushFrame();
  // Moves the innermost frame's writes into the frame below.
  void mergeFrame();
  // Undoes the innermost frame's writes.
  void dropFrame();

private:
  friend class AtomicBlock;
  using Frame = std::unordered_map<const TVarBase *, std::unique_ptr<TWriteBase>>;
  // Under the transaction lock: takes the storage the last transaction left
  // (so that a transaction allocates no log of its own) and opens the
  // outermost frame; gives the storage back, emptied.
  void open();
  void close() noexcept;
  std::vector<Frame> frames_;
  std::vector<std::shared_ptr<TVarBase>> reads_;
};

// The number of commits so far that wrote a TVar. A thread that saw some
// TVars inside a transaction and finds this number unchanged afterwards
// knows that they still hold what it saw, without a transaction.
KILN_EXPORT std::uint64_t commitSequence() noexcept;

// While a CommitWatch lives, every commit of another thread that writes a
// TVar sets the wake-up token of the thread that made the watch, wherever
// it waits. With commitSequence, such a thread can wait for a descriptor
// and for any change of TVars at once without a transaction per wait: it
// notes the sequence when it saw what it waits for absent, and looks again
// (in a transaction) only when waitReadableOrWoken ends without input and
// the sequence has moved. Made and destroyed by the same thread, outside
// transactions.
class KILN_EXPORT CommitWatch {
public:
  CommitWatch();
  ~CommitWatch();
  CommitWatch(const CommitWatch &) = delete;
  CommitWatch &operator=(const CommitWatch &) = delete;
  // Whether the calling thread is the one the watch wakes.
  bool wakesCaller() const noexcept;

private:
  void *thread_;
};

// Waits, interruptibly, until fd has input to read (true) or the calling
// thread's wake-up token is set (false; the token is consumed): by a commit
// under a CommitWatch, or by any other wake-up, so a caller looks again at
// what it waits for. Readiness wins when both hold.
KILN_EXPORT bool waitReadableOrWoken(int fd);

// The running transaction of the calling thread; raises an ErrorCall naming
// `operation` when there is none.
KILN_EXPORT Transaction &currentTransaction(const char *operation);

// Thrown by retry(); not an exception of any user type.
struct KILN_EXPORT RetrySignal {};

// One run of atomically: holds the transaction lock and the log.
class KILN_EXPORT AtomicBlock {
public:
  AtomicBlock();
  ~AtomicBlock();
  AtomicBlock(const AtomicBlock &) = delete;
  AtomicBlock &operator=(const AtomicBlock &) = delete;
  void commit();
  // After a retry: waits until a TVar that was read is written by another
  // commit, then clears the log for the next run. Given a descriptor fd,
  // the wait also ends once fd has input to read: gives true then, false
  // when a TVar changed (which wins when both hold).
  bool waitForChange(std::optional<int> fd = std::nullopt);

private:
  std::unique_lock<std::mutex> lock_;
  Transaction tx_;
};

// Holds the transaction lock for a read outside transactions (nothing when
// the calling thread is already inside one).
class KILN_EXPORT StmReadLock {
public:
  StmReadLock();
  ~StmReadLock();
  StmReadLock(const StmReadLock &) = delete;
  StmReadLock &operator=(const StmReadLock &) = delete;

private:
  std::unique_lock<std::mutex> lock_;
};

// The frame of a catchSTM or orElse: dropped unless merged.
class FrameGuard {
public:
  explicit FrameGuard(Transaction &tx) : tx_(tx) { tx_.pushFrame(); }
  ~FrameGuard() {
    if (open_)
      tx_.dropFrame();
  }
  FrameGuard(const FrameGuard &) = delete;
  FrameGuard &operator=(const FrameGuard &) = delete;
  void merge() {
    open_ = false;
    tx_.mergeFrame();
  }
  void drop() {
    open_ = false;
    tx_.dropFrame();
  }

private:
  Transaction &tx_;
  bool open_ = true;
};
} // namespace detail

template <class T> class TVar {
public:
  friend bool operator==(const TVar &a, const TVar &b) noexcept { return a.cell_ == b.cell_; }
  const std::shared_ptr<detail::TVarCell<T>> &cell() const noexcept { return cell_; }

private:
  static_assert(std::is_copy_constructible_v<T> && std::is_nothrow_move_assignable_v<T>,
                "a TVar value must be copyable and nothrow move-assignable");
  template <class U> friend TVar<std::decay_t<U>> newTVarIO(U &&x);
  explicit TVar(std::shared_ptr<detail::TVarCell<T>> c) : cell_(std::move(c)) {}
  std::shared_ptr<detail::TVarCell<T>> cell_;
};

template <class U> TVar<std::decay_t<U>> newTVarIO(U &&x) {
  using T = std::decay_t<U>;
  return TVar<T>(std::make_shared<detail::TVarCell<T>>(std::forward<U>(x)));
}

template <class U> TVar<std::decay_t<U>> newTVar(U &&x) {
  detail::currentTransaction("newTVar");
  return newTVarIO(std::forward<U>(x));
}

template <class T> T readTVar(const TVar<T> &v) {
  detail::Transaction &tx = detail::currentTransaction("readTVar");
  if (detail::TWriteBase *w = tx.findWrite(v.cell().get()))
    return static_cast<detail::TWrite<T> &>(*w).value;
  tx.recordRead(v.cell());
  return v.cell()->value;
}

template <class T> void writeTVar(const TVar<T> &v, T x) {
  detail::Transaction &tx = detail::currentTransaction("writeTVar");
  if (detail::TWriteBase *w = tx.findInnermost(v.cell().get()))
    static_cast<detail::TWrite<T> &>(*w).value = std::move(x);
  else
    tx.addWrite(std::make_unique<detail::TWrite<T>>(v.cell(), std::move(x)));
}

template <class T> T readTVarIO(const TVar<T> &v) {
  detail::StmReadLock lock;
  return v.cell()->value;
}

template <class T, class F> void modifyTVar(const TVar<T> &v, F &&f) {
  writeTVar(v, static_cast<T>(std::forward<F>(f)(readTVar(v))));
}

[[noreturn]] KILN_EXPORT void retry();

template <class F> std::invoke_result_t<F &> atomically(F &&f) {
  using R = std::invoke_result_t<F &>;
  detail::AtomicBlock block;
  for (;;) {
    try {
      if constexpr (std::is_void_v<R>) {
        f();
        block.commit();
        return;
      } else {
        R r = f();
        block.commit();
        return r;
      }
    } catch (const detail::RetrySignal &) {
    }
    block.waitForChange();
  }
}

template <class F> std::invoke_result_t<F &> atomicallyOrRead(int fd, F &&f) {
  using R = std::invoke_result_t<F &>;
  static_assert(std::is_same_v<R, std::optional<typename R::value_type>>,
                "atomicallyOrRead needs a transaction that gives a std::optional");
  detail::AtomicBlock block;
  for (;;) {
    try {
      R r = f();
      if (r) {
        block.commit();
        return r;
      }
    } catch (const detail::RetrySignal &) {
    }
    if (block.waitForChange(fd))
      return R();
  }
}

template <class A, class B> std::invoke_result_t<A &> orElse(A &&a, B &&b) {
  detail::Transaction &tx = detail::currentTransaction("orElse");
  {
    detail::FrameGuard frame(tx);
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<A &>>) {
        a();
        frame.merge();
        return;
      } else {
        auto r = a();
        frame.merge();
        return r;
      }
    } catch (const detail::RetrySignal &) {
      frame.drop();
    }
  }
  return b();
}

template <class E> [[noreturn]] void throwSTM(E e) {
  detail::currentTransaction("throwSTM");
  if constexpr (std::is_same_v<std::decay_t<E>, SomeException>)
    e.rethrow();
  else
    throw e;
}

template <class E = SomeException, class A, class H>
std::invoke_result_t<A &> catchSTM(A &&action, H &&handler) {
  detail::Transaction &tx = detail::currentTransaction("catchSTM");
  detail::FrameGuard frame(tx);
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<A &>>) {
      action();
      frame.merge();
      return;
    } else {
      auto r = action();
      frame.merge();
      return r;
    }
  } catch (const detail::RetrySignal &) {
    throw;
  } catch (const E &e) {
    frame.drop();
    return handler(e);
  } catch (...) {
    if constexpr (std::is_same_v<E, SomeException>) {
      frame.drop();
      return handler(SomeException::current());
    } else {
      throw;
    }
  }
}

// An unbounded first-in first-out channel of T: a list to read from and a
// list (newest first) that writes go to, turned around when the first runs
// out.
template <class T> class TQueue {
public:
  friend bool operator==(const TQueue &a, const TQueue &b) noexcept { return a.front_ == b.front_; }

private:
  TQueue(TVar<List<T>> f, TVar<List<T>> b) : front_(std::move(f)), back_(std::move(b)) {}
  template <class U> friend TQueue<U> newTQueue();
  template <class U> friend TQueue<U> newTQueueIO();
  template <class U> friend void writeTQueue(const TQueue<U> &q, U x);
  template <class U> friend std::optional<U> tryReadTQueue(const TQueue<U> &q);
  template <class U> friend bool isEmptyTQueue(const TQueue<U> &q);
  TVar<List<T>> front_;
  TVar<List<T>> back_;
};

template <class T> TQueue<T> newTQueue() {
  return TQueue<T>(newTVar(List<T>()), newTVar(List<T>()));
}
template <class T> TQueue<T> newTQueueIO() {
  return TQueue<T>(newTVarIO(List<T>()), newTVarIO(List<T>()));
}
template <class T> void writeTQueue(const TQueue<T> &q, T x) {
  writeTVar(q.back_, cons(std::move(x), readTVar(q.back_)));
}
template <class T> std::optional<T> tryReadTQueue(const TQueue<T> &q) {
  List<T> f = readTVar(q.front_);
  if (f.empty()) {
    List<T> b = readTVar(q.back_);
    if (b.empty())
      return std::nullopt;
    writeTVar(q.back_, List<T>());
    // A single element needs no turning around (nor a copy for it).
    if (b.tail().empty())
      return b.head();
    f = reverse(b);
  }
  writeTVar(q.front_, f.tail());
  return f.head();
}
template <class T> T readTQueue(const TQueue<T> &q) {
  std::optional<T> x = tryReadTQueue(q);
  if (!x)
    retry();
  return std::move(*x);
}
template <class T> bool isEmptyTQueue(const TQueue<T> &q) {
  return readTVar(q.front_).empty() && readTVar(q.back_).empty();
}

// The same channel under its other name.
template <class T> using TChan = TQueue<T>;
template <class T> TChan<T> newTChan() {
  return newTQueue<T>();
}
template <class T> TChan<T> newTChanIO() {
  return newTQueueIO<T>();
}
template <class T> void writeTChan(const TChan<T> &c, T x) {
  writeTQueue(c, std::move(x));
}
template <class T> T readTChan(const TChan<T> &c) {
  return readTQueue(c);
}
template <class T> std::optional<T> tryReadTChan(const TChan<T> &c) {
  return tryReadTQueue(c);
}
template <class T> bool isEmptyTChan(const TChan<T> &c) {
  return isEmptyTQueue(c);
}

} // namespace Kiln
