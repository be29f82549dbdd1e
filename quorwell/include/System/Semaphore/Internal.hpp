// The naming scheme of freshSemaphore, with its seed and its creation step
// as arguments.
//
//   base62(m)                  |m| in base 62 ("0-9a-zA-Z"), most significant
//                              digit first, "0" for 0; the most negative
//                              value counts as the most positive one
//   freshName(p, s, k)         p, "_", base62(s + k), the sum wrapping around
//                              in 64 bits
//   systemTimeTicks()          the system CPU time the process has used, in
//                              clock ticks (times())
//   freshSeed(t, pid, ns)      the seed: t, the process id and a clock's
//                              nanoseconds mixed into a number from 0 to
//                              2^63 - 1, so that processes started together
//                              (all with t = 0) try names far apart
//   processSeed()              freshSeed of systemTimeTicks(), getpid() and
//                              the real-time clock
//   freshSemaphoreFrom(s, p, tokens, create)
//                              create(freshName(p, s, k), tokens) for k = 0,
//                              1, ..., up to freshAttempts names; a failure of
//                              any kind leads to the next name, and the
//                              failure of the last one is raised
#pragma once

#include "quorwell_export.h"

#include <System/Semaphore.hpp>

#include <Kiln/Text.hpp>

#include <cstdint>
#include <functional>

namespace System::Semaphore::Internal {

inline constexpr int freshAttempts = 33;

QUORWELL_EXPORT Kiln::Text base62(std::int64_t m);
QUORWELL_EXPORT Kiln::Text freshName(Kiln::TextView prefix, std::int64_t seed, int attempt);
QUORWELL_EXPORT std::int64_t systemTimeTicks();
QUORWELL_EXPORT std::int64_t freshSeed(std::int64_t ticks, std::uint64_t pid,
                                       std::uint64_t nanoseconds);
QUORWELL_EXPORT std::int64_t processSeed();
QUORWELL_EXPORT Semaphore
freshSemaphoreFrom(std::int64_t seed, Kiln::TextView prefix, std::int64_t tokens,
                   const std::function<Semaphore(Kiln::TextView, std::int64_t)> &create);

} // namespace System::Semaphore::Internal
