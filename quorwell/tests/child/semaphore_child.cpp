// The other process of the multi-process semaphore tests.
//
//   semaphore_child count NAME FD N   open the semaphore NAME; N times: take a
//                                     token, add one to the 64-bit counter at
//                                     the start of the shared memory FD,
//                                     give the token back
//   semaphore_child hold NAME         open the semaphore NAME, take a token,
//                                     write "held\n" to standard output and
//                                     sleep until killed
//   semaphore_child fresh PREFIX      create a semaphore under a fresh name
//                                     with PREFIX and write the name and a
//                                     newline to standard output, in one write
//
// Exits 0 when done, 2 on a failure (reported on standard error), 64 for bad
// arguments.
#include <System/Semaphore.hpp>

#include <Kiln/Encoding.hpp>
#include <Kiln/Exception.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace {

namespace S = System::Semaphore;

int count(std::string_view name, int fd, long n) {
  void *shared = ::mmap(nullptr, sizeof(std::int64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (shared == MAP_FAILED) {
    std::perror("mmap");
    return 2;
  }
  auto *counter = static_cast<std::int64_t *>(shared);
  const S::Semaphore s = S::openSemaphore(name);
  for (long i = 0; i < n; ++i) {
    S::waitOnSemaphore(s);
    // A plain read and write: only the semaphore keeps the processes apart.
    *counter = *counter + 1;
    S::releaseSemaphore(s, 1);
  }
  return 0;
}

int hold(std::string_view name) {
  const S::Semaphore s = S::openSemaphore(name);
  S::waitOnSemaphore(s);
  static const char held[] = "held\n";
  if (::write(STDOUT_FILENO, held, sizeof held - 1) != static_cast<ssize_t>(sizeof held - 1))
    return 2;
  for (;;)
    ::pause();
}

int fresh(std::string_view prefix) {
  const S::Semaphore s = S::freshSemaphore(prefix, 0);
  const std::string line = Kiln::encodeFS(s.semaphoreName.getSemaphoreName) + "\n";
  return ::write(STDOUT_FILENO, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0
                                                                                               : 2;
}

} // namespace

int main(int argc, char **argv) {
  try {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "count" && argc == 5)
      return count(argv[2], std::atoi(argv[3]), std::atol(argv[4]));
    if (mode == "hold" && argc == 3)
      return hold(argv[2]);
    if (mode == "fresh" && argc == 3)
      return fresh(argv[2]);
    std::fprintf(stderr, "usage: %s count NAME FD N | hold NAME | fresh PREFIX\n", argv[0]);
    return 64;
  } catch (const Kiln::Exception &e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.show().c_str());
    return 2;
  }
}
