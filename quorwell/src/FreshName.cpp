// Fresh semaphore names: the prefix, "_" and the base-62 text of the seed plus
// the attempt number; the seed mixes the process's system time, its id and
// the clock.
#include <System/Semaphore/Internal.hpp>

#include <Control/Monad/Catch/IO.hpp>

#include <Kiln/Exception.hpp>

#include <algorithm>
#include <ctime>
#include <limits>
#include <sys/times.h>
#include <unistd.h>

namespace System::Semaphore::Internal {

namespace C = Control::Monad::Catch;

namespace {
constexpr char32_t digits[] = U"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr char32_t separator = U'_';
} // namespace

Kiln::Text base62(std::int64_t m) {
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  // The magnitude, computed without overflow: the most negative value has
  // none in 64 bits and stands for the largest one.
  std::uint64_t n = m >= 0 ? static_cast<std::uint64_t>(m)
                    : m == std::numeric_limits<std::int64_t>::min()
                        ? static_cast<std::uint64_t>(largest)
                        : static_cast<std::uint64_t>(-m);
  Kiln::Text text;
  do {
    text.push_back(digits[n % 62]);
    n /= 62;
  } while (n != 0);
  std::reverse(text.begin(), text.end());
  return text;
}

Kiln::Text freshName(Kiln::TextView prefix, std::int64_t seed, int attempt) {
  // The sum wraps around: unsigned arithmetic, converted back modulo 2^64.
  const auto sum = static_cast<std::int64_t>(static_cast<std::uint64_t>(seed) +
                                             static_cast<std::uint64_t>(std::int64_t{attempt}));
  Kiln::Text name(prefix);
  name.push_back(separator);
  name += base62(sum);
  return name;
}

std::int64_t systemTimeTicks() {
  // times() fails only for a buffer it cannot write; this one it can.
  struct tms t {};
  ::times(&t);
  return static_cast<std::int64_t>(t.tms_stime);
}

namespace {
// A bijection of 64-bit values under which nearby inputs give far-apart
// outputs.
std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
} // namespace

std::int64_t freshSeed(std::int64_t ticks, std::uint64_t pid, std::uint64_t nanoseconds) {
  const std::uint64_t x = mix(mix(mix(static_cast<std::uint64_t>(ticks)) ^ pid) ^ nanoseconds);
  // Not negative: the names of s + k are then those of s, s + 1, ... (a
  // negative sum would name the same number as its absolute value).
  return static_cast<std::int64_t>(x >> 1);
}

std::int64_t processSeed() {
  // clock_gettime cannot fail for a clock that exists and a buffer it can
  // write.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::uint64_t nanoseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
                                    static_cast<std::uint64_t>(now.tv_nsec);
  return freshSeed(systemTimeTicks(), static_cast<std::uint64_t>(::getpid()), nanoseconds);
}

Semaphore freshSemaphoreFrom(std::int64_t seed, Kiln::TextView prefix, std::int64_t tokens,
                             const std::function<Semaphore(Kiln::TextView, std::int64_t)> &create) {
  for (int attempt = 0;; ++attempt) {
    const Kiln::Text name = freshName(prefix, seed, attempt);
    auto outcome = C::IO::try_<Kiln::SomeException>([&] { return create(name, tokens); });
    if (outcome.isRight())
      return std::move(outcome.right());
    if (attempt + 1 >= freshAttempts)
      C::IO::throwM(outcome.left());
  }
}

} // namespace System::Semaphore::Internal
