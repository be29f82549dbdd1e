// Descriptor waits: ppoll on the descriptor together with the thread's
// wake-up eventfd, which unpark writes to while the thread is in such a wait.
// A plain descriptor wait sleeps on through wake-ups that leave the
// descriptor unready; the transaction wait of atomicallyOrRead ends at one.
#include "ThreadControl.hpp"

#include <Kiln/FdWait.hpp>
#include <Kiln/STM.hpp>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Kiln {
namespace {
using detail::Clock;
using detail::Deadline;
using detail::ThreadControl;

// What to wait for: input (POLLIN) or room for output (POLLOUT).
struct Direction {
  short events;
  const char *location;
};
constexpr Direction reading{POLLIN, "threadWaitRead"};
constexpr Direction writing{POLLOUT, "threadWaitWrite"};

// Whether a read or write of fd would not block now.
bool readyNow(int fd, Direction d) {
  pollfd p{fd, d.events, 0};
  for (;;) {
    const int r = ::poll(&p, 1, 0);
    if (r >= 0)
      break;
    if (errno != EINTR)
      throwErrno(d.location);
  }
  if (p.revents & POLLNVAL)
    throw ioErrorFromErrno(d.location, EBADF);
  return p.revents != 0;
}

// me is the calling thread's: only it creates and closes its descriptor, so
// reading it needs no lock; the lock is for unpark, which reads it too.
int wakeFdOf(ThreadControl &me, Direction d) {
  if (me.wakeFd >= 0)
    return me.wakeFd;
  std::lock_guard g(me.m);
  if (me.wakeFd < 0) {
    me.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (me.wakeFd < 0)
      throwErrno(d.location);
  }
  return me.wakeFd;
}

enum class WaitEnd { Ready, Woken, TimedOut };

// Waits until fd is ready for d or the deadline passes; with endOnWake, also
// until the thread's wake-up token is set (an unpark), which is consumed.
// A descriptor that is ready already costs the one ppoll (a keystroke's wait
// makes no readiness test before it); one whose deadline has passed is still
// asked once, without waiting.
WaitEnd waitFd(int fd, Direction d, const Deadline &deadline, bool endOnWake) {
  // poll ignores a negative descriptor; waiting on one would never end.
  if (fd < 0)
    throw ioErrorFromErrno(d.location, EBADF);
  deliverPendingIfUnmasked();
  ThreadControl &me = detail::self();
  const int wakeFd = wakeFdOf(me, d);
  for (;;) {
    if (detail::mayDeliverWhenBlocking(me)) {
      // Masked interruptibly, a wait that need not block delivers nothing.
      if (readyNow(fd, d))
        return WaitEnd::Ready;
      detail::raisePending(me);
      continue;
    }
    timespec ts{};
    const timespec *timeout = nullptr;
    bool lastLook = false;
    if (deadline) {
      const auto left = *deadline - Clock::now();
      lastLook = left <= Clock::duration::zero();
      const auto ns =
          lastLook ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
      ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
      timeout = &ts;
    }
    bool wokenBefore = false;
    {
      std::lock_guard g(me.m);
      // Woken since the last look: the descriptor is looked at without
      // sleeping.
      wokenBefore = me.token;
      me.token = false;
      me.inFdWait = !wokenBefore;
    }
    if (wokenBefore) {
      ts = timespec{};
      timeout = &ts;
    }
    pollfd p[2] = {{fd, d.events, 0}, {wakeFd, POLLIN, 0}};
    const int r = ::ppoll(p, wokenBefore ? 1 : 2, timeout, nullptr);
    const int err = errno;
    bool woken = wokenBefore;
    if (!wokenBefore) {
      std::lock_guard g(me.m);
      me.inFdWait = false;
      woken = me.token;
      me.token = false;
      // unpark sets the token and writes the descriptor together, so only
      // a wake-up during this wait left anything to drain.
      std::uint64_t count;
      while (woken && ::read(wakeFd, &count, sizeof count) > 0) {
      }
    }
    if (r < 0 && err != EINTR)
      throw ioErrorFromErrno(d.location, err);
    if (r > 0 && (p[0].revents & POLLNVAL) != 0)
      throw ioErrorFromErrno(d.location, EBADF);
    if (r > 0 && p[0].revents != 0)
      return WaitEnd::Ready;
    if (endOnWake && woken)
      return WaitEnd::Woken;
    if (lastLook && !woken)
      return WaitEnd::TimedOut;
    // The next round tests pending exceptions and the descriptor again.
  }
}
} // namespace

void threadWaitRead(int fd) {
  waitFd(fd, reading, std::nullopt, false);
}

bool threadWaitReadTimeout(int fd, std::chrono::microseconds timeout) {
  return waitFd(fd, reading, detail::deadlineAfter(timeout.count()), false) == WaitEnd::Ready;
}

void threadWaitWrite(int fd) {
  waitFd(fd, writing, std::nullopt, false);
}

bool threadWaitWriteTimeout(int fd, std::chrono::microseconds timeout) {
  return waitFd(fd, writing, detail::deadlineAfter(timeout.count()), false) == WaitEnd::Ready;
}

namespace detail {
bool waitReadableOrWoken(int fd) {
  return waitFd(fd, reading, std::nullopt, true) == WaitEnd::Ready;
}
} // namespace detail

} // namespace Kiln
