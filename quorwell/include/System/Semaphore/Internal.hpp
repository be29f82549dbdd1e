// The naming scheme of freshSemaphore, with its seed and its creation step
// as arguments.
//
//   base62(m)                  |m| in base 62 ("0-9a-zA-Z"), most significant
//                              digit first, "0" for 0; the most negative
//                              value counts as the most positive one
//   freshName(p, s, k)         p, "_", base62(s + k), the sum wrapping around
//                              in 64 bits
//   systemTimeTicks()          the seed: the system CPU time the process has
//                              used, in clock ticks (times())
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
QUORWELL_EXPORT Semaphore
freshSemaphoreFrom(std::int64_t seed, Kiln::TextView prefix, std::int64_t tokens,
                   const std::function<Semaphore(Kiln::TextView, std::int64_t)> &create);

} // namespace System::Semaphore::Internal
