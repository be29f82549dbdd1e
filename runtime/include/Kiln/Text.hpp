// Text: a sequence of Unicode code points, one per element. Lone surrogates
// are representable (they arise from lossy 16-bit input).
#pragma once

#include <string>
#include <string_view>

namespace Kiln {

using Text = std::u32string;
using TextView = std::u32string_view;

} // namespace Kiln
