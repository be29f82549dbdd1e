// Building histories and describing history logs in tests.
#pragma once

#include <System/Console/Pelorin/Command/History.hpp>
#include <System/Console/Pelorin/History.hpp>

#include "LineHelpers.hpp"

#include <string>
#include <vector>

namespace HistoryHelpers {

namespace H = System::Console::Pelorin::History;
namespace CH = System::Console::Pelorin::Command::History;

// A history of the given lines, newest first, without a limit.
inline H::History hist(std::vector<std::u32string> newestFirst) {
  return H::History{H::Lines::fromNewestFirst(std::move(newestFirst)), std::nullopt};
}

// "past1,past2 | future1,future2", each stack nearest first. Splits every
// line of the log.
inline std::string describe(const CH::HistLog &h) {
  const auto texts = [](const CH::LogLines &ls) {
    std::string s;
    bool first = true;
    for (const CH::LogLine &l : ls) {
      s += (first ? "" : ",") + LineHelpers::text(l.graphemes());
      first = false;
    }
    return s;
  };
  return texts(CH::pastHistory(h)) + " | " + texts(CH::futureHistory(h));
}

} // namespace HistoryHelpers
