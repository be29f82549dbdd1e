// Runs a function on a thread with a small stack, so that a walk whose
// recursion depth follows the data crashes there instead of passing.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>

namespace KilnTest {

// Under the sanitizers every frame carries redzones and nothing is inlined,
// so the same depth takes a few times the stack; recursion that follows the
// data still overflows it.
#ifdef KILN_SANITIZED_BUILD
inline constexpr std::size_t smallStackSize = 256 * 1024;
#else
inline constexpr std::size_t smallStackSize = 64 * 1024;
#endif

inline void runOnSmallStack(const std::function<void()> &f) {
  struct Job {
    const std::function<void()> *f;
    std::exception_ptr failure;
  } job{&f, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, smallStackSize);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      [](void *p) -> void * {
        auto *j = static_cast<Job *>(p);
        try {
          (*j->f)();
        } catch (...) {
          j->failure = std::current_exception();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0)
    throw std::runtime_error("pthread_create failed");
  pthread_join(thread, nullptr);
  if (job.failure)
    std::rethrow_exception(job.failure);
}

} // namespace KilnTest
