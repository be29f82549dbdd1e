/*
 * Gives the runtime its access to environment variables, the home directory, directory listings
 * and whole-file reads and writes. Failures surface as IOError carrying the path, while the
 * existence tests and lookupEnv turn them into an empty or false result. File transfers open the
 * path through interruptibleCall, check it with fstat, switch a non-regular file to non-blocking
 * mode and then loop over read or write, waiting in the runtime on EAGAIN. The text functions are
 * the byte functions with a UTF-8 step around them.
 */
#include <Kiln/System.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/FdWait.hpp>
#include <Kiln/Thread.hpp>
#include <Kiln/Utf8.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Kiln {
namespace {

[[noreturn]] void fail(const char *location, int errnum, std::string_view path) {
  throw ioErrorFromErrno(location, errnum, std::string(path));
}

// The path as a C string; a NUL byte inside it is an error.
std::string cPath(const char *location, std::string_view path) {
  if (path.find('\0') != std::string_view::npos)
    throw IOError(IOErrorType::InvalidArgument, location, "path contains a NUL byte", std::nullopt,
                  std::string(path));
  return std::string(path);
}

// Follows symbolic links. Every failure, such as a missing file, a dangling link or a directory
// that may not be searched, becomes nullopt, so callers cannot tell these apart.
std::optional<struct stat> statPath(std::string_view path) {
  if (path.find('\0') != std::string_view::npos)
    return std::nullopt;
  const std::string p(path);
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0)
    return std::nullopt;
  return st;
}

// Sole owner of a descriptor; -1 means it owns none. Moving leaves -1 behind, so just one object
// closes it.
class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  ~Fd() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now; returns the errno of a failed close, or 0.
  int close() {
    const int fd = fd_;
    // Cleared before the close, even if that fails, so that the destructor cannot close a number
    // that may by then belong to another file.
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

private:
  int fd_;
};

// Opens a file as an interruptible call: opening a FIFO waits until its
// other end is opened, and a kill must still reach the thread.
Fd openFile(const std::string &path, int flags, std::string_view shownPath) {
  Fd fd(static_cast<int>(
      interruptibleCall([&] { return ::open(path.c_str(), flags | O_CLOEXEC, 0666); })));
  if (fd.get() < 0)
    fail("openFile", errno, shownPath);
  return fd;
}

// Makes reads and writes of a descriptor that may block (a FIFO, a device)
// fail with EAGAIN instead, so that the waiting is done by the runtime.
void setNonBlocking(const Fd &fd, const struct stat &st, std::string_view path) {
  if (S_ISREG(st.st_mode))
    return; // a regular file never blocks
  // F_SETFL replaces the status flags as a whole, so the current ones are read first and
  // O_NONBLOCK is added. This happens after the open because a FIFO opened with O_NONBLOCK would
  // not wait for its other end.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0)
    fail("openFile", errno, path);
}

} // namespace

std::optional<std::string> lookupEnv(std::string_view name) {
  // getenv would stop at the NUL and could find a different, shorter name.
  if (name.find('\0') != std::string_view::npos)
    return std::nullopt;
  const char *v = std::getenv(std::string(name).c_str());
  if (!v)
    return std::nullopt;
  return std::string(v);
}

std::string getEnv(std::string_view name) {
  auto v = lookupEnv(name);
  if (!v)
    throw IOError(IOErrorType::NoSuchThing, "getEnv", "no environment variable", std::nullopt,
                  std::string(name));
  return std::move(*v);
}

std::string getHomeDirectory() {
  // An empty HOME counts as unset and falls through to the user database.
  if (auto home = lookupEnv("HOME"); home && !home->empty())
    return std::move(*home);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::size_t bufSize = size > 0 ? static_cast<std::size_t>(size) : 1024;
  for (;;) {
    std::unique_ptr<char[]> buf(new char[bufSize]);
    struct passwd pw {};
    struct passwd *result = nullptr;
    const int rc = ::getpwuid_r(::getuid(), &pw, buf.get(), bufSize, &result);
    // The buffer was too small: double it and ask again. From 1024 it grows 2048, 4096 and so on
    // to 1048576 bytes, where a further ERANGE is thrown as an error.
    if (rc == ERANGE && bufSize < (std::size_t{1} << 20)) {
      bufSize *= 2;
      continue;
    }
    if (rc != 0)
      throw ioErrorFromErrno("getHomeDirectory", rc);
    // rc is 0 with a null result when the user has no entry.
    if (!result || !pw.pw_dir || !*pw.pw_dir)
      throw IOError(IOErrorType::NoSuchThing, "getHomeDirectory", "no home directory");
    return pw.pw_dir;
  }
}

// True for anything that is not a directory, so also for devices and FIFOs.
bool doesFileExist(std::string_view path) {
  const auto st = statPath(path);
  return st && !S_ISDIR(st->st_mode);
}

bool doesDirectoryExist(std::string_view path) {
  const auto st = statPath(path);
  return st && S_ISDIR(st->st_mode);
}

std::vector<std::string> listDirectory(std::string_view path) {
  const std::string p = cPath("listDirectory", path);
  DIR *dir = ::opendir(p.c_str());
  if (!dir)
    fail("listDirectory", errno, path);
  const std::unique_ptr<DIR, int (*)(DIR *)> guard(dir, ::closedir);
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on failure; only errno tells them apart, and it
    // must be cleared before each call.
    errno = 0;
    const dirent *e = ::readdir(dir);
    if (!e) {
      if (errno != 0)
        fail("listDirectory", errno, path);
      break;
    }
    const std::string_view name = e->d_name;
    if (name != "." && name != "..")
      names.emplace_back(name);
  }
  return names;
}

// The type from the directory entry usually answers without a system call. Links and unknown types
// need fstatat, which follows links: a link to a directory counts as one, a dangling link does
// not.
bool DirectoryEntry::isDirectory() const {
  if (type_ == DT_DIR)
    return true;
  if (type_ != DT_LNK && type_ != DT_UNKNOWN)
    return false;
  struct stat st {};
  return ::fstatat(directory_, name_, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

void forEachDirectoryEntry(std::string_view path,
                           const std::function<void(const DirectoryEntry &)> &f) {
  const std::string p = cPath("forEachDirectoryEntry", path);
  DIR *dir = ::opendir(p.c_str());
  if (!dir)
    fail("forEachDirectoryEntry", errno, path);
  const std::unique_ptr<DIR, int (*)(DIR *)> guard(dir, ::closedir);
  // This descriptor belongs to dir and is closed with it on return, so an entry's isDirectory must
  // be called from within f.
  const int fd = ::dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent *e = ::readdir(dir);
    if (!e) {
      if (errno != 0)
        fail("forEachDirectoryEntry", errno, path);
      break;
    }
    const std::string_view name = e->d_name;
    if (name != "." && name != "..")
      f(DirectoryEntry(fd, e->d_name, e->d_type));
  }
}

namespace {
// Maps in the pages of a large buffer in one call, where the first write to
// each page would otherwise trap on its own (costly in a virtual machine). A
// kernel that cannot do it leaves the pages to be faulted in as usual.
void prefault(char *data, std::size_t size) {
  constexpr std::size_t worthIt = 256 * 1024;
  if (size < worthIt)
    return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Rounds the start up and the end down, so that only whole pages inside the buffer are touched.
  // With 4096-byte pages, data at 0x1010 and size 0x40000 give 0x2000 to 0x41000.
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
  if (begin < end)
    (void)::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
}
} // namespace

std::string readFileBytes(std::string_view path) {
  const std::string p = cPath("openFile", path);
  const Fd fd = openFile(p, O_RDONLY, path);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0)
    fail("openFile", errno, path);
  // Opening a directory read-only succeeds, so it is rejected here.
  if (S_ISDIR(st.st_mode))
    fail("openFile", EISDIR, path);
  setNonBlocking(fd, st, path);
  std::string out;
  // The size is only a hint for the allocation. The loop below reads until end of file, so a file
  // that reports 0 or grows meanwhile is still read whole.
  if (st.st_size > 0) {
    out.reserve(static_cast<std::size_t>(st.st_size));
    prefault(out.data(), out.capacity());
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      if (errno == EAGAIN) {
        threadWaitRead(fd.get());
        continue;
      }
      fail("readFile", errno, path);
    }
    if (n == 0)
      break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

void writeFileBytes(std::string_view path, std::string_view bytes) {
  const std::string p = cPath("openFile", path);
  Fd fd = openFile(p, O_WRONLY | O_CREAT | O_TRUNC, path);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0)
    fail("openFile", errno, path);
  setNonBlocking(fd, st, path);
  // write may take only part of the data; done marks where the next call resumes. Empty input
  // skips the loop and leaves an empty file.
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      if (errno == EAGAIN) {
        threadWaitWrite(fd.get());
        continue;
      }
      fail("writeFile", errno, path);
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so the result is checked. EINTR is let
  // pass: on Linux the descriptor is already released by then.
  if (const int e = fd.close(); e != 0 && e != EINTR)
    fail("writeFile", e, path);
}

Text readFileText(std::string_view path) {
  const std::string bytes = readFileBytes(path);
  try {
    return decodeUtf8(bytes);
  } catch (DecodeError &e) {
    // The decoder sees only bytes, so the path is added here; the bare throw passes on the same
    // exception object.
    e.filename = std::string(path);
    throw;
  }
}

void writeFileText(std::string_view path, TextView text) {
  std::string bytes;
  try {
    // Encoding comes before the file is opened, since opening truncates it: text that cannot be
    // encoded leaves an existing file untouched.
    bytes = encodeUtf8(text);
  } catch (EncodeError &e) {
    e.filename = std::string(path);
    throw;
  }
  writeFileBytes(path, bytes);
}

} // namespace Kiln
