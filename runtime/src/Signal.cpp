// Signals turned into lightweight threads through a self-pipe.
#include <Kiln/Exception.hpp>
#include <Kiln/Signal.hpp>
#include <Kiln/Thread.hpp>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace Kiln {
namespace detail {

struct SignalAccess {
  static PreviousHandler make() { return PreviousHandler(); }
  static int &signal(PreviousHandler &p) { return p.signal_; }
  static auto &action(PreviousHandler &p) { return p.action_; }
  static auto &disposition(PreviousHandler &p) { return p.disposition_; }
  static const auto &action(const PreviousHandler &p) { return p.action_; }
  static const auto &disposition(const PreviousHandler &p) { return p.disposition_; }
};

namespace {

using Action = std::shared_ptr<const std::function<void()>>;

// Never destroyed: the dispatcher thread runs until the process ends.
struct Registry {
  std::mutex m;
  bool started = false;
  Action actions[NSIG];
  // The process's disposition from before the runtime took each signal.
  struct sigaction saved[NSIG];
};

Registry &registry() {
  static Registry *r = new Registry;
  return *r;
}

// Read by the C handler; lock-free, so safe in a signal handler.
std::atomic<int> pipeWriteEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onSignal(int sig) {
  const int savedErrno = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  // A full pipe drops the signal rather than blocking the handler.
  [[maybe_unused]] const ssize_t n = ::write(pipeWriteEnd.load(), &b, 1);
  errno = savedErrno;
}

void dispatch(int readEnd) {
  unsigned char buf[64];
  for (;;) {
    const ssize_t n = ::read(readEnd, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    for (ssize_t i = 0; i < n; ++i) {
      Action a;
      {
        Registry &r = registry();
        std::lock_guard g(r.m);
        a = r.actions[buf[i]];
      }
      if (a) {
        try {
          forkIO([a] { (*a)(); });
        } catch (...) {
          // No thread could be started; the signal is lost.
        }
      }
    }
  }
}

// Creates the pipe and the dispatcher thread; r.m must be held.
void start(Registry &r) {
  if (r.started)
    return;
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0)
    throwErrno("installHandler");
  const int flags = ::fcntl(p[1], F_GETFL);
  if (flags < 0 || ::fcntl(p[1], F_SETFL, flags | O_NONBLOCK) != 0) {
    const int err = errno;
    ::close(p[0]);
    ::close(p[1]);
    throw ioErrorFromErrno("installHandler", err);
  }
  try {
    std::thread(dispatch, p[0]).detach();
  } catch (const std::system_error &e) {
    ::close(p[0]);
    ::close(p[1]);
    throw ioErrorFromErrno("installHandler", e.code().value());
  }
  pipeWriteEnd.store(p[1]);
  r.started = true;
}

// Puts the C handler in place, keeping the process's disposition; r.m held.
void takeSignal(Registry &r, int sig, const char *operation) {
  struct sigaction ours {};
  ours.sa_handler = onSignal;
  sigemptyset(&ours.sa_mask);
  ours.sa_flags = SA_RESTART;
  if (::sigaction(sig, &ours, &r.saved[sig]) != 0)
    throwErrno(operation);
}

void checkSignal(int sig) {
  if (sig <= 0 || sig >= NSIG)
    throw ioErrorFromErrno("installHandler", EINVAL);
}

} // namespace
} // namespace detail

PreviousHandler installHandler(int sig, std::function<void()> action) {
  using detail::SignalAccess;
  detail::checkSignal(sig);
  detail::Registry &r = detail::registry();
  std::lock_guard g(r.m);
  detail::start(r);
  PreviousHandler prev = SignalAccess::make();
  SignalAccess::signal(prev) = sig;
  if (!r.actions[sig])
    detail::takeSignal(r, sig, "installHandler");
  else
    SignalAccess::action(prev) = r.actions[sig];
  SignalAccess::disposition(prev) = r.saved[sig];
  r.actions[sig] = std::make_shared<const std::function<void()>>(std::move(action));
  return prev;
}

void restoreHandler(const PreviousHandler &previous) {
  using detail::SignalAccess;
  const int sig = previous.signal();
  detail::checkSignal(sig);
  detail::Registry &r = detail::registry();
  std::lock_guard g(r.m);
  if (const auto &a = SignalAccess::action(previous)) {
    // Back to an earlier action (restores out of order may have given the
    // signal back to the process meanwhile).
    if (!r.actions[sig])
      detail::takeSignal(r, sig, "restoreHandler");
    r.actions[sig] = a;
    return;
  }
  if (r.actions[sig]) {
    if (::sigaction(sig, &SignalAccess::disposition(previous), nullptr) != 0)
      throwErrno("restoreHandler");
    r.actions[sig] = nullptr;
  }
}

} // namespace Kiln
