// The worker-thread handle.
#include <System/Console/Pelorin/IO.hpp>

#include <Control/Monad/Catch/IO.hpp>

#include <Kiln/Mask.hpp>

#include <cstdint>
#include <deque>
#include <mutex>

namespace System::Console::Pelorin::IO {

namespace C = Control::Monad::Catch;

namespace detail {

// The state behind a RequestVar and the handle's stop order.
struct RequestSlot {
  std::mutex m;
  Kiln::WaitQueue changed;
  // The slot: empty, or a request or the order to stop.
  std::optional<std::optional<Request>> slot;
  // The callers waiting to put, in arrival order (by ticket).
  std::deque<std::uint64_t> waiting;
  std::uint64_t nextTicket = 0;
  // Set when the worker has ended; every put then fails.
  bool closed = false;
  // What a put raises once closed: the failure that ended the worker when
  // no caller was told of it, else the handle's "closed" error.
  std::optional<Kiln::SomeException> failure;
  // closeInput or cancelInput has been called.
  bool stopClaimed = false;

  static RequestSlot &of(const RequestVar &v) { return *v.s_; }
};

namespace {

Kiln::SomeException closedError() {
  return Kiln::toException(Kiln::ErrorCall("queryInput: the input handle is closed"));
}

Kiln::SomeException cancelledError() {
  return Kiln::toException(Kiln::ErrorCall("queryInput: the input handle was cancelled"));
}

// Marks the stop of the handle as ordered; raises for a handle already
// stopped by an earlier closeInput or cancelInput. Gives whether the worker
// is still running.
bool claimStop(const InputState &h, const char *operation) {
  RequestSlot &s = RequestSlot::of(h.requestVar);
  const std::lock_guard lock(s.m);
  if (s.stopClaimed)
    throw Kiln::ErrorCall(std::string(operation) + ": the input handle is already closed");
  s.stopClaimed = true;
  return !s.closed;
}

// Closes the mailbox: later puts fail, waiting ones are woken; gives the
// request left in the slot, if any.
std::optional<Request> closeSlot(RequestSlot &s, std::optional<Kiln::SomeException> failure) {
  const std::lock_guard lock(s.m);
  s.closed = true;
  s.failure = std::move(failure);
  std::optional<Request> left;
  if (s.slot && *s.slot)
    left = std::move(**s.slot);
  s.slot.reset();
  s.changed.notifyAll();
  return left;
}

void putInto(RequestSlot &s, std::optional<Request> r, bool stopOrder) {
  std::unique_lock lock(s.m);
  if (!stopOrder && s.stopClaimed && !s.closed)
    throw Kiln::ErrorCall("queryInput: the input handle is closed");
  const std::uint64_t ticket = s.nextTicket++;
  s.waiting.push_back(ticket);
  // Leaves the line however the wait ends (a kill included), so the callers
  // behind are not held up.
  struct Leave {
    RequestSlot &s;
    std::uint64_t ticket;
    ~Leave() {
      for (auto it = s.waiting.begin(); it != s.waiting.end(); ++it)
        if (*it == ticket) {
          s.waiting.erase(it);
          break;
        }
      s.changed.notifyAll();
    }
  } leave{s, ticket};
  Kiln::waitUntil(lock, s.changed,
                  [&] { return s.closed || (!s.slot && s.waiting.front() == ticket); });
  if (s.closed) {
    if (stopOrder)
      return; // the worker has ended: nothing left to stop
    (s.failure ? *s.failure : closedError()).rethrow();
  }
  s.slot.emplace(std::move(r));
}

} // namespace

void submit(const InputState &h, Request r) {
  putInto(RequestSlot::of(h.requestVar), std::move(r), false);
}

Kiln::SomeException answerForCurrentException() {
  const Kiln::SomeException e = Kiln::SomeException::current();
  if (Kiln::fromException<Kiln::ThreadKilled>(e))
    return cancelledError();
  return e;
}

} // namespace detail

RequestVar::RequestVar() : s_(std::make_shared<detail::RequestSlot>()) {}

void RequestVar::put(std::optional<Request> r) const {
  const bool stopOrder = !r;
  detail::putInto(*s_, std::move(r), stopOrder);
}

std::optional<Request> RequestVar::take() const {
  detail::RequestSlot &s = *s_;
  std::unique_lock lock(s.m);
  Kiln::waitUntil(lock, s.changed, [&] { return s.slot.has_value(); });
  std::optional<Request> r = std::move(*s.slot);
  s.slot.reset();
  s.changed.notifyAll();
  return r;
}

void runPelorin(InputT::Settings settings, RequestVar requests, Kiln::MVar<Kiln::Unit> finished) {
  // A failure no caller has been told of: the input context did not start,
  // or failed while shutting down.
  std::optional<Kiln::SomeException> untold;
  // The exception a request's action raised, which its caller has been
  // given; it ends the input context and then the worker, quietly.
  std::exception_ptr told;
  try {
    InputT::runInputTBehavior(InputT::defaultBehavior, settings, [&](const InputT::InputT &in) {
      for (;;) {
        std::optional<Request> r = requests.take();
        if (!r)
          return;
        try {
          r->run(in);
        } catch (...) {
          told = std::current_exception();
          throw;
        }
      }
    });
  } catch (...) {
    const Kiln::SomeException e = Kiln::SomeException::current();
    // The kill of cancelInput ends the worker quietly too.
    if (e.ptr() != told && !Kiln::fromException<Kiln::ThreadKilled>(e))
      untold = e;
  }
  // Nothing below waits, so no asynchronous exception can arrive; masking
  // makes that explicit.
  Kiln::maskUninterruptible([&] {
    std::optional<Request> left =
        detail::closeSlot(detail::RequestSlot::of(requests), std::move(untold));
    if (left)
      left->abandon(detail::closedError());
    Kiln::putMVar(finished, Kiln::unit);
  });
}

InputState initializeInput(InputT::Settings settings) {
  RequestVar requests;
  const auto finished = Kiln::newEmptyMVar<Kiln::Unit>();
  const Kiln::ThreadId worker = Kiln::forkIO([settings = std::move(settings), requests, finished] {
    runPelorin(settings, requests, finished);
  });
  return InputState{worker, requests, finished};
}

void closeInput(const InputState &h) {
  if (detail::claimStop(h, "closeInput"))
    h.requestVar.put(std::nullopt);
  Kiln::readMVar(h.subthreadFinished);
}

void cancelInput(const InputState &h) {
  if (detail::claimStop(h, "cancelInput"))
    Kiln::killThread(h.forkedThread);
  Kiln::readMVar(h.subthreadFinished);
}

} // namespace System::Console::Pelorin::IO
