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

// The characters that make stringToGraphemes drop text from the middle of
// a line. Without them the graphemes of a text, written out again, are the
// text less its leading combining marks, so a run of graphemes can only
// match where its text occurs in the entry's text.
bool splitsContiguously(Kiln::TextView t) {
  return t.find_first_of(U"\x01\x02") == Kiln::TextView::npos;
}

// The entry's text less its leading combining marks, if the line is an
// entry whose graphemes are contiguous in it.
std::optional<Kiln::TextView> contiguousText(const LogLine &l) {
  const Kiln::Text *t = l.entryText();
  if (!t || !splitsContiguously(*t))
    return std::nullopt;
  Kiln::TextView v(*t);
  while (!v.empty() && LS::isCombiningChar(v.front()))
    v.remove_prefix(1);
  return v;
}

// findInLine of term on a line of the log; an entry whose text does not
// hold the term's text is not split.
auto termTest(const Line &term) {
  return [term,
          needle = LS::graphemesToString(term)](const LogLine &l) -> std::optional<LS::InsertMode> {
    if (const auto text = contiguousText(l))
      if (text->find(needle) == Kiln::TextView::npos)
        return std::nullopt;
    return findInLine(term, l.graphemes());
  };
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

LogLine LogLine::ready(Line line) {
  return LogLine(Kiln::Lazy<Line>::ready(std::move(line)));
}

LogLine::LogLine(std::shared_ptr<const void> source, const Kiln::Text *text,
                 std::shared_ptr<const Splitter> split)
    : line_([text, split = std::move(split)] { return (*split)(*text); }), text_(text),
      source_(std::move(source)) {}

HistLog histLogWith(const H::History &h, Splitter split) {
  // Each cell of pastHistory is made when first reached; its line is split
  // when first needed.
  struct Entries {
    std::shared_ptr<const H::Lines> source;
    H::Lines::const_iterator next;
    H::Lines::const_iterator end;
    std::shared_ptr<const Splitter> split;

    std::optional<LogLine> operator()() {
      if (next == end)
        return std::nullopt;
      const Kiln::Text *text = &*next;
      ++next;
      return LogLine(source, text, split);
    }
  };
  auto source = std::make_shared<const H::Lines>(h.histLines);
  return HistLog{LogLines::generate(Entries{source, source->begin(), source->end(),
                                            std::make_shared<const Splitter>(std::move(split))}),
                 LogLines()};
}

HistLog histLog(const H::History &h) {
  return histLogWith(h, graphemes);
}

std::optional<std::pair<Line, HistLog>> prevHistoryM(const Line &shown, const HistLog &h) {
  if (h.pastHistory.empty())
    return std::nullopt;
  return std::pair{
      h.pastHistory.head().graphemes(),
      HistLog{h.pastHistory.tail(), LogLines::cons(LogLine::ready(shown), h.futureHistory)}};
}

Steps prevHistories(const Line &shown, const HistLog &h) {
  // The shown line of each step is pushed as it was given or found: a line
  // passed over by a search is pushed unsplit.
  struct Walk {
    LogLine shown;
    HistLog log;
    std::optional<std::pair<LogLine, HistLog>> operator()() {
      if (log.pastHistory.empty())
        return std::nullopt;
      LogLine next = log.pastHistory.head();
      log = HistLog{log.pastHistory.tail(), LogLines::cons(shown, log.futureHistory)};
      shown = next;
      return std::pair{std::move(next), log};
    }
  };
  return Steps::generate(Walk{LogLine::ready(shown), h});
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
  return std::pair{current.graphemes(), HistLog{std::move(past), std::move(future)}};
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
  const auto test = termTest(term);
  for (const auto &[line, log] : steps)
    if (auto found = test(line))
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
  // building a log for every line passed over.
  auto found = findInPast(saveSM(sm), h, termTest(sm.searchTerm));
  if (!found)
    return std::nullopt;
  return std::pair{SearchMode{sm.searchTerm, std::move(found->first), sm.direction},
                   std::move(found->second)};
}

Line searchPrompt(const SearchMode &sm) {
  return Kiln::append(graphemes(U"(" + directionName(sm.direction) + U")`"),
                      Kiln::append(sm.searchTerm, graphemes(U"': ")));
}

Line searchBeforeCursor(const SearchMode &sm) {
  return Kiln::append(searchPrompt(sm), Kiln::reverse(sm.foundHistory.before));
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
      const Kiln::Text prefixText = LS::graphemesToString(prefix);
      const std::size_t n = prefix.size();
      const auto prefixed = [&](const LogLine &l) -> std::optional<LS::InsertMode> {
        if (const auto text = contiguousText(l))
          if (!text->starts_with(prefixText))
            return std::nullopt;
        const Line &g = l.graphemes();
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
