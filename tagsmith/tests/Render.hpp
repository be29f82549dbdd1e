// Test helpers: the three fragment layouts as UTF-8 strings, so that
// expectations read as plain literals and failures print readably.
#pragma once

#include <Text/XHtml/Internals.hpp>

#include <Kiln/Utf8.hpp>

#include <string>

namespace TagsmithTest {

inline std::string u8(const Kiln::Text &t) {
  return Kiln::toUtf8(t);
}
template <class T> std::string compact(const T &x) {
  return u8(Text::XHtml::Internals::showHtmlFragment(x));
}
template <class T> std::string indented(const T &x) {
  return u8(Text::XHtml::Internals::renderHtmlFragment(x));
}
template <class T> std::string pretty(const T &x) {
  return u8(Text::XHtml::Internals::prettyHtmlFragment(x));
}

} // namespace TagsmithTest
