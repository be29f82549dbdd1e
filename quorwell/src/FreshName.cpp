// Fresh semaphore names: the prefix, "_" and the base-62 text of the seed plus
// the attempt number.
#include <System/Semaphore/Internal.hpp>

#include <Control/Monad/Catch/IO.hpp>

#include <Kiln/Exception.hpp>

#include <algorithm>
#include <limits>
#include <sys/times.h>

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
