// Named semaphores over the POSIX calls; a wait that blocks goes through the
// runtime's interruptible call, so that a kill reaches a waiting thread.
#include <System/Semaphore.hpp>
#include <System/Semaphore/Internal.hpp>

#include <Kiln/Encoding.hpp>
#include <Kiln/Mask.hpp>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace System::Semaphore {

namespace C = Control::Monad::Catch;

namespace {

// The standard file-creation mode: read and write for everyone, narrowed by
// the process's file-creation mask.
constexpr mode_t standardFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

// The name as the system receives it. A NUL would cut the name short, so
// that another semaphore than the named one would be used: refused.
std::string systemName(const char *location, Kiln::TextView name) {
  std::string bytes = Kiln::encodeFS(name);
  if (bytes.find('\0') != std::string::npos)
    throw Kiln::ioErrorFromErrno(location, EINVAL, std::move(bytes));
  return bytes;
}

// A token count as sem_open's unsigned value. A count the system would
// refuse, or would see as another number once converted, gives the
// system's EINVAL without the call.
unsigned initialValue(const char *location, std::int64_t tokens, const std::string &name) {
  if (tokens < 0 || tokens > SEM_VALUE_MAX)
    throw Kiln::ioErrorFromErrno(location, EINVAL, name);
  return static_cast<unsigned>(tokens);
}

[[noreturn]] void raiseErrno(const char *location, const Semaphore &s) {
  const int err = errno;
  throw Kiln::ioErrorFromErrno(location, err, Kiln::encodeFS(s.semaphoreName.getSemaphoreName));
}

Semaphore openNamed(const char *location, Kiln::TextView name, int flags, std::int64_t tokens) {
  const std::string bytes = systemName(location, name);
  const unsigned value = initialValue(location, tokens, bytes);
  sem_t *handle = ::sem_open(bytes.c_str(), flags, standardFileMode, value);
  if (handle == SEM_FAILED)
    Kiln::throwErrno(location, bytes);
  return Semaphore{SemaphoreName{Kiln::Text(name)}, OpenSemaphore::adopt(handle)};
}

} // namespace

OpenSemaphore OpenSemaphore::adopt(sem_t *handle) {
  // Should the control block not be allocated, shared_ptr closes the
  // handle before the failure leaves.
  return OpenSemaphore(std::shared_ptr<sem_t>(handle, [](sem_t *h) { ::sem_close(h); }));
}

Semaphore createSemaphore(Kiln::TextView name, std::int64_t tokens) {
  auto opened = C::IO::try_<Kiln::SomeException>(
      [&] { return openNamed("createSemaphore", name, O_CREAT | O_EXCL, tokens); });
  if (opened.isLeft())
    C::IO::throwM(opened.left());
  return std::move(opened.right());
}

Semaphore createSemaphore(std::string_view name, std::int64_t tokens) {
  return createSemaphore(Kiln::decodeFS(name), tokens);
}

Semaphore freshSemaphore(Kiln::TextView prefix, std::int64_t tokens) {
  return Internal::freshSemaphoreFrom(
      Internal::processSeed(), prefix, tokens,
      [](Kiln::TextView name, std::int64_t n) { return createSemaphore(name, n); });
}

Semaphore freshSemaphore(std::string_view prefix, std::int64_t tokens) {
  return freshSemaphore(Kiln::decodeFS(prefix), tokens);
}

Semaphore openSemaphore(Kiln::TextView name) {
  return openNamed("openSemaphore", name, 0, 0);
}

Semaphore openSemaphore(std::string_view name) {
  return openSemaphore(Kiln::decodeFS(name));
}

namespace detail {

// When the wait must block, a pending asynchronous exception leaves here
// unless the thread is masked uninterruptibly; otherwise sem_wait runs as an
// interruptible call, where a throwTo breaks it and the exception leaves with
// no token taken.
void waitBlocking(const char *location, const Semaphore &s) {
  if (errno != EAGAIN && errno != EINTR)
    raiseErrno(location, s);
  Kiln::allowInterrupt();
  sem_t *handle = s.semaphore.native();
  if (Kiln::interruptibleCall([handle] { return ::sem_wait(handle); }) == -1)
    raiseErrno(location, s);
}

void postFailed(const Semaphore &s) {
  if (errno != EINTR)
    raiseErrno("releaseSemaphore", s);
}

} // namespace detail

bool tryWaitOnSemaphore(const Semaphore &s) {
  if (::sem_trywait(s.semaphore.native()) == 0)
    return true;
  if (errno == EAGAIN)
    return false;
  raiseErrno("tryWaitOnSemaphore", s);
}

void destroySemaphore(const Semaphore &s) {
  const std::string bytes = systemName("destroySemaphore", s.semaphoreName.getSemaphoreName);
  if (::sem_unlink(bytes.c_str()) == -1)
    Kiln::throwErrno("destroySemaphore", bytes);
}

std::int64_t getSemaphoreValue(const Semaphore &s) {
  int value = 0;
  if (::sem_getvalue(s.semaphore.native(), &value) == -1)
    raiseErrno("getSemaphoreValue", s);
  return value;
}

WaitId forkWaitOnSemaphoreInterruptible(
    const Semaphore &s,
    std::function<void(Control::Monad::Catch::Either<Kiln::SomeException, bool>)> callback) {
  auto waiter = [s, callback = std::move(callback)] {
    auto outcome = C::IO::try_<Kiln::SomeException>([&] {
      detail::takeToken("forkWaitOnSemaphoreInterruptible", s);
      return true;
    });
    callback(std::move(outcome));
  };
  // The thread starts in the masked state it inherits, so a kill that comes
  // early stays pending until the wait, which then ends with it, and the
  // callback is always reached.
  return WaitId{C::IO::mask_([&] { return Kiln::forkIO(std::move(waiter)); })};
}

void interruptWaitOnSemaphore(const WaitId &w) {
  Kiln::killThread(w.waitingThreadId);
}

} // namespace System::Semaphore
