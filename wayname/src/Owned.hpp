// Turning the views that the rule template returns into owning values.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace System::Wayname::Detail {

template <class U>
std::pair<std::basic_string<U>, std::basic_string<U>>
owned(const std::pair<std::basic_string_view<U>, std::basic_string_view<U>> &p) {
  return {std::basic_string<U>(p.first), std::basic_string<U>(p.second)};
}

template <class U>
std::vector<std::basic_string<U>> owned(const std::vector<std::basic_string_view<U>> &xs) {
  return std::vector<std::basic_string<U>>(xs.begin(), xs.end());
}

} // namespace System::Wayname::Detail
