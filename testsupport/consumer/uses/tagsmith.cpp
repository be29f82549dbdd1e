// Uses tagsmith alone.
#include <Text/XHtml.hpp>

#include <cstdio>

// Renders a heading whose text holds a less-than sign and exits 1 unless that sign comes out
// escaped.
int main() {
  namespace X = Text::XHtml;
  const Kiln::Text html = X::showHtmlFragment(X::h1 << U"a < b");
  if (html != U"<h1>a &lt; b</h1>") {
    std::fprintf(stderr, "tagsmith: the fragment renders wrongly\n");
    return 1;
  }
  return 0;
}
