// The unit value: the result of an action that gives nothing back.
#pragma once

#include <compare>

namespace Kiln {

struct Unit {
  friend constexpr bool operator==(Unit, Unit) noexcept { return true; }
  friend constexpr std::strong_ordering operator<=>(Unit, Unit) noexcept {
    return std::strong_ordering::equal;
  }
};

inline constexpr Unit unit{};

} // namespace Kiln
