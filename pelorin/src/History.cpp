#include <System/Console/Pelorin/History.hpp>

#include <algorithm>
#include <utility>

namespace System::Console::Pelorin::History {

// ---------------------------------------------------------------------------
// Lines

Lines Lines::fromNewestFirst(std::vector<Kiln::Text> v) {
  Lines out;
  out.hi_ = v.size();
  if (!v.empty())
    out.back_ = std::make_shared<const std::vector<Kiln::Text>>(std::move(v));
  return out;
}

const Kiln::Text &Lines::newest() const {
  return nFront_ > 0 ? front_.head() : (*back_)[lo_];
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
