#include <System/Console/Pelorin/Command/History.hpp>

#include <memory>
#include <mutex>
#include <unordered_map>

namespace System::Console::Pelorin::Command::History {
namespace {

namespace LS = LineState;
namespace H = Pelorin::History;

// Whether term is a prefix of line.
bool isPrefixOf(const Line &term, Line line) {
  for (const LS::Grapheme &g : term) {
    if (line.empty() || !(line.head() == g))
      return false;
    line = line.tail();
  }
  return true;
}

Line graphemes(Kiln::TextView t) {
  return LS::stringToGraphemes(t);
}

std::string showLogLines(const LogLines &lines) {
  std::string s = "[";
  bool first = true;
  for (const LogLine &l : lines) {
    if (!first)
      s += ',';
    first = false;
    s += Kiln::show(l.graphemes());
  }
  return s + "]";
}

} // namespace

namespace detail {

// What the logs of one request share: the history's entries, the graphemes
// of those split so far, and what searches need to know of the entries.
class LogSource {
public:
  LogSource(const H::Lines &lines, Splitter split)
      : lines_(lines), size_(lines.size()), split_(std::move(split)) {}

  std::size_t size() const noexcept { return size_; }

  // Entry i's graphemes, split when first asked for.
  const Line &graphemes(std::size_t i) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    auto found = split_lines_.find(i);
    if (found == split_lines_.end())
      found = split_lines_.emplace(i, split_(index().text(i))).first;
    return found->second;
  }

  const H::LineIndex &index() const {
    std::call_once(indexed_, [this] { index_.emplace(lines_); });
    return *index_;
  }

  // Whether an entry holds a character that makes stringToGraphemes drop
  // text from the middle of a line. Without one, the graphemes of an
  // entry, written out, are its text less its leading combining marks, so a
  // run of graphemes can only match where its text occurs in the entry.
  bool hasMarkers() const {
    std::call_once(marked_, [this] {
      hasMarkers_ = index().findHolding(U"\x01", 0, size_, true) ||
                    index().findHolding(U"\x02", 0, size_, true);
    });
    return hasMarkers_;
  }

private:
  H::Lines lines_;
  std::size_t size_;
  Splitter split_;
  mutable std::once_flag indexed_;
  mutable std::optional<H::LineIndex> index_;
  mutable std::once_flag marked_;
  mutable bool hasMarkers_ = false;
  mutable std::mutex mutex_;
  mutable std::unordered_map<std::size_t, Line> split_lines_;
};

// The log's positions, for the searches below.
struct LogAccess {
  static const LogSource *source(const HistLog &h) { return h.source_.get(); }
  static std::size_t position(const HistLog &h, std::size_t k) { return h.pastPosition(k); }
  static bool reversed(const HistLog &h) { return h.reversed_; }
  static LogLine lineAt(const HistLog &h, std::size_t p) { return h.lineAt(p); }
  // The first k >= from whose position holds a kept line, or none.
  static std::optional<std::size_t> nextKept(const HistLog &h, std::size_t from) {
    if (!h.kept_ || h.kept_->empty())
      return std::nullopt;
    const std::size_t p = h.pastPosition(from);
    if (!h.reversed_) {
      const auto it = h.kept_->lower_bound(p);
      if (it == h.kept_->end())
        return std::nullopt;
      return from + (it->first - p);
    }
    auto it = h.kept_->upper_bound(p);
    if (it == h.kept_->begin())
      return std::nullopt;
    --it;
    return from + (p - it->first);
  }
};

} // namespace detail

LogLine LogLine::ready(Line line) {
  LogLine l;
  l.line_ = std::move(line);
  return l;
}

LogLine::LogLine(std::shared_ptr<const detail::LogSource> source, std::size_t entry)
    : source_(std::move(source)), entry_(entry) {}

const Line &LogLine::graphemes() const {
  return source_ ? source_->graphemes(entry_) : line_;
}

LogLine HistLog::lineAt(std::size_t p) const {
  if (kept_) {
    const auto kept = kept_->find(p);
    if (kept != kept_->end())
      return LogLine::ready(kept->second);
  }
  return LogLine(source_, p - 1);
}

namespace {

std::size_t entries(const detail::LogSource *source) {
  return source ? source->size() : 0;
}

template <class Position> LogLines linesFrom(const HistLog &h, std::size_t n, Position position) {
  struct Next {
    HistLog h;
    std::size_t n;
    Position position;
    std::size_t k = 0;
    std::optional<LogLine> operator()() {
      if (k == n)
        return std::nullopt;
      return detail::LogAccess::lineAt(h, position(h, k++));
    }
  };
  return LogLines::generate(Next{h, n, std::move(position)});
}

} // namespace

std::size_t pastSize(const HistLog &h) {
  return h.reversed_ ? h.shown_ : entries(h.source_.get()) - h.shown_;
}

LogLine pastLine(const HistLog &h, std::size_t k) {
  return h.lineAt(h.pastPosition(k));
}

LogLines pastHistory(const HistLog &h) {
  return linesFrom(h, pastSize(h), [](const HistLog &l, std::size_t k) {
    return detail::LogAccess::position(l, k);
  });
}

LogLines futureHistory(const HistLog &h) {
  // The future of a log is the past of the log with its stacks exchanged.
  const HistLog mirror = swapped(h);
  return linesFrom(mirror, pastSize(mirror), [](const HistLog &l, std::size_t k) {
    return detail::LogAccess::position(l, k);
  });
}

HistLog showPast(const Line &shown, const HistLog &h, std::size_t k) {
  HistLog out = h;
  out.shown_ = h.pastPosition(k);
  // The line left is kept unless it is its entry as it stands.
  const std::size_t p = h.shown_;
  const bool asEntry = p > 0 && h.source_->graphemes(p - 1) == shown;
  const bool wasKept = h.kept_ && h.kept_->count(p) > 0;
  if (asEntry && !wasKept)
    return out;
  auto kept = h.kept_ ? std::make_shared<std::map<std::size_t, Line>>(*h.kept_)
                      : std::make_shared<std::map<std::size_t, Line>>();
  if (asEntry)
    kept->erase(p);
  else
    (*kept)[p] = shown;
  out.kept_ = std::move(kept);
  return out;
}

HistLog histLogWith(const H::History &h, Splitter split) {
  HistLog out;
  if (!h.histLines.empty())
    out.source_ = std::make_shared<const detail::LogSource>(h.histLines, std::move(split));
  return out;
}

HistLog histLog(const H::History &h) {
  return histLogWith(h, graphemes);
}

std::optional<std::pair<Line, HistLog>> prevHistoryM(const Line &shown, const HistLog &h) {
  if (pastSize(h) == 0)
    return std::nullopt;
  return std::pair{pastLine(h, 0).graphemes(), showPast(shown, h, 0)};
}

Steps prevHistories(const Line &shown, const HistLog &h) {
  struct Walk {
    Line shown;
    HistLog log;
    std::size_t n;
    std::size_t k = 0;
    std::optional<std::pair<LogLine, HistLog>> operator()() {
      if (k == n)
        return std::nullopt;
      const std::size_t at = k++;
      return std::pair{pastLine(log, at), showPast(shown, log, at)};
    }
  };
  return Steps::generate(Walk{shown, h, pastSize(h)});
}

std::optional<std::pair<Line, HistLog>> lastHistory(const Line &shown, const HistLog &h) {
  const std::size_t n = pastSize(h);
  if (n == 0)
    return std::nullopt;
  return std::pair{pastLine(h, n - 1).graphemes(), showPast(shown, h, n - 1)};
}

namespace {

// The first line of pastHistory for which test gives a value, with that
// value and the log once the line is shown, as findInPast finds it. Only
// lines that may hold needle are tested: the entries that hold its text
// (found in the history without decoding it) and the lines kept by the log.
template <class Test>
auto searchPast(const Line &shown, const HistLog &h, Kiln::TextView needle, const Test &test)
    -> std::optional<std::pair<
        typename std::invoke_result_t<const Test &, const LogLine &>::value_type, HistLog>> {
  using A = detail::LogAccess;
  const detail::LogSource *source = A::source(h);
  if (!source || source->hasMarkers())
    return findInPast(shown, h, test);
  const std::size_t n = pastSize(h);
  const bool up = !A::reversed(h);
  for (std::size_t k = 0; k < n;) {
    const std::optional<std::size_t> kept = A::nextKept(h, k);
    if (kept == k) {
      if (auto found = test(pastLine(h, k)))
        return std::pair{std::move(*found), showPast(shown, h, k)};
      ++k;
      continue;
    }
    // Entries from k to the next kept line: entry position(k) - 1 on,
    // towards older entries or towards newer ones.
    const std::size_t run = (kept ? *kept : n) - k;
    const std::size_t first = A::position(h, k) - 1;
    const auto at = up ? source->index().findHolding(needle, first, first + run, true)
                       : source->index().findHolding(needle, first + 1 - run, first + 1, false);
    if (!at) {
      k += run;
      continue;
    }
    const std::size_t hit = k + (up ? *at - first : first - *at);
    if (auto found = test(pastLine(h, hit)))
      return std::pair{std::move(*found), showPast(shown, h, hit)};
    k = hit + 1;
  }
  return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------------------
// Searching

Kiln::Text directionName(Direction d) {
  return d == Direction::Forward ? U"i-search" : U"reverse-i-search";
}

SearchMode startSearchMode(Direction d, const LS::InsertMode &im) {
  return SearchMode{{}, im, d};
}

SearchMode addChar(char32_t c, const SearchMode &sm) {
  SearchMode out = sm;
  out.searchTerm =
      LS::listSave(LS::insertChar(c, LS::InsertMode{Kiln::reverse(sm.searchTerm), {}}));
  return out;
}

SearchMode delLastChar(const SearchMode &sm) {
  if (sm.searchTerm.empty())
    return sm;
  SearchMode out = sm;
  out.searchTerm = Kiln::reverse(Kiln::reverse(sm.searchTerm).tail());
  return out;
}

Line saveSM(const SearchMode &sm) {
  return LS::listSave(sm.foundHistory);
}

std::optional<LS::InsertMode> findInLine(const Line &term, const Line &line) {
  std::size_t at = 0;
  Line rest = line;
  for (; !rest.empty(); rest = rest.tail(), ++at)
    if (isPrefixOf(term, rest))
      break;
  if (rest.empty())
    return std::nullopt;
  Line before; // nearest first
  for (Line l = line; at > 0; l = l.tail(), --at)
    before = cons(l.head(), std::move(before));
  return LS::InsertMode{std::move(before), std::move(rest)};
}

std::optional<std::pair<SearchMode, HistLog>> searchHistories(Direction d, const Line &term,
                                                              const Steps &steps) {
  // The walk stops at the first match: the element after it is not made.
  for (const auto &[line, log] : steps)
    if (auto found = findInLine(term, line.graphemes()))
      return std::pair{SearchMode{term, std::move(*found), d}, log};
  return std::nullopt;
}

std::pair<Line, Steps> prepSearch(const SearchMode &sm, const HistLog &h) {
  return {sm.searchTerm, prevHistories(saveSM(sm), h)};
}

std::optional<std::pair<SearchMode, HistLog>>
searchBackwards(bool mayMatchShown, const SearchMode &sm, const HistLog &h) {
  if (mayMatchShown)
    if (auto found = findInLine(sm.searchTerm, saveSM(sm)))
      return std::pair{SearchMode{sm.searchTerm, std::move(*found), sm.direction}, h};
  // The same walk as searchHistories over prepSearch's sequence, without
  // building a log for every line passed over or splitting an entry that
  // does not hold the term's text.
  const Line &term = sm.searchTerm;
  auto found = searchPast(saveSM(sm), h, LS::graphemesToString(term),
                          [&](const LogLine &l) { return findInLine(term, l.graphemes()); });
  if (!found)
    return std::nullopt;
  return std::pair{SearchMode{sm.searchTerm, std::move(found->first), sm.direction},
                   std::move(found->second)};
}

Line searchBeforeCursor(const SearchMode &sm) {
  Line out = Kiln::reverse(sm.foundHistory.before);
  out = Kiln::append(graphemes(U"': "), std::move(out));
  out = Kiln::append(sm.searchTerm, std::move(out));
  return Kiln::append(graphemes(U"(" + directionName(sm.direction) + U")`"), std::move(out));
}

// ---------------------------------------------------------------------------
// Commands

EffectOr<SearchMode> doSearch(bool mayMatchShown, const SearchMode &sm, Ctx c) {
  const auto searchHist = [&](Ctx r) -> EffectOr<SearchMode> {
    if (auto found = searchBackwards(mayMatchShown, sm, Monads::get<HistLog>(r))) {
      Monads::put(r, std::move(found->second));
      return Control::Monad::Catch::Right<SearchMode>{std::move(found->first)};
    }
    return Control::Monad::Catch::Left<Effect>{RingBell{}};
  };
  if (sm.direction == Direction::Reverse)
    return searchHist(c);
  return reverseHist(c, searchHist);
}

Command<LS::InsertMode, LS::InsertMode> searchForPrefix(Direction d) {
  return Command<LS::InsertMode, LS::InsertMode>([d](const LS::InsertMode &s) {
    return cmdM([d, s](Ctx c) -> CmdM<LS::InsertMode> {
      const Line prefix = Kiln::reverse(s.before);
      const std::size_t n = prefix.size();
      const auto prefixed = [&](const LogLine &l) -> std::optional<LS::InsertMode> {
        const Line &g = l.graphemes();
        if (!isPrefixOf(prefix, g))
          return std::nullopt;
        return LS::InsertMode{s.before, Kiln::drop(n, g)};
      };
      // findFirst with that test; a line that begins with the prefix holds
      // its text, so the other entries are passed over unsplit.
      const auto search = [&](Ctx r) -> std::optional<LS::InsertMode> {
        auto found = searchPast(LS::listSave(s), Monads::get<HistLog>(r),
                                LS::graphemesToString(prefix), prefixed);
        if (!found)
          return std::nullopt;
        Monads::put(r, std::move(found->second));
        return std::move(found->first);
      };
      if (auto found = d == Direction::Reverse ? search(c) : reverseHist(c, search))
        return setState(*found);
      return pure(s);
    });
  });
}

namespace {

namespace K = ::System::Console::Pelorin::Key;
using K::ctrlChar;
using K::metaChar;
using K::simpleKey;

using SearchCmd = Command<SearchMode, SearchMode>;

// The keys of a running search; each leaves a SearchMode.
KeyCommand<SearchMode, SearchMode> searchingKeys() {
  const auto turn = [](Direction d) {
    return simpleCommand<SearchMode>([d](const SearchMode &sm, Ctx c) {
      SearchMode next = sm;
      next.direction = d;
      return doSearch(false, next, c);
    });
  };
  return choiceCmd<SearchCmd>(
      {useChar([](char32_t ch) {
         return simpleCommand<SearchMode>(
             [ch](const SearchMode &sm, Ctx c) { return doSearch(true, addChar(ch, sm), c); });
       }),
       bindKey(ctrlChar(U'r'), turn(Direction::Reverse)),
       bindKey(ctrlChar(U's'), turn(Direction::Forward)),
       bindKey(simpleKey(K::Backspace), change<SearchMode>(delLastChar))});
}

} // namespace

KeyCommand<LS::InsertMode, LS::InsertMode> searchHistory() {
  using IM = LS::InsertMode;
  using LeaveCmd = Command<SearchMode, IM>;
  const KeyCommand<SearchMode, SearchMode> searching = searchingKeys();
  // Any other key ends the search on the found line and is offered again.
  const KeyCommand<SearchMode, IM> leave =
      withoutConsuming(LeaveCmd([](const SearchMode &sm) { return setState(sm.foundHistory); }));
  const LeaveCmd keepSearching =
      keyCommand(fixKeyMap<LeaveCmd>([searching, leave](const auto &self) {
        return choiceCmd<LeaveCmd>({andThen(searching, keyCommand(self)), leave});
      }));
  const auto start = [](Direction d) {
    return Command<IM, SearchMode>([d](const IM &s) { return setState(startSearchMode(d, s)); });
  };
  return choiceCmd<Command<IM, IM>>(
      {bindKey(metaChar(U'j'), searchForPrefix(Direction::Forward)),
       bindKey(metaChar(U'k'), searchForPrefix(Direction::Reverse)),
       andThen(
           choiceCmd<Command<IM, SearchMode>>({bindKey(ctrlChar(U'r'), start(Direction::Reverse)),
                                               bindKey(ctrlChar(U's'), start(Direction::Forward))}),
           keepSearching)});
}

std::string showHistLog(int d, const HistLog &h) {
  return Kiln::showParen(d > Kiln::appPrec,
                         "HistLog {pastHistory = " + showLogLines(pastHistory(h)) +
                             ", futureHistory = " + showLogLines(futureHistory(h)) + "}");
}

std::string showSearchMode(int d, const SearchMode &sm) {
  return Kiln::showRecord(d, "SearchMode", Kiln::field("searchTerm", sm.searchTerm),
                          Kiln::field("foundHistory", sm.foundHistory),
                          Kiln::field("direction", sm.direction));
}

} // namespace System::Console::Pelorin::Command::History
