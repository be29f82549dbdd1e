/*
 * Reads a file to its end in blocks and returns its bytes unchanged, with failures thrown as
 * errors that carry the path.
 */
#include "ReadFile.hpp"

#include <Kiln/Exception.hpp>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace System::Console::Pelorin::Detail {
namespace {

// Closes the descriptor on every way out of readFileBytes.
struct FdGuard {
  int fd;
  ~FdGuard() { ::close(fd); }
};

} // namespace

std::string readFileBytes(const std::string &path) {
  // c_str() would end at the NUL, and a different file could be opened.
  if (path.find('\0') != std::string::npos)
    throw Kiln::IOError(Kiln::IOErrorType::InvalidArgument, "open", "file name contains a NUL byte",
                        std::nullopt, path);
  int fd;
  // A signal can interrupt open before it succeeds, so EINTR means trying again.
  do
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0)
    Kiln::throwErrno("open", path);
  const FdGuard guard{fd};
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      Kiln::throwErrno("read", path);
    }
    // Zero marks the end of the file; shorter reads before it are normal.
    if (n == 0)
      break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

} // namespace System::Console::Pelorin::Detail
