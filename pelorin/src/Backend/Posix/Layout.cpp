// The window size and where it comes from.
#include <System/Console/Pelorin/Backend/Posix.hpp>

#include <Kiln/Encoding.hpp>
#include <Kiln/System.hpp>

#include <charconv>
#include <sys/ioctl.h>

namespace System::Console::Pelorin::Backend::Posix {

namespace {

// A whole decimal number with an optional leading minus sign and white space
// around it; none when it does not parse or does not fit.
std::optional<std::int64_t> wholeNumber(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && space(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && space(s.back()))
    s.remove_suffix(1);
  std::int64_t n = 0;
  const auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (s.empty() || err != std::errc() || end != s.data() + s.size())
    return std::nullopt;
  return n;
}

} // namespace

LayoutGetter ioctlLayout(const Handle::Handle &h) {
  return [h]() -> std::optional<Layout> {
    const int fd = unsafeHandleToFD(h);
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) < 0)
      return std::nullopt;
    return Layout{ws.ws_col, ws.ws_row};
  };
}

LayoutGetter envLayout() {
  return []() -> std::optional<Layout> {
    const std::optional<std::string> rows = Kiln::lookupEnv("ROWS");
    const std::optional<std::string> cols = Kiln::lookupEnv("COLUMNS");
    if (!rows || !cols)
      return std::nullopt;
    const auto r = wholeNumber(*rows);
    const auto c = wholeNumber(*cols);
    if (!r || !c)
      return std::nullopt;
    return Layout{*c, *r};
  };
}

std::vector<LayoutGetter> posixLayouts(const Handles &h) {
  return {ioctlLayout(ehOut(h)), envLayout()};
}

Layout tryGetLayouts(const std::vector<LayoutGetter> &getters) {
  for (const LayoutGetter &get : getters) {
    const std::optional<Layout> l = get();
    if (l && l->width >= 3 && l->height >= 3)
      return *l;
  }
  return Layout{80, 24};
}

} // namespace System::Console::Pelorin::Backend::Posix
