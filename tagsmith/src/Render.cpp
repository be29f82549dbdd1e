// The three layouts, the document wrapper and the text forms.
//
// One renderer serves every layout and every output: it walks the fragment
// with an explicit stack and hands its output, piece by piece, to an output
// object (a text being built, a caller's sink, or a list of pretty lines).
// Indentation is handed out as views into a buffer of tabs or spaces, so a
// tag costs the same work at any depth.
#include "Node.hpp"

#include <Kiln/Utf8.hpp>

namespace Text::XHtml::Internals {

namespace {

using detail::Access;
using detail::HtmlNode;
using detail::NodeKind;

// Output into one text.
struct TextOut {
  Kiln::Text &text;
  void put(Kiln::TextView s) {
    // Most pieces are a few characters long, where a loop beats a call to
    // the library's block copy.
    if (s.size() <= 8) {
      for (const char32_t c : s)
        text.push_back(c);
    } else {
      text.append(s);
    }
  }
  void endLine() { text += U'\n'; }
};

// Output into a caller's sink.
struct SinkOut {
  const TextSink &sink;
  void put(Kiln::TextView s) {
    if (!s.empty())
      sink(s);
  }
  void endLine() { sink(Kiln::TextView(U"\n")); }
};

// Output as pretty lines, without their line feeds.
struct LinesOut {
  std::vector<Kiln::Text> &lines;
  Kiln::Text current;
  void put(Kiln::TextView s) { current.append(s); }
  void endLine() {
    lines.push_back(std::move(current));
    current.clear();
  }
};

// count copies of c, as a view into buf (grown when too short).
Kiln::TextView run(Kiln::Text &buf, char32_t c, std::uint64_t count) {
  if (buf.size() < count)
    buf.assign(std::max<std::uint64_t>(count, 2 * buf.size()), c);
  return Kiln::TextView(buf.data(), count);
}

template <class Out> class Renderer {
public:
  // indent is the indentation of depth 0 in the indented layout.
  Renderer(Layout layout, std::int64_t indent, Out &out)
      : layout_(layout), indent_(static_cast<std::uint64_t>(indent)), out_(out) {}

  void element(const HtmlElement &e) {
    visit(e);
    drain();
  }
  void fragment(const Html &h) {
    push(h);
    drain();
  }

private:
  struct Item {
    const Html *html;     // a fragment to render, or
    const HtmlTag *close; // an element whose end tag is due
  };

  void push(const Html &h) {
    if (Access::node(h))
      stack_.push_back({&h, nullptr});
  }

  void drain() {
    while (!stack_.empty()) {
      const Item item = stack_.back();
      stack_.pop_back();
      if (item.close) {
        --depth_;
        endTag(*item.close);
        continue;
      }
      const HtmlNode &n = *Access::node(*item.html);
      switch (n.kind) {
      case NodeKind::Element:
        visit(detail::asElement(n).element);
        break;
      case NodeKind::Join:
        push(detail::asJoin(n).second);
        push(detail::asJoin(n).first);
        break;
      case NodeKind::Sequence: {
        const auto &ps = detail::asSequence(n).parts;
        for (auto it = ps.rbegin(); it != ps.rend(); ++it)
          push(*it);
        break;
      }
      }
    }
  }

  void visit(const HtmlElement &e) {
    if (const auto *s = std::get_if<HtmlString>(&e)) {
      text(s->text);
      return;
    }
    const auto &t = std::get<HtmlTag>(e);
    const bool empty = isNoHtml(t.markupContent);
    if (empty && isValidHtmlITag(t.markupTag)) {
      startTag(t, true);
      return;
    }
    startTag(t, false);
    stack_.push_back({nullptr, &t});
    ++depth_;
    push(t.markupContent);
  }

  void text(const Kiln::Text &s) {
    if (layout_ == Layout::Pretty) {
      out_.put(prettyPrefix());
      out_.put(s);
      out_.endLine();
    } else {
      out_.put(s);
    }
  }

  void startTag(const HtmlTag &t, bool selfClosing) {
    const bool pretty = layout_ == Layout::Pretty;
    if (pretty)
      out_.put(prettyPrefix());
    out_.put(U"<");
    name(t.markupTag);
    for (const HtmlAttr &a : t.markupAttrs) {
      out_.put(U" ");
      name(a.name);
      out_.put(U"=\"");
      name(a.value);
      out_.put(U"\"");
    }
    whitespace();
    out_.put(selfClosing ? U" />" : U">");
    if (pretty)
      out_.endLine();
  }

  void endTag(const HtmlTag &t) {
    const bool pretty = layout_ == Layout::Pretty;
    if (pretty)
      out_.put(prettyPrefix());
    out_.put(U"</");
    name(t.markupTag);
    whitespace();
    out_.put(U">");
    if (pretty)
      out_.endLine();
  }

  // A name or attribute value of a tag: as stored, except that the pretty
  // layout drops every line feed from tag lines.
  void name(Kiln::TextView s) {
    if (layout_ != Layout::Pretty) {
      out_.put(s);
      return;
    }
    for (std::size_t lf; (lf = s.find(U'\n')) != Kiln::TextView::npos; s.remove_prefix(lf + 1))
      out_.put(s.substr(0, lf));
    out_.put(s);
  }

  // The whitespace before a tag's closing ">" in the indented layout: a line
  // feed, n div 8 tabs and n mod 8 spaces, n = indent + 2 * depth (wrapping
  // like a machine integer). The texts of the usual shallow depths are kept
  // whole, so a tag writes its whitespace as one piece.
  void whitespace() {
    if (layout_ != Layout::Indented)
      return;
    if (depth_ < cachedDepths) {
      if (wsCache_.size() <= depth_)
        wsCache_.resize(depth_ + 1);
      Kiln::Text &ws = wsCache_[depth_];
      if (ws.empty())
        writeWhitespace([&ws](Kiln::TextView piece) { ws += piece; });
      out_.put(ws);
    } else {
      writeWhitespace([this](Kiln::TextView piece) { out_.put(piece); });
    }
  }

  template <class Put> void writeWhitespace(Put put) {
    const auto n = static_cast<std::int64_t>(indent_ + 2 * depth_);
    put(U"\n");
    if (n >= 0) {
      put(run(tabs_, U'\t', static_cast<std::uint64_t>(n / 8)));
      put(run(spaces_, U' ', static_cast<std::uint64_t>(n % 8)));
    } else {
      put(run(spaces_, U' ', static_cast<std::uint64_t>((n % 8 + 8) % 8)));
    }
  }

  Kiln::TextView prettyPrefix() { return run(spaces_, U' ', 3 * depth_); }

  const Layout layout_;
  const std::uint64_t indent_;
  Out &out_;
  std::uint64_t depth_ = 0;
  std::vector<Item> stack_;
  Kiln::Text tabs_;
  Kiln::Text spaces_;
  static constexpr std::uint64_t cachedDepths = 64;
  std::vector<Kiln::Text> wsCache_;
};

template <class Out> void writeFragment(Layout layout, const Html &h, Out &out) {
  Renderer<Out>(layout, 0, out).fragment(h);
}

template <class Out>
void writeDocument(Layout layout, Kiln::TextView docType, const Html &h, Out &out) {
  out.put(docType);
  if (layout != Layout::Compact)
    out.put(U"\n");
  writeFragment(layout, detail::mkHtmlOf(h), out);
  if (layout == Layout::Indented)
    out.put(U"\n");
}

template <class F> Kiln::Text collect(F write) {
  Kiln::Text text;
  TextOut out{text};
  write(out);
  return text;
}

} // namespace

Kiln::Text renderTag(bool selfClosing, Kiln::TextView name, const std::vector<HtmlAttr> &attrs,
                     Kiln::TextView whitespace, Kiln::TextView following) {
  Kiln::Text s = U"<";
  s += name;
  for (const HtmlAttr &a : attrs) {
    s += U' ';
    s += a.name;
    s += U"=\"";
    s += a.value;
    s += U'"';
  }
  s += whitespace;
  s += selfClosing ? U" />" : U">";
  s += following;
  return s;
}

Kiln::Text renderEndTag(Kiln::TextView name, Kiln::TextView whitespace, Kiln::TextView following) {
  Kiln::Text s = U"</";
  s += name;
  s += whitespace;
  s += U'>';
  s += following;
  return s;
}

Kiln::Text showHtml_(const HtmlElement &e, Kiln::TextView following) {
  Kiln::Text s = collect([&](TextOut &out) { Renderer(Layout::Compact, 0, out).element(e); });
  s += following;
  return s;
}

Kiln::Text renderHtml_(std::int64_t indent, const HtmlElement &e, Kiln::TextView following) {
  Kiln::Text s = collect([&](TextOut &out) { Renderer(Layout::Indented, indent, out).element(e); });
  s += following;
  return s;
}

std::vector<Kiln::Text> prettyHtml_(const HtmlElement &e) {
  std::vector<Kiln::Text> lines;
  LinesOut out{lines, {}};
  Renderer(Layout::Pretty, 0, out).element(e);
  return lines;
}

void writeHtmlFragment(Layout layout, const Html &h, const TextSink &sink) {
  SinkOut out{sink};
  writeFragment(layout, h, out);
}

void writeHtmlDocument(Layout layout, Kiln::TextView docType, const Html &h, const TextSink &sink) {
  SinkOut out{sink};
  writeDocument(layout, docType, h, out);
}

namespace detail {

Kiln::Text renderFragment(Layout layout, const Html &h) {
  return collect([&](TextOut &out) { writeFragment(layout, h, out); });
}

Kiln::Text renderDocument(Layout layout, Kiln::TextView docType, const Html &h) {
  return collect([&](TextOut &out) { writeDocument(layout, docType, h, out); });
}

Kiln::Text renderWithLanguage(Kiln::TextView docType, Kiln::TextView language, const Html &h) {
  const Html document =
      elementHtml(HtmlTag{U"html",
                          {strAttr(U"xmlns", xhtmlNamespace), strAttr(U"lang", language),
                           strAttr(U"xml:lang", language)},
                          h});
  return collect([&](TextOut &out) {
    out.put(docType);
    out.put(U"\n");
    writeFragment(Layout::Indented, document, out);
    out.put(U"\n");
  });
}

} // namespace detail

} // namespace Text::XHtml::Internals

namespace XI = Text::XHtml::Internals;

std::string Kiln::Show<XI::Html>::showsPrec(int, const XI::Html &h) {
  return Kiln::toUtf8(XI::renderHtmlFragment(h));
}

std::string Kiln::Show<std::vector<XI::Html>>::showsPrec(int, const std::vector<XI::Html> &hs) {
  std::string s;
  for (const XI::Html &h : hs)
    s += Kiln::toUtf8(XI::renderHtmlFragment(h));
  return s;
}

std::string Kiln::Show<Kiln::List<XI::Html>>::showsPrec(int, const Kiln::List<XI::Html> &hs) {
  std::string s;
  for (const XI::Html &h : hs)
    s += Kiln::toUtf8(XI::renderHtmlFragment(h));
  return s;
}

std::string Kiln::Show<XI::HtmlAttr>::showsPrec(int, const XI::HtmlAttr &a) {
  return Kiln::toUtf8(a.name) + "=" + Kiln::showLitString(a.value);
}
