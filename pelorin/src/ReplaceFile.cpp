#include "ReplaceFile.hpp"

#include <Kiln/Exception.hpp>
#include <Kiln/System.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <random>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace System::Console::Pelorin::History {
namespace {

constexpr int maxLinkHops = 40;
// Room left for the temporary file's own suffix within a file name.
constexpr std::size_t maxBaseInTempName = 128;
// The temporary file's suffix after the writer's process id: a dot, eight
// hexadecimal digits and ".tmp".
constexpr std::size_t randomDigits = 8;
constexpr std::string_view tempEnd = ".tmp";

using Pieces = std::initializer_list<std::string_view>;

[[noreturn]] void fail(const char *what, int errnum, const std::string &path) {
  throw Kiln::ioErrorFromErrno(what, errnum, path);
}

// The directory part of path, up to and including its last '/'; empty when
// there is none.
std::string directoryOf(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// What every temporary file made for target is called up to its writer's
// process id: ".NAME." in target's directory.
std::string tempPrefix(const std::string &target) {
  const std::string dir = directoryOf(target);
  return dir + "." + target.substr(dir.size(), maxBaseInTempName) + ".";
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

std::size_t sizeOf(Pieces pieces) {
  std::size_t n = 0;
  for (const std::string_view piece : pieces)
    n += piece.size();
  return n;
}

// Writes the bytes from..to of the pieces taken as one. Positioned: each byte
// goes to its own offset in the file (a regular file); otherwise they are
// written one after the other (a device, a pipe).
void writeRange(int fd, Pieces pieces, std::size_t from, std::size_t to, bool positioned,
                const std::string &path) {
  std::size_t start = 0;
  for (const std::string_view piece : pieces) {
    const std::size_t end = std::min(to, start + piece.size());
    for (std::size_t at = std::max(from, start); at < end;) {
      const char *data = piece.data() + (at - start);
      const ssize_t n = positioned ? ::pwrite(fd, data, end - at, static_cast<off_t>(at))
                                   : ::write(fd, data, end - at);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        fail("writeFile", errno, path);
      }
      at += static_cast<std::size_t>(n);
    }
    start += piece.size();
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

// The writer's process id in name when name is that of a temporary file
// made with prefix (the part of tempPrefix after the directory).
std::optional<pid_t> writerOf(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || !name.ends_with(tempEnd))
    return std::nullopt;
  name = name.substr(prefix.size(), name.size() - prefix.size() - tempEnd.size());
  const std::size_t dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos || name.size() - dot - 1 != randomDigits ||
      name.find_first_not_of("0123456789abcdef", dot + 1) != std::string_view::npos)
    return std::nullopt;
  long long pid = 0;
  for (const char c : name.substr(0, dot)) {
    if (c < '0' || c > '9' || pid > INT_MAX / 10)
      return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  if (pid <= 0 || pid > INT_MAX)
    return std::nullopt;
  return static_cast<pid_t>(pid);
}

// Whether a process with this id runs, whoever owns it. The id may have been
// given to another process since the writer died: the file is then kept
// until that one ends too.
bool processRuns(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Removes the temporary files that writes of target left behind when their
// writer was killed. A file goes only when it is one of this user's regular
// files, its writer's process has ended, and no writer holds its lock (a
// writer whose process cannot be seen from here, in another process
// namespace or on another machine sharing the directory, still holds it).
// Whatever cannot be examined or removed is left.
void removeAbandoned(const std::string &target) {
  const std::string prefix = tempPrefix(target);
  const std::string dir = directoryOf(target);
  std::vector<std::string> names;
  try {
    names = Kiln::listDirectory(dir.empty() ? "." : dir);
  } catch (const Kiln::IOError &) {
    return;
  }
  for (const std::string &name : names) {
    const std::optional<pid_t> pid = writerOf(name, std::string_view(prefix).substr(dir.size()));
    if (!pid || processRuns(*pid))
      continue;
    const std::string path = dir + name;
    const FdGuard fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0)
      continue;
    ::unlink(path.c_str());
  }
}

// Creates a new file beside target, named after it and locked as long as it
// is open; gives its descriptor and name, or nullopt when the directory does
// not let this user add a file.
std::optional<std::pair<int, std::string>> createBeside(const std::string &target, mode_t mode) {
  const std::string prefix = tempPrefix(target);
  std::random_device rd;
  for (int attempt = 0;; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "%ld.%0*x%s", static_cast<long>(::getpid()),
                  static_cast<int>(randomDigits), rd(), tempEnd.data());
    std::string name = prefix + suffix;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      // Tells a later write that this file's writer still runs; a file
      // system without locks only loses that second check.
      (void)::flock(fd, LOCK_EX | LOCK_NB);
      return std::pair{fd, std::move(name)};
    }
    if (errno == EACCES || errno == EPERM)
      return std::nullopt;
    if (errno != EEXIST || attempt == 16)
      fail("openFile", errno, name);
  }
}

// Writes bytes to a new file beside target, flushes it to the disk and
// renames it over target, which old describes (nullptr: target is missing).
// Gives false, leaving nothing behind and target untouched, where that
// would undo what the user set up: the directory takes no new file from
// this user, or the new file cannot have the old one's owner and group.
bool replaceBeside(const std::string &target, const struct stat *old, Pieces bytes) {
  auto created = createBeside(target, old ? S_IRUSR | S_IWUSR : 0666);
  if (!created) {
    if (!old)
      fail("openFile", EACCES, target);
    return false;
  }
  const std::string &tmp = created->second;
  FdGuard fd(created->first);
  try {
    if (old) {
      // Owner and group before the mode: changing them may clear the set-id
      // bits, which fchmod then restores. Only root may give a file away.
      struct stat now {};
      if (::fstat(fd.get(), &now) != 0)
        fail("fstat", errno, tmp);
      if ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
          ::fchown(fd.get(), old->st_uid, old->st_gid) != 0) {
        ::unlink(tmp.c_str());
        return false;
      }
      if (::fchmod(fd.get(), old->st_mode & 07777) != 0)
        fail("fchmod", errno, tmp);
    }
    writeRange(fd.get(), bytes, 0, sizeOf(bytes), true, tmp);
    if (::fsync(fd.get()) != 0)
      fail("fsync", errno, tmp);
    // Renamed while still open, so its lock lasts as long as its name.
    if (::rename(tmp.c_str(), target.c_str()) != 0)
      fail("rename", errno, target);
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  if (const int e = fd.close())
    fail("writeFile", e, target);
  return true;
}

// Rewrites the regular file open as fd, of oldSize bytes, through fd itself.
// The bytes beyond the old end go first: when the disk is full that fails
// while the old content is still whole, and cutting the file back to its
// old size restores it. The old bytes are overwritten next and the file cut
// to its new size last; a kill in between leaves new bytes followed by old
// ones.
void rewriteInPlace(int fd, std::size_t oldSize, Pieces bytes, const std::string &path) {
  const std::size_t size = sizeOf(bytes);
  if (size > oldSize) {
    try {
      writeRange(fd, bytes, oldSize, size, true, path);
    } catch (const Kiln::IOError &) {
      (void)::ftruncate(fd, static_cast<off_t>(oldSize));
      throw;
    }
  }
  writeRange(fd, bytes, 0, std::min(size, oldSize), true, path);
  if (size < oldSize && ::ftruncate(fd, static_cast<off_t>(size)) != 0)
    fail("ftruncate", errno, path);
  if (::fsync(fd) != 0)
    fail("fsync", errno, path);
}

} // namespace

void replaceFile(const std::string &path, Pieces bytes) {
  if (path.find('\0') != std::string::npos)
    throw Kiln::IOError(Kiln::IOErrorType::InvalidArgument, "openFile", "path contains a NUL byte",
                        std::nullopt, path);
  const std::string target = resolveLinks(path);
  // Opening the file for writing is the test of whether this user may
  // change it; O_NONBLOCK keeps a pipe without a reader from waiting.
  FdGuard fd(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno != ENOENT)
      fail("openFile", errno, target);
    removeAbandoned(target);
    replaceBeside(target, nullptr, bytes);
    return;
  }
  struct stat old {};
  if (::fstat(fd.get(), &old) != 0)
    fail("fstat", errno, target);
  if (!S_ISREG(old.st_mode)) {
    writeRange(fd.get(), bytes, 0, sizeOf(bytes), false, target);
  } else {
    removeAbandoned(target);
    if (old.st_nlink > 1 || !replaceBeside(target, &old, bytes))
      rewriteInPlace(fd.get(), static_cast<std::size_t>(old.st_size), bytes, target);
  }
  if (const int e = fd.close())
    fail("writeFile", e, target);
}

} // namespace System::Console::Pelorin::History
