#include <System/Console/Pelorin/Command/History.hpp>

#include <memory>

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
    s += Kiln::show(l.force());
  }
  return s + "]";
}

} // namespace

HistLog histLogWith(const H::History &h, std::function<Line(Kiln::TextView)> split) {
  // Each cell of pastHistory is made when first reached: it holds a thunk
  // that splits its line when the line is first needed. The thunks keep the
  // history's storage alive.
  struct Lines {
    H::Lines keep;
    H::Lines::const_iterator next;
    H::Lines::const_iterator end;
    std::shared_ptr<const std::function<Line(Kiln::TextView)>> split;

    std::optional<LogLine> operator()() {
      if (next == end)
        return std::nullopt;
      const Kiln::Text *text = &*next;
      ++next;
      return LogLine([keepAlive = keep, text, f = split] { return (*f)(*text); });
    }
  };
  const H::Lines &lines = h.histLines;
  return HistLog{
      LogLines::generate(
          Lines{lines, lines.begin(), lines.end(),
                std::make_shared<const std::function<Line(Kiln::TextView)>>(std::move(split))}),
      LogLines()};
}

HistLog histLog(const H::History &h) {
  return histLogWith(h, graphemes);
}

std::optional<std::pair<Line, HistLog>> prevHistoryM(const Line &shown, const HistLog &h) {
  if (h.pastHistory.empty())
    return std::nullopt;
  return std::pair{
      h.pastHistory.head().force(),
      HistLog{h.pastHistory.tail(), LogLines::cons(LogLine::ready(shown), h.futureHistory)}};
}

Kiln::LazyList<std::pair<Line, HistLog>> prevHistories(const Line &shown, const HistLog &h) {
  struct Steps {
    Line shown;
    HistLog log;
    std::optional<std::pair<Line, HistLog>> operator()() {
      auto step = prevHistoryM(shown, log);
      if (step) {
        shown = step->first;
        log = step->second;
      }
      return step;
    }
  };
  return Kiln::LazyList<std::pair<Line, HistLog>>::generate(Steps{shown, h});
}

std::optional<std::pair<Line, HistLog>> lastHistory(const Line &shown, const HistLog &h) {
  if (h.pastHistory.empty())
    return std::nullopt;
  LogLines past = h.pastHistory;
  LogLines future = h.futureHistory;
  LogLine current = LogLine::ready(shown);
  while (!past.empty()) {
    future = LogLines::cons(std::move(current), std::move(future));
    current = past.head();
    past = past.tail();
  }
  return std::pair{current.force(), HistLog{std::move(past), std::move(future)}};
}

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
  Line before; // nearest first
  for (Line rest = line; !rest.empty(); rest = rest.tail()) {
    if (isPrefixOf(term, rest))
      return LS::InsertMode{before, rest};
    before = cons(rest.head(), std::move(before));
  }
  return std::nullopt;
}

std::optional<std::pair<SearchMode, HistLog>>
searchHistories(Direction d, const Line &term,
                const Kiln::LazyList<std::pair<Line, HistLog>> &steps) {
  // The walk stops at the first match: the element after it is not made.
  for (const auto &[line, log] : steps)
    if (auto found = findInLine(term, line))
      return std::pair{SearchMode{term, std::move(*found), d}, log};
  return std::nullopt;
}

std::pair<Line, Kiln::LazyList<std::pair<Line, HistLog>>> prepSearch(const SearchMode &sm,
                                                                     const HistLog &h) {
  return {sm.searchTerm, prevHistories(saveSM(sm), h)};
}

std::optional<std::pair<SearchMode, HistLog>>
searchBackwards(bool mayMatchShown, const SearchMode &sm, const HistLog &h) {
  if (mayMatchShown)
    if (auto found = findInLine(sm.searchTerm, saveSM(sm)))
      return std::pair{SearchMode{sm.searchTerm, std::move(*found), sm.direction}, h};
  const auto [term, steps] = prepSearch(sm, h);
  return searchHistories(sm.direction, term, steps);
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
      const auto prefixed = [&](const Line &g) -> std::optional<LS::InsertMode> {
        if (!isPrefixOf(prefix, g))
          return std::nullopt;
        return LS::InsertMode{s.before, Kiln::drop(n, g)};
      };
      if (auto found = findFirst(prefixed, d, s, c))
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
                         "HistLog {pastHistory = " + showLogLines(h.pastHistory) +
                             ", futureHistory = " + showLogLines(h.futureHistory) + "}");
}

std::string showSearchMode(int d, const SearchMode &sm) {
  return Kiln::showRecord(d, "SearchMode", Kiln::field("searchTerm", sm.searchTerm),
                          Kiln::field("foundHistory", sm.foundHistory),
                          Kiln::field("direction", sm.direction));
}

} // namespace System::Console::Pelorin::Command::History
