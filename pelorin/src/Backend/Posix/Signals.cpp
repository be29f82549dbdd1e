// The terminal put back by the signals that end or stop the process while a
// request has it (withTerminalSignals).
//
// The handlers are C handlers of their own, not runtime actions: a default
// action ends or stops the process as soon as the handler returns, so the
// terminal must be put back in the handler itself, whether or not a runtime
// thread could still run. Everything they use is prepared before they are
// installed (the settings to put back, the keypad bytes) and published
// through atomics; they call only tcsetattr, write, sigaction,
// pthread_sigmask and raise. The one thing that needs the runtime, the
// redraw after a continue, is handed to a notifier thread through a pipe.
#include "Backend/Posix/Signals.hpp"

#include <System/Console/Pelorin/Backend/Posix.hpp>

#include <Control/Monad/Catch.hpp>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace System::Console::Pelorin::Backend::Posix {

namespace {

namespace SC = Control::Monad::Catch;

// The signals guarded while a request has the terminal. SIGTSTP stops, the
// others end the process.
constexpr std::array<int, 5> guardedSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// Keypad strings longer than this are not registered (no terminal has one).
constexpr std::size_t keypadRoom = 256;

// What the handlers read. Written only by the thread that holds the guard,
// each part before the flag that publishes it; never destroyed, so a
// handler running late still finds it.
struct GuardState {
  // Set while a request holds the guard (claimed by compare-exchange), and
  // the thread that runs it.
  std::atomic<bool> held{false};
  std::atomic<pthread_t> owner{};
  // The terminal: settings read when the guard began, on this descriptor.
  std::atomic<int> inFd{-1};
  termios before{};
  // The key-reading settings, once wrapTerminalOps has set them.
  std::atomic<bool> readingSet{false};
  termios reading{};
  // The keypad bytes and the descriptor they go to.
  std::atomic<bool> keypadSet{false};
  int outFd = -1;
  char keypadOn[keypadRoom]{};
  std::size_t keypadOnLength = 0;
  char keypadOff[keypadRoom]{};
  std::size_t keypadOffLength = 0;
  // The dispositions from before, for each guarded signal taken.
  struct sigaction previous[NSIG] {};
  bool taken[NSIG]{};
};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

GuardState &guard() {
  static GuardState *g = new GuardState;
  return *g;
}

// The calling thread runs the request that holds the guard.
bool heldHere(const GuardState &g) {
  return g.held.load(std::memory_order_acquire) &&
         ::pthread_equal(g.owner.load(std::memory_order_acquire), ::pthread_self()) &&
         g.inFd.load(std::memory_order_acquire) >= 0;
}

// The notifier: the write end of its pipe (read by the handlers) and the
// action of the request that holds the guard (under the mutex).
std::atomic<int> notifyWriteEnd{-1};

struct Notifier {
  std::mutex m;
  bool started = false;
  std::shared_ptr<const std::function<void()>> onContinue;
};

Notifier &notifier() {
  static Notifier *n = new Notifier;
  return *n;
}

// Writes all of bytes, retrying after a signal; gives up on any other error
// (a hung-up terminal).
void writeBytes(int fd, const char *bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, bytes, n);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      return;
    bytes += w;
    n -= static_cast<std::size_t>(w);
  }
}

// The terminal as it was before the request: its settings, then the keypad
// mode off (the order in which a request's end undoes them).
void giveTerminalBack(GuardState &g) {
  const int fd = g.inFd.load(std::memory_order_acquire);
  if (fd < 0)
    return;
  ::tcsetattr(fd, TCSANOW, &g.before);
  if (g.keypadSet.load(std::memory_order_acquire))
    writeBytes(g.outFd, g.keypadOff, g.keypadOffLength);
}

// The terminal as the request reads keys: the keypad mode on, then the
// key-reading settings.
void takeTerminalAgain(GuardState &g) {
  const int fd = g.inFd.load(std::memory_order_acquire);
  if (fd < 0)
    return;
  if (g.keypadSet.load(std::memory_order_acquire))
    writeBytes(g.outFd, g.keypadOn, g.keypadOnLength);
  if (g.readingSet.load(std::memory_order_acquire))
    ::tcsetattr(fd, TCSANOW, &g.reading);
}

void setDefault(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
}

extern "C" void onTerminalSignal(int sig) {
  const int savedErrno = errno;
  GuardState &g = guard();
  const bool holding = g.held.load(std::memory_order_acquire);
  if (holding)
    giveTerminalBack(g);
  if (sig != SIGTSTP || !holding) {
    // The default action, once the handler returns (the signal is blocked
    // until then).
    setDefault(sig);
    ::raise(sig);
    errno = savedErrno;
    return;
  }
  // Stop now: the default action with the signal let through, then this
  // handler back in place.
  struct sigaction ours {};
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTSTP, &dfl, &ours);
  sigset_t only, old;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &only, &old);
  ::raise(SIGTSTP);
  // Continued (SIGCONT).
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  if (g.held.load(std::memory_order_acquire)) {
    takeTerminalAgain(g);
    const int fd = notifyWriteEnd.load(std::memory_order_acquire);
    if (fd >= 0) {
      const char c = 'c';
      // A full pipe already holds a redraw to come.
      [[maybe_unused]] const ssize_t n = ::write(fd, &c, 1);
    }
  }
  errno = savedErrno;
}

// The notifier thread: for each continue, runs the action of the request
// that holds the guard then, if any. It runs until the process ends.
void notify(int readEnd) {
  char buf[64];
  for (;;) {
    const ssize_t n = ::read(readEnd, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    std::shared_ptr<const std::function<void()>> action;
    {
      Notifier &nt = notifier();
      std::lock_guard lock(nt.m);
      action = nt.onContinue;
    }
    if (action) {
      try {
        (*action)();
      } catch (...) {
        // The redraw is lost; the line is still there to edit.
      }
    }
  }
}

// Starts the notifier once; false when no pipe or thread could be made (a
// continue then puts the terminal back without a redraw).
bool startNotifier() {
  Notifier &nt = notifier();
  std::lock_guard lock(nt.m);
  if (nt.started)
    return true;
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0)
    return false;
  const int flags = ::fcntl(p[1], F_GETFL);
  if (flags < 0 || ::fcntl(p[1], F_SETFL, flags | O_NONBLOCK) != 0) {
    ::close(p[0]);
    ::close(p[1]);
    return false;
  }
  try {
    std::thread(notify, p[0]).detach();
  } catch (...) {
    ::close(p[0]);
    ::close(p[1]);
    return false;
  }
  notifyWriteEnd.store(p[1], std::memory_order_release);
  nt.started = true;
  return true;
}

void setOnContinue(std::shared_ptr<const std::function<void()>> action) {
  Notifier &nt = notifier();
  std::lock_guard lock(nt.m);
  nt.onContinue = std::move(action);
}

bool ours(const struct sigaction &a) {
  return (a.sa_flags & SA_SIGINFO) == 0 && a.sa_handler == onTerminalSignal;
}

// The default action, or this handler left in place by a program that
// restored it after the guard had ended (it then acts as the default).
bool atDefault(const struct sigaction &a) {
  return ((a.sa_flags & SA_SIGINFO) == 0 && a.sa_handler == SIG_DFL) || ours(a);
}

// Takes every guarded signal that is at its default action.
void installHandlers(GuardState &g) {
  struct sigaction ours {};
  ours.sa_handler = onTerminalSignal;
  sigemptyset(&ours.sa_mask);
  // One handler at a time in a thread: a second signal waits until the
  // first has put the terminal back.
  for (const int sig : guardedSignals)
    sigaddset(&ours.sa_mask, sig);
  ours.sa_flags = SA_RESTART;
  for (const int sig : guardedSignals) {
    g.taken[sig] = false;
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0 || !atDefault(current))
      continue;
    if (::sigaction(sig, &ours, &g.previous[sig]) == 0)
      g.taken[sig] = true;
  }
}

// Puts back each disposition taken, unless the program has changed it since.
void restoreHandlers(GuardState &g) {
  for (const int sig : guardedSignals) {
    if (!g.taken[sig])
      continue;
    g.taken[sig] = false;
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0)
      continue;
    if (ours(current))
      ::sigaction(sig, &g.previous[sig], nullptr);
  }
}

} // namespace

void withTerminalSignals(const Handles &h, std::function<void()> onContinue,
                         const std::function<void()> &body) {
  GuardState &g = guard();
  const std::optional<int> fd = Handle::handleFd(ehIn(h));
  termios before{};
  if (!fd || ::tcgetattr(*fd, &before) != 0) {
    body();
    return;
  }
  // Made before the guard is claimed: nothing below fails.
  auto action = std::make_shared<const std::function<void()>>(std::move(onContinue));
  bool expected = false;
  if (!g.held.compare_exchange_strong(expected, true)) {
    body();
    return;
  }
  SC::IO::bracket_(
      [&] {
        g.before = before;
        g.readingSet.store(false, std::memory_order_relaxed);
        g.keypadSet.store(false, std::memory_order_relaxed);
        g.owner.store(::pthread_self(), std::memory_order_release);
        g.inFd.store(*fd, std::memory_order_release);
        if (startNotifier())
          setOnContinue(std::move(action));
        installHandlers(g);
      },
      [&] {
        restoreHandlers(g);
        setOnContinue(nullptr);
        g.inFd.store(-1, std::memory_order_release);
        g.readingSet.store(false, std::memory_order_release);
        g.keypadSet.store(false, std::memory_order_release);
        g.held.store(false, std::memory_order_release);
      },
      [&] { body(); });
}

void withKeypadOnSignals(int out, const std::string &on, const std::string &off,
                         const std::function<void()> &body) {
  GuardState &g = guard();
  if (!heldHere(g) || g.keypadSet.load(std::memory_order_acquire) || out < 0 ||
      on.size() > keypadRoom || off.size() > keypadRoom) {
    body();
    return;
  }
  SC::IO::bracket_(
      [&] {
        g.outFd = out;
        std::memcpy(g.keypadOn, on.data(), on.size());
        g.keypadOnLength = on.size();
        std::memcpy(g.keypadOff, off.data(), off.size());
        g.keypadOffLength = off.size();
        g.keypadSet.store(true, std::memory_order_release);
      },
      [&] { g.keypadSet.store(false, std::memory_order_release); }, [&] { body(); });
}

void withReadingSettingsOnSignals(int fd, const std::function<void()> &body) {
  GuardState &g = guard();
  termios now{};
  if (!heldHere(g) || g.inFd.load(std::memory_order_acquire) != fd ||
      g.readingSet.load(std::memory_order_acquire) || ::tcgetattr(fd, &now) != 0) {
    body();
    return;
  }
  SC::IO::bracket_(
      [&] {
        g.reading = now;
        g.readingSet.store(true, std::memory_order_release);
      },
      [&] { g.readingSet.store(false, std::memory_order_release); }, [&] { body(); });
}

} // namespace System::Console::Pelorin::Backend::Posix
