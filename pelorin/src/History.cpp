#include <System/Console/Pelorin/History.hpp>

#include <Kiln/Utf8.hpp>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace System::Console::Pelorin::History {

// ---------------------------------------------------------------------------
// LineStore

namespace detail {
namespace {

// The line feeds in a file's bytes, and whether the bytes are well-formed
// UTF-8 (no overlong forms, surrogates or code points past U+10FFFF), so
// that lossy decoding replaces nothing and encoding the decoded text gives
// the bytes back. One pass; runs of ASCII go sixteen bytes at a time.
struct ByteScan {
  std::size_t lineFeeds = 0;
  bool wellFormed = true;
};

ByteScan scanBytes(std::string_view bytes) {
  ByteScan scan;
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  const auto *const e = p + bytes.size();
#ifdef __SSE2__
  const __m128i lineFeed = _mm_set1_epi8('\n');
#endif
  while (p < e) {
#ifdef __SSE2__
    if (e - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
      if (_mm_movemask_epi8(v) == 0) {
        scan.lineFeeds += static_cast<std::size_t>(
            std::popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lineFeed)))));
        p += 16;
        continue;
      }
    }
#endif
    const unsigned c = *p;
    if (c < 0x80) {
      scan.lineFeeds += c == '\n';
      ++p;
      continue;
    }
    std::size_t n;
    unsigned lo = 0x80, hi = 0xBF; // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0)
        lo = 0xA0;
      else if (c == 0xED)
        hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0)
        lo = 0x90;
      else if (c == 0xF4)
        hi = 0x8F;
    } else {
      n = 0;
    }
    bool ok = n > 0 && static_cast<std::size_t>(e - p) > n && p[1] >= lo && p[1] <= hi;
    for (std::size_t k = 2; ok && k <= n; ++k)
      ok = (p[k] & 0xC0) == 0x80;
    if (!ok) {
      // Only the line feeds are still wanted: a line feed byte never
      // belongs to a sequence.
      scan.wellFormed = false;
      scan.lineFeeds += static_cast<std::size_t>(std::count(p, e, '\n'));
      return scan;
    }
    p += n + 1;
  }
  return scan;
}

} // namespace

LineStore::LineStore(std::vector<Kiln::Text> lines)
    : size_(lines.size()), lines_(std::move(lines)) {
  std::call_once(decoded_, [] {});
}

// The entries are split at line feeds, a final line feed ending the last
// entry rather than starting an empty one. A line feed byte never belongs
// to a UTF-8 sequence, so splitting first decodes exactly as decoding first
// would. Reading only counts the entries and checks the encoding; where
// each starts is found when first needed.
LineStore::LineStore(std::string bytes) : bytes_(std::move(bytes)) {
  const std::string_view b = bytes_;
  const ByteScan scan = scanBytes(b);
  size_ = scan.lineFeeds;
  if (!b.empty() && b.back() != '\n')
    ++size_;
  validUtf8_ = scan.wellFormed;
}

const std::vector<std::size_t> &LineStore::starts() const {
  std::call_once(indexed_, [this] {
    const std::string_view b = bytes_;
    starts_.reserve(size_);
    std::size_t start = 0;
    while (start < b.size()) {
      starts_.push_back(start);
      const void *nl = std::memchr(b.data() + start, '\n', b.size() - start);
      start =
          nl ? static_cast<std::size_t>(static_cast<const char *>(nl) - b.data()) + 1 : b.size();
    }
  });
  return starts_;
}

std::size_t LineStore::end(std::size_t i) const {
  if (i + 1 < size_)
    return starts()[i + 1] - 1;
  return !bytes_.empty() && bytes_.back() == '\n' ? bytes_.size() - 1 : bytes_.size();
}

void LineStore::decodeAll() const {
  const std::vector<std::size_t> &start = starts();
  lines_.reserve(size_);
  const std::string_view b = bytes_;
  for (std::size_t i = 0; i < size_; ++i)
    lines_.push_back(Kiln::decodeUtf8Lossy(b.substr(start[i], end(i) - start[i])));
}

std::string_view LineStore::rawLines(std::size_t lo, std::size_t hi) const {
  // Consecutive entries are separated by single line feeds in bytes_; the
  // whole store needs no index.
  const std::size_t from = lo == 0 ? 0 : starts()[lo];
  return std::string_view(bytes_).substr(from, end(hi - 1) - from);
}

Kiln::Text LineStore::text(std::size_t i) const {
  if (bytes_.empty())
    return lines_[i];
  const std::size_t start = starts()[i];
  return Kiln::decodeUtf8Lossy(std::string_view(bytes_).substr(start, end(i) - start));
}

namespace {

// text as UTF-8, or absent when it holds a character UTF-8 cannot encode
// (which no decoded line holds).
std::optional<std::string> utf8Pattern(Kiln::TextView text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
      return std::nullopt;
    Kiln::appendUtf8(out, c);
  }
  return out;
}

// Where pattern first occurs in hay at or after from, or npos.
std::size_t occurrence(std::string_view hay, const std::string &pattern, std::size_t from) {
  const void *at = ::memmem(hay.data() + from, hay.size() - from, pattern.data(), pattern.size());
  return at ? static_cast<std::size_t>(static_cast<const char *>(at) - hay.data())
            : std::string_view::npos;
}

} // namespace

std::optional<std::size_t> LineStore::findHolding(Kiln::TextView needle, std::size_t from,
                                                  std::size_t to, bool up) const {
  if (from >= to)
    return std::nullopt;
  if (bytes_.empty() || !validUtf8_) {
    // Line by line: lines held as text, or bytes whose decoding replaces
    // some of them.
    for (std::size_t k = 0; k < to - from; ++k) {
      const std::size_t i = up ? from + k : to - 1 - k;
      if ((bytes_.empty() ? Kiln::TextView(lines_[i]) : Kiln::TextView(text(i))).find(needle) !=
          Kiln::TextView::npos)
        return i;
    }
    return std::nullopt;
  }
  // Well-formed bytes: a line holds the needle exactly when its bytes hold
  // the needle's UTF-8, which never spans a line feed unless it holds one.
  const std::optional<std::string> pattern = utf8Pattern(needle);
  if (!pattern || pattern->find('\n') != std::string::npos)
    return std::nullopt;
  if (pattern->empty())
    return up ? from : to - 1;
  const std::vector<std::size_t> &start = starts();
  const std::string_view b = bytes_;
  // The line holding byte offset `at`.
  const auto lineAt = [&](std::size_t at) {
    return static_cast<std::size_t>(std::upper_bound(start.begin(), start.end(), at) -
                                    start.begin()) -
           1;
  };
  if (up) {
    const std::size_t at = occurrence(b.substr(0, end(to - 1)), *pattern, start[from]);
    if (at == std::string_view::npos)
      return std::nullopt;
    return lineAt(at);
  }
  // Down: blocks of lines growing from the top, the last occurrence in each,
  // so that a near match costs little.
  std::size_t hi = to;
  for (std::size_t block = 64; hi > from; block *= 2) {
    const std::size_t lo = hi - std::min(block, hi - from);
    const std::string_view hay = b.substr(0, end(hi - 1));
    std::size_t last = std::string_view::npos;
    for (std::size_t at = occurrence(hay, *pattern, start[lo]); at != std::string_view::npos;
         at = occurrence(hay, *pattern, at + 1))
      last = at;
    if (last != std::string_view::npos)
      return lineAt(last);
    hi = lo;
  }
  return std::nullopt;
}

} // namespace detail

// ---------------------------------------------------------------------------
// Lines

Lines Lines::fromNewestFirst(std::vector<Kiln::Text> v) {
  Lines out;
  out.hi_ = v.size();
  if (!v.empty())
    out.back_ = std::make_shared<const detail::LineStore>(std::move(v));
  return out;
}

Lines Lines::fromFileBytes(std::string bytes) {
  auto store = std::make_shared<const detail::LineStore>(std::move(bytes));
  Lines out;
  out.hi_ = store->size();
  if (out.hi_ > 0)
    out.back_ = std::move(store);
  return out;
}

const Kiln::Text &Lines::newest() const {
  return nFront_ > 0 ? front_.head() : back_->at(lo_);
}

Lines Lines::pushNewest(Kiln::Text line) const {
  Lines out = *this;
  out.front_ = cons(std::move(line), front_);
  ++out.nFront_;
  return out;
}

Lines Lines::dropOldest() const {
  if (hi_ > lo_) {
    Lines out = *this;
    --out.hi_;
    if (out.hi_ == out.lo_) {
      out.back_.reset();
      out.lo_ = out.hi_ = 0;
    }
    return out;
  }
  if (nFront_ == 0)
    return *this;
  // Every line is in the list: move all but the oldest into a vector. Each
  // line moves at most once, so dropping stays constant time amortised.
  std::vector<Kiln::Text> v;
  v.reserve(nFront_ - 1);
  for (const Kiln::Text &line : front_) {
    if (v.size() + 1 == nFront_)
      break;
    v.push_back(line);
  }
  return fromNewestFirst(std::move(v));
}

Lines Lines::takeNewest(std::size_t n) const {
  if (n >= size())
    return *this;
  if (n >= nFront_) {
    Lines out = *this;
    out.hi_ = lo_ + (n - nFront_);
    if (out.hi_ == out.lo_) {
      out.back_.reset();
      out.lo_ = out.hi_ = 0;
    }
    return out;
  }
  std::vector<Kiln::Text> v;
  v.reserve(n);
  for (auto it = front_.begin(); v.size() < n; ++it)
    v.push_back(*it);
  return fromNewestFirst(std::move(v));
}

Lines::const_iterator Lines::begin() const {
  const_iterator it;
  it.back_ = back_.get();
  it.index_ = lo_;
  if (nFront_ > 0) {
    it.inFront_ = true;
    it.front_ = front_.begin();
  }
  return it;
}

Lines::const_iterator Lines::end() const {
  const_iterator it;
  it.back_ = back_.get();
  it.index_ = hi_;
  return it;
}

bool operator==(const Lines &a, const Lines &b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// ---------------------------------------------------------------------------
// LineIndex

LineIndex::LineIndex(Lines lines) : lines_(std::move(lines)) {
  front_.reserve(lines_.nFront_);
  for (const Kiln::Text &line : lines_.front_)
    front_.push_back(&line);
}

Kiln::Text LineIndex::text(std::size_t i) const {
  if (i < front_.size())
    return *front_[i];
  return lines_.back_->text(lines_.lo_ + (i - front_.size()));
}

std::optional<std::size_t> LineIndex::findHolding(Kiln::TextView needle, std::size_t from,
                                                  std::size_t to, bool up) const {
  const std::size_t nFront = front_.size();
  const auto inFront = [&](std::size_t lo, std::size_t hi) -> std::optional<std::size_t> {
    for (std::size_t k = 0; lo + k < hi; ++k) {
      const std::size_t i = up ? lo + k : hi - 1 - k;
      if (Kiln::TextView(*front_[i]).find(needle) != Kiln::TextView::npos)
        return i;
    }
    return std::nullopt;
  };
  const auto inBack = [&](std::size_t lo, std::size_t hi) -> std::optional<std::size_t> {
    if (lo >= hi)
      return std::nullopt;
    const std::size_t base = lines_.lo_;
    const auto found =
        lines_.back_->findHolding(needle, base + lo - nFront, base + hi - nFront, up);
    if (!found)
      return std::nullopt;
    return *found - base + nFront;
  };
  to = std::min(to, size());
  const std::size_t split = std::clamp(nFront, from, std::max(from, to));
  if (up) {
    if (auto found = inFront(from, split))
      return found;
    return inBack(split, to);
  }
  if (auto found = inBack(split, to))
    return found;
  return inFront(from, split);
}

// ---------------------------------------------------------------------------
// History

namespace {

bool overLimit(const History &h) {
  return h.stifleAmt && static_cast<std::int64_t>(h.histLines.size()) > *h.stifleAmt;
}

} // namespace

History addHistory(Kiln::Text line, const History &h) {
  History out{h.histLines.pushNewest(std::move(line)), h.stifleAmt};
  if (overLimit(out))
    out.histLines = out.histLines.dropOldest();
  return out;
}

History addHistoryUnlessConsecutiveDupe(Kiln::Text line, const History &h) {
  if (!h.histLines.empty() && h.histLines.newest() == line)
    return h;
  return addHistory(std::move(line), h);
}

History addHistoryRemovingAllDupes(Kiln::Text line, const History &h) {
  std::vector<Kiln::Text> kept;
  kept.reserve(h.histLines.size());
  for (const Kiln::Text &l : h.histLines)
    if (l != line)
      kept.push_back(l);
  return addHistory(std::move(line), History{Lines::fromNewestFirst(std::move(kept)), h.stifleAmt});
}

History stifleHistory(std::optional<std::int64_t> limit, const History &h) {
  if (!limit)
    return History{h.histLines, std::nullopt};
  const std::size_t n = *limit <= 0 ? 0 : static_cast<std::size_t>(*limit);
  return History{h.histLines.takeNewest(n), limit};
}

std::vector<Kiln::Text> historyLines(const History &h) {
  return {h.histLines.begin(), h.histLines.end()};
}

} // namespace System::Console::Pelorin::History
