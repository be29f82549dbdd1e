// The three layouts, the document wrapper and the text forms.
//
// One renderer serves every layout and every output: it walks the fragment
// with an explicit stack and writes its output through an output object: a
// text being built, a caller's sink, or a list of pretty lines; the text and
// the sink come in two encodings, code points (Kiln::Text) and UTF-8.
//
// A text being built is written in place through a raw cursor, growing as
// it fills, so a tag costs a few stores, not a call per piece. A sink output
// writes into a chunk of its own the same way and hands the chunk on when it
// is full; runs of indentation longer than a chunk go to the sink whole, and
// so do longer texts where no encoding is needed. Nodes hold their texts in
// ASCII where they can, so UTF-8 output copies them as they are and code
// point output widens them; texts held as code points are encoded to UTF-8
// as they are written, without an intermediate text.
#include "Node.hpp"

#include <Kiln/Utf8.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

#include <emmintrin.h>

namespace Text::XHtml::Internals {

namespace {

using detail::Access;
using detail::HtmlNode;
using detail::NodeKind;
using detail::Stored;
using detail::TagNode;

// ---------------------------------------------------------------------------
// Storing text

// Writes the UTF-8 form of c at out and returns the end. A code point that
// UTF-8 cannot encode (a lone surrogate, a value above U+10FFFF) is written
// as "?", as Kiln::encodeUtf8Lossy writes it.
char *encodeCodePoint(char32_t c, char *out) {
  if (c < 0x80) {
    *out = static_cast<char>(c);
    return out + 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return out + 2;
  }
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    *out = '?';
    return out + 1;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return out + 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return out + 4;
}

[[gnu::noinline]] char *encodeMixed(Kiln::TextView s, char *out) {
  for (const char32_t c : s)
    out = encodeCodePoint(c, out);
  return out;
}

// Markup is nearly always ASCII, so every code point is first narrowed to a
// byte, and the text is encoded again only when one of them turns out to be
// 128 or more. Runs of four or eight are narrowed together, the last run
// overlapping the one before it, so no text takes a loop over its code
// points one by one.

// Four code points at p narrowed to bytes at out; gives them whole.
[[gnu::always_inline]] inline __m128i narrow4(const char32_t *p, char *out) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  // Exact for code points below 128; the others are written again.
  const __m128i halves = _mm_packs_epi32(a, a);
  const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(halves, halves));
  std::memcpy(out, &bytes, 4);
  return a;
}

// Eight code points.
[[gnu::always_inline]] inline __m128i narrow8(const char32_t *p, char *out) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 4));
  const __m128i halves = _mm_packs_epi32(a, b);
  _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(halves, halves));
  return _mm_or_si128(a, b);
}

// True when every lane of v is below 128.
[[gnu::always_inline]] inline bool allAscii(__m128i v) {
  const __m128i beyond = _mm_and_si128(v, _mm_set1_epi32(~0x7F));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(beyond, _mm_setzero_si128())) == 0xFFFF;
}

[[gnu::noinline]] char *encodeLong(Kiln::TextView s, char *out) {
  const char32_t *const p = s.data();
  const std::size_t n = s.size();
  __m128i all = _mm_setzero_si128();
  for (std::size_t i = 0; i + 8 < n; i += 8)
    all = _mm_or_si128(all, narrow8(p + i, out + i));
  all = _mm_or_si128(all, narrow8(p + n - 8, out + n - 8));
  if (allAscii(all)) [[likely]]
    return out + n;
  return encodeMixed(s, out);
}

// Writes the UTF-8 form of s at out (room for 4 bytes a code point) and
// returns the end.
[[gnu::always_inline]] inline char *storeUtf8(Kiln::TextView s, char *out) {
  const char32_t *const p = s.data();
  const std::size_t n = s.size();
  bool ascii;
  if (n >= 8) {
    return encodeLong(s, out);
  } else if (n >= 4) {
    ascii = allAscii(_mm_or_si128(narrow4(p, out), narrow4(p + n - 4, out + n - 4)));
  } else if (n != 0) {
    // One to three code points: the first, the middle and the last.
    const char32_t a = p[0], b = p[n / 2], c = p[n - 1];
    out[0] = static_cast<char>(a), out[n / 2] = static_cast<char>(b);
    out[n - 1] = static_cast<char>(c);
    ascii = (a | b | c) < 0x80;
  } else {
    return out;
  }
  if (ascii) [[likely]]
    return out + n;
  return encodeMixed(s, out);
}

// Writes s at out (room for s.size() code points) and returns the end.
[[gnu::always_inline]] inline char32_t *copyText(Kiln::TextView s, char32_t *out) {
  // Most pieces are a few code points long, where a loop beats a call to
  // the library's block copy.
  if (s.size() <= 8) {
    for (const char32_t c : s)
      *out++ = c;
    return out;
  }
  std::memcpy(out, s.data(), s.size() * sizeof(char32_t));
  return out + s.size();
}

// The characters of Char that a code point may take.
template <class Char> constexpr std::size_t widest = sizeof(Char) == 1 ? 4 : 1;

// Writes s at out (room for widest<Char> characters a code point).
template <class Char> [[gnu::always_inline]] inline Char *store(Kiln::TextView s, Char *out) {
  if constexpr (sizeof(Char) == 1)
    return storeUtf8(s, out);
  else
    return copyText(s, out);
}

// Copies n bytes from p to out and returns the end. Most pieces of markup
// are a few bytes long: they take two loads and two stores of a fixed size,
// overlapping in the middle, where a call to the library's copy would cost
// more than the copy.
[[gnu::always_inline]] inline char *copyBytes(const char *p, std::size_t n, char *out) {
  const auto two = [&](auto word) __attribute__((always_inline)) {
    decltype(word) a, b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + n - sizeof b, sizeof b);
    std::memcpy(out, &a, sizeof a);
    std::memcpy(out + n - sizeof b, &b, sizeof b);
  };
  if (n >= 16) {
    if (n > 32) [[unlikely]]
      std::memcpy(out, p, n);
    else
      two(__m128i{});
  } else if (n >= 8) {
    two(std::uint64_t{});
  } else if (n >= 4) {
    two(std::uint32_t{});
  } else if (n != 0) {
    // One to three bytes: the first, the middle and the last.
    out[0] = p[0], out[n / 2] = p[n / 2], out[n - 1] = p[n - 1];
  }
  return out + n;
}

// Writes n copies of the ASCII character c at out and returns the end. The
// indentation of tags is a few tabs or spaces: taken from a run of them.
template <class Char>
[[gnu::always_inline]] inline Char *fillRun(char c, std::size_t n, Char *out) {
  static constexpr std::string_view spaces = "                                ";
  static constexpr std::string_view tabs = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"
                                           "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  static_assert(spaces.size() == 32 && tabs.size() == 32);
  if constexpr (sizeof(Char) == 1) {
    if (n <= 32 && (c == ' ' || c == '\t'))
      return copyBytes((c == ' ' ? spaces : tabs).data(), n, out);
  }
  return std::fill_n(out, n, static_cast<Char>(c));
}

// Writes the ASCII text s at out and returns the end.
template <class Char> [[gnu::always_inline]] inline Char *widen(std::string_view s, Char *out) {
  if constexpr (sizeof(Char) == 1) {
    return copyBytes(s.data(), s.size(), out);
  } else {
    for (const char c : s)
      *out++ = static_cast<Char>(c);
    return out;
  }
}

// ---------------------------------------------------------------------------
// Outputs
//
// What the renderer writes through (an output, or a cursor into one):
//   put(TextView)     stored text held as code points
//   ascii(string_view) stored text held in ASCII
//   lit(string_view)  a short ASCII piece of markup
//   fill(c, n)        n copies of the ASCII character c
//   endLine()         the end of a pretty line

// Where a chunk's content goes (Char: char32_t or char):
//   write(const Char*, n)  n characters, valid only during the call
//   fill(Char c, n)        n copies of c
template <class Char, class Sink> struct SinkDrain {
  const Sink &sink;
  std::basic_string<Char> runs{}; // copies of one character, handed out as views

  void write(const Char *p, std::size_t n) {
    if (n != 0)
      sink(std::basic_string_view<Char>(p, n));
  }
  void fill(Char c, std::size_t n) {
    if (n == 0)
      return;
    if (runs.size() < n || runs.front() != c)
      runs.assign(std::max(n, 2 * runs.size()), c);
    sink(std::basic_string_view<Char>(runs.data(), n));
  }
};

// Writing at a place known to have room for everything written.
template <class C> struct Cursor {
  using Char = C;
  Char *at;
  [[gnu::always_inline]] void put(Kiln::TextView s) { at = store(s, at); }
  [[gnu::always_inline]] void ascii(std::string_view s) { at = widen(s, at); }
  [[gnu::always_inline]] void lit(std::string_view s) { at = widen(s, at); }
  [[gnu::always_inline]] void fill(char c, std::size_t n) { at = fillRun(c, n, at); }
  [[gnu::always_inline]] void endLine() { *at++ = '\n'; }
};

// Output through a chunk of Char, handed to the drain when full and at the
// end (finish). room(n) gives a cursor with room for n characters, up to a
// whole chunk, and advance(cursor) takes what was written there.
template <class C, class Drain> class ChunkOut {
public:
  using Char = C;
  static constexpr std::size_t chunkSize = 16384 / sizeof(Char);

  explicit ChunkOut(Drain drain)
      : drain_(std::move(drain)), chunk_(new Char[chunkSize]), cur_(chunk_.get()),
        end_(cur_ + chunkSize) {}
  ChunkOut(const ChunkOut &) = delete;
  ChunkOut &operator=(const ChunkOut &) = delete;

  [[gnu::always_inline]] Cursor<Char> room(std::size_t n) {
    if (n > left()) [[unlikely]]
      flush();
    return {cur_};
  }
  [[gnu::always_inline]] void advance(Cursor<Char> c) { cur_ = c.at; }

  [[gnu::always_inline]] void put(Kiln::TextView s) {
    if (widest<Char> * s.size() <= left()) [[likely]] {
      cur_ = store(s, cur_);
      return;
    }
    putLong(s);
  }

  [[gnu::noinline]] void putLong(Kiln::TextView s) {
    flush();
    if constexpr (sizeof(Char) == sizeof(char32_t)) {
      if (s.size() >= chunkSize) {
        drain_.write(s.data(), s.size());
        return;
      }
    }
    // In parts that fit.
    while (!s.empty()) {
      if (left() < widest<Char>)
        flush();
      const std::size_t n = std::min(s.size(), left() / widest<Char>);
      cur_ = store(s.substr(0, n), cur_);
      s.remove_prefix(n);
    }
  }

  [[gnu::always_inline]] void ascii(std::string_view s) {
    if (s.size() <= left()) [[likely]] {
      cur_ = widen(s, cur_);
      return;
    }
    asciiLong(s);
  }

  [[gnu::noinline]] void asciiLong(std::string_view s) {
    flush();
    if constexpr (sizeof(Char) == 1) {
      if (s.size() >= chunkSize) {
        drain_.write(s.data(), s.size());
        return;
      }
    }
    while (!s.empty()) {
      if (left() == 0)
        flush();
      const std::size_t n = std::min(s.size(), left());
      cur_ = widen(s.substr(0, n), cur_);
      s.remove_prefix(n);
    }
  }

  [[gnu::always_inline]] void lit(std::string_view s) {
    if (s.size() > left()) [[unlikely]]
      flush();
    cur_ = widen(s, cur_);
  }

  void fill(char c, std::size_t n) {
    if (n > left()) [[unlikely]] {
      flush();
      if (n > left()) {
        drain_.fill(static_cast<Char>(c), n);
        return;
      }
    }
    cur_ = fillRun(c, n, cur_);
  }

  void endLine() { lit("\n"); }

  void finish() { flush(); }

private:
  std::size_t left() const { return static_cast<std::size_t>(end_ - cur_); }
  void flush() {
    drain_.write(chunk_.get(), static_cast<std::size_t>(cur_ - chunk_.get()));
    cur_ = chunk_.get();
  }

  Drain drain_;
  std::unique_ptr<Char[]> chunk_;
  Char *cur_;
  Char *end_;
};

// Output into a text, written in place: the text is kept as long as it may
// grow, its end being the cursor, and cut to what was written at the end.
// It is a value of three pointers that the renderer copies and keeps in
// registers while it walks (see render): growing is a function of values,
// so no address of the copy escapes.
template <class C> class StringOut {
public:
  using Char = C;
  // Any piece fits: room makes it.
  static constexpr std::size_t chunkSize = std::size_t(-1);
  // The renderer works on a copy and gives it back.
  static constexpr bool byValue = true;

  explicit StringOut(std::basic_string<Char> &text) : text_(&text) {
    text_->clear();
    const Room r = resize(text, 0, 4096);
    cur_ = r.cur;
    end_ = r.end;
  }

  [[gnu::always_inline]] Cursor<Char> room(std::size_t n) {
    if (n > left()) [[unlikely]]
      grow(n);
    return {cur_};
  }
  [[gnu::always_inline]] void advance(Cursor<Char> c) { cur_ = c.at; }
  // Makes room at once for n characters and a little more: the size of a
  // fragment's rendering or a bound of it (see Renderer::expectedSize).
  // Each step of growing sets every new character and copies what was
  // written, so one step to the size needed costs least.
  void expect(std::uint64_t n) {
    constexpr std::size_t slack = 64;
    if (n < text_->max_size() - slack && n + slack > left())
      set(resize(*text_, used(), used() + n + slack));
  }

  [[gnu::always_inline]] void put(Kiln::TextView s) {
    cur_ = store(s, room(widest<Char> * s.size()).at);
  }
  [[gnu::always_inline]] void ascii(std::string_view s) { cur_ = widen(s, room(s.size()).at); }
  [[gnu::always_inline]] void lit(std::string_view s) { ascii(s); }
  void fill(char c, std::size_t n) { cur_ = fillRun(c, n, room(n).at); }
  void endLine() { lit("\n"); }
  void finish() { text_->resize(used()); }

private:
  struct Room {
    Char *cur, *end;
  };
  std::size_t left() const { return static_cast<std::size_t>(end_ - cur_); }
  std::size_t used() const { return static_cast<std::size_t>(cur_ - text_->data()); }
  void set(Room r) {
    cur_ = r.cur;
    end_ = r.end;
  }
  void grow(std::size_t n) { set(grown(*text_, used(), n)); }
  [[gnu::noinline]] static Room grown(std::basic_string<Char> &text, std::size_t used,
                                      std::size_t n) {
    return resize(text, used, std::max(2 * text.size(), used + n));
  }
  // The text made size characters long, of which the first used are kept.
  static Room resize(std::basic_string<Char> &text, std::size_t used, std::size_t size) {
    text.resize(size);
    return {text.data() + used, text.data() + text.size()};
  }

  std::basic_string<Char> *text_;
  Char *cur_ = nullptr;
  Char *end_ = nullptr;
};

// Output as pretty lines, without their line feeds.
struct LinesOut {
  std::vector<Kiln::Text> &lines;
  Kiln::Text current;
  void put(Kiln::TextView s) { current.append(s); }
  void ascii(std::string_view s) { current.append(s.begin(), s.end()); }
  void lit(std::string_view s) { current.append(s.begin(), s.end()); }
  void fill(char c, std::size_t n) { current.append(n, static_cast<char32_t>(c)); }
  void endLine() {
    lines.push_back(std::move(current));
    current.clear();
  }
  void finish() {}
};

// ---------------------------------------------------------------------------
// The walk

// The pretty layout's prefixes up to this size (ten levels) are copied from
// this run whole.
constexpr std::string_view shallowPrefix = "                                ";
static_assert(shallowPrefix.size() == 32);

// The indented layout's whitespace for n = 0 to 63 (see Renderer::
// whitespace): a line feed, n div 8 tabs and n mod 8 spaces, at most 15
// characters, each entry padded to a fixed size.
constexpr std::size_t shallowWhitespaceSize = 16;
constexpr auto shallowWhitespace = [] {
  std::array<std::array<char, shallowWhitespaceSize>, 64> table{};
  for (std::size_t n = 0; n < table.size(); ++n) {
    std::size_t at = 0;
    table[n][at++] = '\n';
    for (std::size_t i = 0; i < n / 8; ++i)
      table[n][at++] = '\t';
    for (std::size_t i = 0; i < n % 8; ++i)
      table[n][at++] = ' ';
  }
  return table;
}();

// What a walk still has to do, newest last: render a node, write the end
// tag of an element, or render the parts of a sequence from a position on
// (so a long sequence takes one entry, not one per part). An entry is an
// address marked in its two lowest bits (nodes and elements are aligned to
// at least 4 bytes), and the position.
class Pending {
public:
  enum Kind : std::uintptr_t { Node, EndTag, Parts };
  struct Entry {
    std::uintptr_t marked;
    std::size_t position;
    Kind kind() const { return static_cast<Kind>(marked & 3); }
    template <class T> const T &as() const {
      return *reinterpret_cast<const T *>(marked & ~std::uintptr_t{3});
    }
  };

  Pending() = default;
  Pending(const Pending &) = delete;
  Pending &operator=(const Pending &) = delete;
  ~Pending() { delete[] items_; }

  bool empty() const { return size_ == 0; }
  void push(const HtmlNode &n) { push(&n, Node, 0); }
  void pushEndTag(const TagNode &t) { push(&t, EndTag, 0); }
  void pushParts(const detail::SequenceNode &s, std::size_t from) { push(&s, Parts, from); }
  // The newest entry, changed in place or dropped.
  Entry &top() { return items_[size_ - 1]; }
  void drop() { --size_; }

private:
  static_assert(alignof(detail::TextNode) >= 4 && alignof(TagNode) >= 4 &&
                alignof(detail::JoinNode) >= 4 && alignof(detail::SequenceNode) >= 4);
  void push(const void *p, Kind k, std::size_t position) {
    if (size_ == capacity_) [[unlikely]] {
      capacity_ = std::max<std::size_t>(16, 2 * capacity_);
      items_ = grown(items_, size_, capacity_);
    }
    items_[size_++] = {reinterpret_cast<std::uintptr_t>(p) | k, position};
  }
  // The entries moved to a new array of this capacity. It takes and gives
  // values, so that the stack's own fields stay in registers during a walk.
  [[gnu::noinline]] static Entry *grown(Entry *items, std::size_t size, std::size_t capacity) {
    std::unique_ptr<Entry[]> bigger(new Entry[capacity]);
    std::copy(items, items + size, bigger.get());
    delete[] items;
    return bigger.release();
  }

  Entry *items_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

template <Layout L, class Out> class Renderer {
public:
  // indent is the indentation of depth 0 in the indented layout.
  Renderer(std::int64_t indent, Out &out)
      : indent_(static_cast<std::uint64_t>(indent)), origin_(out), out_(out) {}

  [[gnu::always_inline]] void fragment(const Html &h) {
    if (const HtmlNode *n = Access::node(h)) {
      if constexpr (requires(Out & o) { o.expect(0); })
        out_.expect(expectedSize(*n));
      walk(n);
    }
    if constexpr (byValue)
      origin_ = out_;
  }

private:
  static constexpr bool pretty = L == Layout::Pretty;
  static constexpr bool indented = L == Layout::Indented;
  static constexpr bool byValue = requires { requires Out::byValue; };

  // The size of n's rendering, or at least its compact size. The pretty
  // layout adds a line feed a line and three spaces a level. The indented
  // layout adds to each line of a tag (a line of the pretty layout that is
  // not a text) at depth d a line feed, 2d div 8 tabs and 2d mod 8 spaces:
  // at most 7 + d / 4 characters, a bound that is close where tags are
  // shallow and hold more than a few characters, as in most documents. As
  // text lines count in it too, it is taken up to twice the compact size,
  // where growing once from the compact size would have gone.
  std::uint64_t expectedSize(const HtmlNode &n) const {
    if constexpr (pretty || indented) {
      const detail::PrettyLines lines = detail::prettyLinesOf(n);
      if (lines.known() && depth_ == 0 && indent_ == 0) {
        const std::uint64_t count = lines.count, depths = lines.depths;
        if constexpr (pretty)
          return detail::addSizes(n.compactSize, count + 3 * depths);
        return std::min(detail::addSizes(n.compactSize, 7 * count + (depths + 3) / 4),
                        detail::addSizes(n.compactSize, n.compactSize));
      }
    }
    return n.compactSize;
  }

  // Renders n and everything pending, in order. Each step renders what a
  // node begins with and goes on at once with the node that follows it,
  // leaving the rest pending: no node is ever empty, so a step that returns
  // nothing has rendered something.
  [[gnu::always_inline]] void walk(const HtmlNode *n) {
    for (;;) {
      n = step(*n);
      while (n == nullptr) {
        if (pending_.empty())
          return;
        Pending::Entry &e = pending_.top();
        switch (e.kind()) {
        case Pending::Node:
          n = &e.as<HtmlNode>();
          pending_.drop();
          break;
        case Pending::EndTag: {
          const TagNode &t = e.as<TagNode>();
          pending_.drop();
          shallower();
          endTag(t);
          break;
        }
        case Pending::Parts:
          n = nextPart(e);
          break;
        }
      }
    }
  }

  [[gnu::always_inline]] const HtmlNode *step(const HtmlNode &n) {
    switch (n.kind) {
    case NodeKind::Text:
      text(detail::asText(n).text);
      return nullptr;
    case NodeKind::Tag:
      return open(detail::asTag(n));
    case NodeKind::Join: {
      const auto &j = detail::asJoin(n);
      pending_.push(*Access::node(j.second));
      __builtin_prefetch(Access::node(j.second));
      return Access::node(j.first);
    }
    case NodeKind::Sequence:
      return part(detail::asSequence(n), 0);
    }
    return nullptr;
  }

  // Part i of a sequence, leaving the parts after it pending.
  [[gnu::always_inline]] const HtmlNode *part(const detail::SequenceNode &s, std::size_t i) {
    if (i + 1 < s.size) {
      pending_.pushParts(s, i + 1);
      prefetchAfter(s, i);
    }
    return Access::node(s.parts()[i]);
  }

  // The next part of a sequence pending in e, which stays pending (one
  // position on) until its last part is taken.
  [[gnu::always_inline]] const HtmlNode *nextPart(Pending::Entry &e) {
    const detail::SequenceNode &s = e.as<detail::SequenceNode>();
    const std::size_t i = e.position;
    if (i + 1 < s.size) {
      e.position = i + 1;
      prefetchAfter(s, i);
    } else {
      pending_.drop();
    }
    return Access::node(s.parts()[i]);
  }

  // The parts after part i are fetched from memory while it is written: the
  // node two ahead, and the content of the next (whose node was asked for at
  // the part before).
  static void prefetchAfter(const detail::SequenceNode &s, std::size_t i) {
    if (i + 2 < s.size)
      __builtin_prefetch(Access::node(s.parts()[i + 2]));
    prefetchContent(*Access::node(s.parts()[i + 1]));
  }

  // The depth of what is written, which the compact layout does not use.
  void deeper() {
    if constexpr (L != Layout::Compact)
      ++depth_;
  }
  void shallower() {
    if constexpr (L != Layout::Compact)
      --depth_;
  }

  // An element written whole at once: a text, or a tag with no content or
  // holding one text element.
  static bool isLeaf(const HtmlNode &n) {
    if (n.kind == NodeKind::Text)
      return true;
    if (n.kind != NodeKind::Tag)
      return false;
    const HtmlNode *content = Access::node(detail::asTag(n).content);
    return content == nullptr || content->kind == NodeKind::Text;
  }

  // Writes a leaf element (see isLeaf).
  [[gnu::always_inline]] void leaf(const HtmlNode &n) {
    if (n.kind == NodeKind::Text) {
      text(detail::asText(n).text);
      return;
    }
    const TagNode &t = detail::asTag(n);
    const HtmlNode *content = Access::node(t.content);
    if (content == nullptr) {
      startTag(t, t.selfClosing);
      if (!t.selfClosing)
        endTag(t);
      return;
    }
    startTag(t, false);
    deeper();
    text(detail::asText(*content).text);
    shallower();
    endTag(t);
  }

  // Writes the element's text or start tag; for an element with children,
  // leaves its end tag pending and gives the first node of its content still
  // to render. An element holding one text element is written whole, and so
  // are the leaf elements that a join or a sequence inside it begins with
  // (as a table row's cells are), one after the other with nothing left
  // pending for them.
  [[gnu::always_inline]] const HtmlNode *open(const TagNode &t) {
    const HtmlNode *content = Access::node(t.content);
    if (content == nullptr || content->kind == NodeKind::Text) {
      leaf(t);
      return nullptr;
    }
    startTag(t, false);
    deeper();
    if (content->kind == NodeKind::Join) {
      const detail::JoinNode &j = detail::asJoin(*content);
      const HtmlNode &first = *Access::node(j.first), &second = *Access::node(j.second);
      if (isLeaf(first)) {
        prefetchContent(second);
        leaf(first);
        if (isLeaf(second)) {
          leaf(second);
          shallower();
          endTag(t);
          return nullptr;
        }
        pending_.pushEndTag(t);
        return &second;
      }
    } else if (content->kind == NodeKind::Sequence) {
      const detail::SequenceNode &s = detail::asSequence(*content);
      const std::span<const Html> parts = s.parts();
      for (std::size_t i = 0; i < parts.size(); ++i) {
        const HtmlNode &p = *Access::node(parts[i]);
        if (!isLeaf(p)) {
          pending_.pushEndTag(t);
          return part(s, i);
        }
        if (i + 1 < parts.size())
          prefetchContent(*Access::node(parts[i + 1]));
        leaf(p);
      }
      shallower();
      endTag(t);
      return nullptr;
    }
    pending_.pushEndTag(t);
    return content;
  }

  // Asks for the node of a tag's content, which is read next.
  static void prefetchContent(const HtmlNode &n) {
    if (n.kind == NodeKind::Tag)
      __builtin_prefetch(Access::node(detail::asTag(n).content));
  }

  // Each piece of output is written in one go at a cursor when the output
  // has one and the piece fits a chunk, else piece by piece.
  template <class Write>
  [[gnu::always_inline]] void write(std::size_t codePoints, std::size_t ascii, Write pieces) {
    if constexpr (requires(Out & o) { o.room(0); }) {
      using Char = typename Out::Char;
      const std::size_t bound = widest<Char> * codePoints + ascii;
      if (bound <= Out::chunkSize) [[likely]] {
        auto cursor = out_.room(bound);
        pieces(cursor);
        out_.advance(cursor);
        return;
      }
    }
    pieces(out_);
  }

  // Writes the first n code points of a stored text.
  template <class W>
  [[gnu::always_inline]] static void put(W &w, const Stored &s, std::size_t n = Stored::all) {
    if (s.isAscii()) [[likely]]
      w.ascii(s.ascii(n));
    else
      w.put(s.codePoints(n));
  }

  // Of the first n code points of a stored text, those that UTF-8 may take
  // more than one byte for (so that write can bound its bytes).
  [[gnu::always_inline]] static std::size_t wide(const Stored &s, std::size_t n) {
    return s.codePoints(n).size();
  }

  [[gnu::always_inline]] void text(const Stored &s) {
    if constexpr (pretty) {
      const std::size_t all = s.size(), w = wide(s, all);
      write(
          w, all - w + lineSize(), [&](auto &out) __attribute__((always_inline)) {
            prefix(out);
            put(out, s);
            out.endLine();
          });
    } else {
      put(out_, s);
    }
  }

  // Writes n of the characters a tag holds, from position from on (see
  // TagNode::holdsAscii).
  template <class W>
  [[gnu::always_inline]] static void held(W &w, const TagNode &t, std::size_t from, std::size_t n) {
    if (t.holdsAscii()) [[likely]]
      w.ascii(std::string_view(t.heldAscii() + from, n));
    else
      w.put(Kiln::TextView(t.heldCodePoints() + from, n));
  }

  [[gnu::always_inline]] void startTag(const TagNode &t, bool selfClosing) {
    const std::size_t all = t.markupSize();
    if constexpr (L == Layout::Compact) {
      // One piece: the output bounds it as it writes it.
      if (!selfClosing) {
        held(out_, t, 0, all + 2);
        return;
      }
    }
    const std::size_t w = t.holdsAscii() ? 0 : all;
    write(
        w, all - w + 4 + lineSize(), [&](auto &out) __attribute__((always_inline)) {
          if constexpr (pretty)
            prefix(out);
          if (pretty && t.lineFeeds) [[unlikely]] {
            out.lit("<");
            withoutLineFeeds(out, t, all);
            out.lit(selfClosing ? " />" : ">");
          } else if (!indented && !selfClosing) {
            held(out, t, 0, all + 2);
          } else {
            // "<" and the markup, then what ends the tag.
            held(out, t, 0, all + 1);
            whitespace(out);
            if (selfClosing)
              out.lit(" />");
            else
              out.lit(">");
          }
          if constexpr (pretty)
            out.endLine();
        });
  }

  [[gnu::always_inline]] void endTag(const TagNode &t) {
    const std::size_t at = t.markupSize() + 2;
    if constexpr (L == Layout::Compact) {
      held(out_, t, at, t.nameSize + 3);
      return;
    }
    const std::size_t w = t.holdsAscii() ? 0 : t.nameSize;
    write(
        w, t.nameSize - w + 3 + lineSize(), [&](auto &out) __attribute__((always_inline)) {
          if constexpr (pretty)
            prefix(out);
          if (pretty && t.lineFeeds) [[unlikely]] {
            out.lit("</");
            withoutLineFeeds(out, t, t.nameSize);
            out.lit(">");
          } else if (!indented) {
            held(out, t, at, t.nameSize + 3);
          } else {
            // "</" and the name, then what ends the tag.
            held(out, t, at, t.nameSize + 2);
            whitespace(out);
            out.lit(">");
          }
          if constexpr (pretty)
            out.endLine();
        });
  }

  // The first n code points of a tag's markup (its name, or its name and
  // attributes) without the line feeds it holds, which the pretty layout
  // drops from tag lines.
  template <class W> static void withoutLineFeeds(W &w, const TagNode &t, std::size_t n) {
    if (t.markup().isAscii())
      withoutLineFeeds(w, t.markup().ascii(n));
    else
      withoutLineFeeds(w, t.markup().codePoints(n));
  }
  template <class W, class View> static void withoutLineFeeds(W &w, View s) {
    for (std::size_t lf; (lf = s.find('\n')) != View::npos; s.remove_prefix(lf + 1))
      emit(w, s.substr(0, lf));
    emit(w, s);
  }
  template <class W> static void emit(W &w, std::string_view s) { w.ascii(s); }
  template <class W> static void emit(W &w, Kiln::TextView s) { w.put(s); }

  // The whitespace before a tag's closing ">" in the indented layout: a line
  // feed, n div 8 tabs and n mod 8 spaces, n = indent + 2 * depth (wrapping
  // like a machine integer); a negative n gives its non-negative remainder
  // by 8 as spaces.
  // (n & 7 is that remainder for every n, in two's complement.)
  [[gnu::always_inline]] std::uint64_t tabs() const {
    const auto n = static_cast<std::int64_t>(indent_ + 2 * depth_);
    return n >= 0 ? static_cast<std::uint64_t>(n) >> 3 : 0;
  }
  [[gnu::always_inline]] std::uint64_t spaces() const { return (indent_ + 2 * depth_) & 7; }
  template <class W> [[gnu::always_inline]] void whitespace(W &w) const {
    if constexpr (indented) {
      if constexpr (std::is_same_v<W, Cursor<char>>) {
        // The whitespace of the shallow depths, where nearly every tag is,
        // is one fixed-size copy from a table (see lineSize).
        const std::uint64_t n = indent_ + 2 * depth_;
        if (n < std::size(shallowWhitespace)) [[likely]] {
          std::memcpy(w.at, shallowWhitespace[n].data(), shallowWhitespaceSize);
          w.at += 1 + (n >> 3) + (n & 7);
          return;
        }
      }
      w.lit("\n");
      w.fill('\t', tabs());
      w.fill(' ', spaces());
    }
  }

  std::uint64_t prefixSize() const { return 3 * depth_; }
  // The pretty layout's prefix of a line: three spaces a level. That of the
  // shallow depths is a fixed-size copy from a run of spaces (see lineSize).
  template <class W> [[gnu::always_inline]] void prefix(W &w) const {
    if constexpr (std::is_same_v<W, Cursor<char>>) {
      if (prefixSize() <= shallowPrefix.size()) [[likely]] {
        std::memcpy(w.at, shallowPrefix.data(), shallowPrefix.size());
        w.at += prefixSize();
        return;
      }
    }
    w.fill(' ', prefixSize());
  }

  // What a tag adds to its pieces besides its names: the indented layout's
  // whitespace, or the pretty layout's prefix and line end.
  std::uint64_t lineSize() const {
    if constexpr (indented)
      // The table's whole entry is copied, so at least that much room is
      // asked for.
      return std::max<std::uint64_t>(1 + tabs() + spaces(), shallowWhitespaceSize);
    else if constexpr (pretty)
      // The prefix of the shallow depths is copied from a run of spaces
      // whole, so at least that much room is asked for.
      return std::max<std::uint64_t>(prefixSize(), shallowPrefix.size()) + 1;
    else
      return 0;
  }

  const std::uint64_t indent_;
  Out &origin_;
  // The output, or a copy of it while the walk writes (see render).
  std::conditional_t<byValue, Out, Out &> out_;
  std::uint64_t depth_ = 0;
  Pending pending_;
};

// Renders h to out. The renderer is a local of this function and its whole
// walk is inlined here, so nothing takes its address: its fields (a text
// output's cursor, the depth, the stack of what is pending) stay in
// registers, where the bytes written through a pointer into the output
// could otherwise be any of them and make each be read again.
template <Layout L, class Out>
[[gnu::noinline]] void render(std::int64_t indent, const Html &h, Out &out) {
  Renderer<L, Out>(indent, out).fragment(h);
}

template <class Out> void writeFragment(Layout layout, const Html &h, Out &out) {
  switch (layout) {
  case Layout::Compact:
    return render<Layout::Compact>(0, h, out);
  case Layout::Indented:
    return render<Layout::Indented>(0, h, out);
  case Layout::Pretty:
    return render<Layout::Pretty>(0, h, out);
  }
}

template <class Out>
void writeDocument(Layout layout, Kiln::TextView docType, const Html &h, Out &out) {
  out.put(docType);
  if (layout != Layout::Compact)
    out.lit("\n");
  writeFragment(layout, detail::mkHtmlOf(h), out);
  if (layout == Layout::Indented)
    out.lit("\n");
}

// The html element of a document with a language.
Html languageDocument(Kiln::TextView language, const Html &h) {
  return detail::elementHtml(HtmlTag{U"html",
                                     {strAttr(U"xmlns", xhtmlNamespace), strAttr(U"lang", language),
                                      strAttr(U"xml:lang", language)},
                                     h});
}

template <class Out>
void writeWithLanguage(Kiln::TextView docType, const Html &document, Out &out) {
  out.put(docType);
  out.lit("\n");
  writeFragment(Layout::Indented, document, out);
  out.lit("\n");
}

// What write gives to an output, collected into a string of Char.
template <class Char, class F> std::basic_string<Char> collect(F write) {
  std::basic_string<Char> text;
  StringOut<Char> out{text};
  write(out);
  out.finish();
  return text;
}

// What write gives to an output, streamed to a sink.
template <class Char, class Sink, class F> void stream(const Sink &sink, F write) {
  ChunkOut<Char, SinkDrain<Char, Sink>> out{SinkDrain<Char, Sink>{sink}};
  write(out);
  out.finish();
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
  return collect<char32_t>([&](auto &out) {
    render<Layout::Compact>(0, detail::elementHtml(e), out);
    out.put(following);
  });
}

Kiln::Text renderHtml_(std::int64_t indent, const HtmlElement &e, Kiln::TextView following) {
  return collect<char32_t>([&](auto &out) {
    render<Layout::Indented>(indent, detail::elementHtml(e), out);
    out.put(following);
  });
}

std::vector<Kiln::Text> prettyHtml_(const HtmlElement &e) {
  std::vector<Kiln::Text> lines;
  LinesOut out{lines, {}};
  render<Layout::Pretty>(0, detail::elementHtml(e), out);
  return lines;
}

void writeHtmlFragment(Layout layout, const Html &h, const TextSink &sink) {
  stream<char32_t>(sink, [&](auto &out) { writeFragment(layout, h, out); });
}

void writeHtmlDocument(Layout layout, Kiln::TextView docType, const Html &h, const TextSink &sink) {
  stream<char32_t>(sink, [&](auto &out) { writeDocument(layout, docType, h, out); });
}

void writeHtmlFragmentUtf8(Layout layout, const Html &h, const Utf8Sink &sink) {
  stream<char>(sink, [&](auto &out) { writeFragment(layout, h, out); });
}

void writeHtmlDocumentUtf8(Layout layout, Kiln::TextView docType, const Html &h,
                           const Utf8Sink &sink) {
  stream<char>(sink, [&](auto &out) { writeDocument(layout, docType, h, out); });
}

namespace detail {

Kiln::Text renderFragment(Layout layout, const Html &h) {
  return collect<char32_t>([&](auto &out) { writeFragment(layout, h, out); });
}

Kiln::Text renderDocument(Layout layout, Kiln::TextView docType, const Html &h) {
  return collect<char32_t>([&](auto &out) { writeDocument(layout, docType, h, out); });
}

Kiln::Text renderWithLanguage(Kiln::TextView docType, Kiln::TextView language, const Html &h) {
  const Html document = languageDocument(language, h);
  return collect<char32_t>([&](auto &out) { writeWithLanguage(docType, document, out); });
}

std::string renderFragmentUtf8(Layout layout, const Html &h) {
  return collect<char>([&](auto &out) { writeFragment(layout, h, out); });
}

std::string renderDocumentUtf8(Layout layout, Kiln::TextView docType, const Html &h) {
  return collect<char>([&](auto &out) { writeDocument(layout, docType, h, out); });
}

std::string renderWithLanguageUtf8(Kiln::TextView docType, Kiln::TextView language, const Html &h) {
  const Html document = languageDocument(language, h);
  return collect<char>([&](auto &out) { writeWithLanguage(docType, document, out); });
}

} // namespace detail

} // namespace Text::XHtml::Internals

namespace XI = Text::XHtml::Internals;

std::string Kiln::Show<XI::Html>::showsPrec(int, const XI::Html &h) {
  return XI::renderHtmlFragmentUtf8(h);
}

std::string Kiln::Show<std::vector<XI::Html>>::showsPrec(int, const std::vector<XI::Html> &hs) {
  std::string s;
  for (const XI::Html &h : hs)
    s += XI::renderHtmlFragmentUtf8(h);
  return s;
}

std::string Kiln::Show<Kiln::List<XI::Html>>::showsPrec(int, const Kiln::List<XI::Html> &hs) {
  std::string s;
  for (const XI::Html &h : hs)
    s += XI::renderHtmlFragmentUtf8(h);
  return s;
}

std::string Kiln::Show<XI::HtmlAttr>::showsPrec(int, const XI::HtmlAttr &a) {
  return Kiln::toUtf8(a.name) + "=" + Kiln::showLitString(a.value);
}
