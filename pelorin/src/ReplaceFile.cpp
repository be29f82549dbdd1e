#include "ReplaceFile.hpp"

#include <Kiln/Exception.hpp>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace System::Console::Pelorin::History {
namespace {

constexpr int maxLinkHops = 40;
// Room left for the temporary file's own suffix within a file name.
constexpr std::size_t maxBaseInTempName = 128;

[[noreturn]] void fail(const char *what, int errnum, const std::string &path) {
  throw Kiln::ioErrorFromErrno(what, errnum, path);
}

// The directory part of path, up to and including its last '/'; empty when
// there is none.
std::string directoryOf(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string readLink(const std::string &path, std::size_t sizeHint) {
  std::string buf(sizeHint + 1, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0)
      fail("readlink", errno, path);
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

// The file that path names once every symbolic link is followed; a dangling
// link gives the missing file it names.
std::string resolveLinks(std::string path) {
  for (int hop = 0; hop < maxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT)
        return path;
      fail("lstat", errno, path);
    }
    if (!S_ISLNK(st.st_mode))
      return path;
    const std::string target = readLink(path, static_cast<std::size_t>(st.st_size));
    path = !target.empty() && target[0] == '/' ? target : directoryOf(path) + target;
  }
  fail("replaceFile", ELOOP, path);
}

void writeAll(int fd, std::initializer_list<std::string_view> pieces, const std::string &path) {
  for (const std::string_view bytes : pieces) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        fail("writeFile", errno, path);
      }
      done += static_cast<std::size_t>(n);
    }
  }
}

// Closes fd once, at the latest when the guard goes.
class FdGuard {
public:
  explicit FdGuard(int fd) : fd_(fd) {}
  FdGuard(const FdGuard &) = delete;
  FdGuard &operator=(const FdGuard &) = delete;
  ~FdGuard() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int get() const { return fd_; }
  // The errno of a failed close, or 0.
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
  }

private:
  int fd_;
};

void writeInPlace(const std::string &path, std::initializer_list<std::string_view> bytes) {
  FdGuard fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0)
    fail("openFile", errno, path);
  writeAll(fd.get(), bytes, path);
  if (const int e = fd.close())
    fail("writeFile", e, path);
}

// Creates a new file beside target, named after it; gives its name.
std::pair<int, std::string> createBeside(const std::string &target, mode_t mode) {
  const std::string dir = directoryOf(target);
  const std::string base = target.substr(dir.size()).substr(0, maxBaseInTempName);
  std::random_device rd;
  for (int attempt = 0;; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld.%08x.tmp", static_cast<long>(::getpid()), rd());
    std::string name = dir + "." + base + suffix;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0)
      return {fd, std::move(name)};
    if (errno != EEXIST || attempt == 16)
      fail("openFile", errno, name);
  }
}

} // namespace

void replaceFile(const std::string &path, std::initializer_list<std::string_view> bytes) {
  if (path.find('\0') != std::string::npos)
    throw Kiln::IOError(Kiln::IOErrorType::InvalidArgument, "openFile", "path contains a NUL byte",
                        std::nullopt, path);
  const std::string target = resolveLinks(path);
  struct stat old {};
  bool exists = true;
  if (::stat(target.c_str(), &old) != 0) {
    if (errno != ENOENT)
      fail("stat", errno, target);
    exists = false;
  }
  if (exists && !S_ISREG(old.st_mode)) {
    writeInPlace(target, bytes);
    return;
  }

  auto [rawFd, tmp] = createBeside(target, exists ? S_IRUSR | S_IWUSR : 0666);
  FdGuard fd(rawFd);
  try {
    if (exists) {
      // Owner and group before the mode: changing them may clear the set-id
      // bits, which fchmod then restores. Only root may give a file away, so
      // a failure here keeps the writer's ownership.
      if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
          // kept as created
        }
      }
      if (::fchmod(fd.get(), old.st_mode & 07777) != 0)
        fail("fchmod", errno, tmp);
    }
    writeAll(fd.get(), bytes, tmp);
    if (::fsync(fd.get()) != 0)
      fail("fsync", errno, tmp);
    if (const int e = fd.close())
      fail("writeFile", e, tmp);
    if (::rename(tmp.c_str(), target.c_str()) != 0)
      fail("rename", errno, target);
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
}

} // namespace System::Console::Pelorin::History
