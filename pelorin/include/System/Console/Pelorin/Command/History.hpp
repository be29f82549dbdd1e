// Walking and searching the history while a line is edited.
//
// A request works on its own copy of the history, the HistLog: the lines
// older than the one shown (pastHistory, nearest first) and the lines newer
// than it (futureHistory, nearest first). The shown line lives in the line
// state; a step moves one line between the stacks and the shown line, edits
// included, so a recalled line that was edited keeps its edits for the rest
// of the request. The History itself never changes.
//
// The log is a position in the history: building it and stepping cost the
// same however long the history is, a history line is split into graphemes
// only when it is shown or searched, at most once per request (every log of
// a request shares the splits), and a search passes over the entries that
// cannot hold its text without splitting or decoding them.
//
// Navigation (commands over any line state with Save, in any context that
// holds a HistLog state):
//   historyBack, historyForward   the next older / newer line, cursor at end
//   historyStart, historyEnd      the oldest line / the line being edited
// Searches (over InsertMode):
//   searchForPrefix d     the nearest line in direction d that begins with
//                         the text before the cursor; the cursor stays
//   searchHistory         meta-k / meta-j: searchForPrefix Reverse / Forward;
//                         ctrl-R / ctrl-S: an incremental search, shown as
//                         "(reverse-i-search)`term': " before the found line
//
// Nothing here rings the bell except an incremental search step that finds
// nothing; no operation raises an error.
//
// The history of an input-context run:
//   runHistoryFromFile(path, limit, f)   f(cell), cell holding the history
//                         file's lines cut to the limit (which stays the
//                         history's limit); the file is written back from the
//                         cell however f ends. Without a path the history
//                         starts empty, without a limit, and no file is read
//                         or written. A file that exists but could not be
//                         read is not written back over.
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/History.hpp>
#include <System/Console/Pelorin/LineState.hpp>
#include <System/Console/Pelorin/Monads.hpp>

#include <Control/Monad/Catch/IO.hpp>

#include <Kiln/IORef.hpp>
#include <Kiln/Lazy.hpp>
#include <Kiln/Show.hpp>
#include <Kiln/Text.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace System::Console::Pelorin::Command::History {

// A line of the log, as graphemes.
using Line = LineState::GraphemeList;
using Splitter = std::function<Line(Kiln::TextView)>;

namespace detail {
class LogSource;
struct LogAccess;
} // namespace detail

// A line of the log: a line a step took out of view (as it was then), or a
// history entry, split into graphemes when first needed, at most once for
// all the logs of a request.
class PELORIN_EXPORT LogLine {
public:
  // A line already split.
  static LogLine ready(Line line);
  // Entry i of the source's history (0 the newest).
  LogLine(std::shared_ptr<const detail::LogSource> source, std::size_t entry);

  const Line &graphemes() const;

private:
  LogLine() = default;
  Line line_;
  std::shared_ptr<const detail::LogSource> source_; // null: line_ is the line
  std::size_t entry_ = 0;
};

// A stack of the log, nearest first, produced as it is reached.
using LogLines = Kiln::LazyList<LogLine>;

// The log: the history's entries in order, newest to oldest, after the line
// that was being edited when the request began (position 0; the entries
// are positions 1 to n), and the position of the shown line. pastHistory
// is the positions past the shown one, futureHistory those before it, each
// nearest first; swapping the stacks turns the direction round. A line that
// was shown and then left differently from its entry is kept with its
// position, so edits to recalled lines last for the request; every other
// line is its entry. A step changes the position: it costs the same however
// many lines it passes.
class PELORIN_EXPORT HistLog {
public:
  // No lines.
  HistLog() = default;

  // The two stacks.
  friend PELORIN_EXPORT LogLines pastHistory(const HistLog &h);
  friend PELORIN_EXPORT LogLines futureHistory(const HistLog &h);
  // The number of lines in pastHistory, and line k of it (0 the nearest).
  friend PELORIN_EXPORT std::size_t pastSize(const HistLog &h);
  friend PELORIN_EXPORT LogLine pastLine(const HistLog &h, std::size_t k);
  // The log once line k of pastHistory is shown: the shown line pushed onto
  // futureHistory, then the k lines passed over.
  friend PELORIN_EXPORT HistLog showPast(const Line &shown, const HistLog &h, std::size_t k);
  // The log with its two stacks exchanged.
  friend HistLog swapped(const HistLog &h);

private:
  friend PELORIN_EXPORT HistLog histLogWith(const Pelorin::History::History &h, Splitter split);
  friend struct detail::LogAccess;

  // The position k steps into pastHistory (k = 0: the nearest).
  std::size_t pastPosition(std::size_t k) const noexcept {
    return reversed_ ? shown_ - 1 - k : shown_ + 1 + k;
  }
  // The line at position p (not the shown one).
  LogLine lineAt(std::size_t p) const;

  std::shared_ptr<const detail::LogSource> source_; // null: no entries
  std::size_t shown_ = 0;
  bool reversed_ = false;
  // The lines left differently from their entries, and the line that was
  // being edited once it was left, by position.
  std::shared_ptr<const std::map<std::size_t, Line>> kept_;
};

PELORIN_EXPORT LogLines pastHistory(const HistLog &h);
PELORIN_EXPORT LogLines futureHistory(const HistLog &h);
PELORIN_EXPORT std::size_t pastSize(const HistLog &h);
PELORIN_EXPORT LogLine pastLine(const HistLog &h, std::size_t k);
PELORIN_EXPORT HistLog showPast(const Line &shown, const HistLog &h, std::size_t k);
inline HistLog swapped(const HistLog &h) {
  HistLog out = h;
  out.reversed_ = !h.reversed_;
  return out;
}

// The stepping sequence: a line (split when used) and the log once it is
// shown.
using Steps = Kiln::LazyList<std::pair<LogLine, HistLog>>;

// The log at the start of a request: every line of h (newest first) ahead
// in pastHistory, nothing in futureHistory.
PELORIN_EXPORT HistLog histLog(const Pelorin::History::History &h);
// The same, each line split by split instead of stringToGraphemes (tests
// count the splits with it).
PELORIN_EXPORT HistLog histLogWith(const Pelorin::History::History &h, Splitter split);

// The next older line, and the log once it is shown (the shown line pushed
// onto futureHistory); absent when pastHistory is empty.
PELORIN_EXPORT std::optional<std::pair<Line, HistLog>> prevHistoryM(const Line &shown,
                                                                    const HistLog &h);
// Element k: the k-th older line and the log once it is shown (futureHistory
// holds the shown line, then the k-1 lines passed over, nearest on top). One
// element per entry of pastHistory, each made when first demanded; its line
// is split when its graphemes are first asked for.
PELORIN_EXPORT Steps prevHistories(const Line &shown, const HistLog &h);
// The first older line for which test gives a value, with that value and
// the log once the line is shown: the element of prevHistories where test
// first passes, found without building the logs of the lines passed over.
// test gets each LogLine (nearest first) and gives an optional value.
template <class Test>
auto findInPast(const Line &shown, const HistLog &h, const Test &test) -> std::optional<
    std::pair<typename std::invoke_result_t<const Test &, const LogLine &>::value_type, HistLog>> {
  const std::size_t n = pastSize(h);
  for (std::size_t k = 0; k < n; ++k)
    if (auto found = test(pastLine(h, k)))
      return std::pair{std::move(*found), showPast(shown, h, k)};
  return std::nullopt;
}

// The oldest line and the log after stepping all the way back to it, or
// absent when pastHistory is empty. The lines passed over are not split.
PELORIN_EXPORT std::optional<std::pair<Line, HistLog>> lastHistory(const Line &shown,
                                                                   const HistLog &h);

// The next older line as a state of s's kind (cursor at its end), or s's line
// rebuilt the same way with the log unchanged.
template <LineState::HasSave S> std::pair<S, HistLog> prevHistory(const S &s, const HistLog &h) {
  const Line line = LineState::listSave(s);
  if (auto step = prevHistoryM(line, h))
    return {LineState::listRestore<S>(step->first), std::move(step->second)};
  return {LineState::listRestore<S>(line), h};
}

// The oldest line as a state of s's kind, or s's line rebuilt.
template <LineState::HasSave S> std::pair<S, HistLog> firstHistory(const S &s, const HistLog &h) {
  const Line line = LineState::listSave(s);
  if (auto last = lastHistory(line, h))
    return {LineState::listRestore<S>(last->first), std::move(last->second)};
  return {LineState::listRestore<S>(line), h};
}

// ---------------------------------------------------------------------------
// Searching

enum class Direction { Forward, Reverse };

// "i-search" or "reverse-i-search".
PELORIN_EXPORT Kiln::Text directionName(Direction d);

struct SearchMode {
  Line searchTerm;                    // in reading order
  LineState::InsertMode foundHistory; // cursor before the match
  Direction direction;
};

PELORIN_EXPORT SearchMode startSearchMode(Direction d, const LineState::InsertMode &im);
// c added at the end of the term (a combining mark joins the last grapheme,
// and is dropped when the term is empty).
PELORIN_EXPORT SearchMode addChar(char32_t c, const SearchMode &sm);
// The term without its last grapheme.
PELORIN_EXPORT SearchMode delLastChar(const SearchMode &sm);
// The whole found line, in reading order.
PELORIN_EXPORT Line saveSM(const SearchMode &sm);

// The line with the cursor before the leftmost occurrence of term; never at
// the end of the line, and never in an empty line.
PELORIN_EXPORT std::optional<LineState::InsertMode> findInLine(const Line &term, const Line &line);
// The first element whose line holds term, as a SearchMode and its log. A
// history entry whose text cannot hold the term is not split.
PELORIN_EXPORT std::optional<std::pair<SearchMode, HistLog>>
searchHistories(Direction d, const Line &term, const Steps &steps);
// The term, and the stepping sequence from the found line.
PELORIN_EXPORT std::pair<Line, Steps> prepSearch(const SearchMode &sm, const HistLog &h);
// The next match towards older lines; with mayMatchShown, the found line
// itself is tried first (and the log stays).
PELORIN_EXPORT std::optional<std::pair<SearchMode, HistLog>>
searchBackwards(bool mayMatchShown, const SearchMode &sm, const HistLog &h);

// The search prompt and the found line before its cursor: "(", the
// direction's name, ")`", the term, "': ", then the found line up to the
// cursor. The request's prompt is not shown.
PELORIN_EXPORT Line searchBeforeCursor(const SearchMode &sm);

PELORIN_EXPORT std::string showHistLog(int d, const HistLog &h);
PELORIN_EXPORT std::string showSearchMode(int d, const SearchMode &sm);

// ---------------------------------------------------------------------------
// Commands over the HistLog state of a context

// Runs step on s and the stored log, stores the new log, and gives the new
// state (never an effect).
template <class S, class Step> EffectOr<S> histUpdate(const Step &step, const S &s, Ctx c) {
  return Control::Monad::Catch::Right<S>{
      Monads::update<HistLog>(c, [&](const HistLog &h) { return step(s, h); })};
}

// Runs action(c) with the two stacks of the stored log exchanged, and
// exchanges them back in whatever log is stored afterwards.
template <class F> auto reverseHist(Ctx c, F &&action) -> std::invoke_result_t<F &, Ctx> {
  Monads::modify<HistLog>(c, swapped);
  if constexpr (std::is_void_v<std::invoke_result_t<F &, Ctx>>) {
    action(c);
    Monads::modify<HistLog>(c, swapped);
  } else {
    auto r = action(c);
    Monads::modify<HistLog>(c, swapped);
    return r;
  }
}

// The four navigation commands; each draws the line it shows (also when it
// is unchanged) and never rings the bell.
template <LineState::HasSave S> CmdM<S> historyBack(const S &s) {
  return simpleCommand([](const S &t, Ctx c) { return histUpdate(prevHistory<S>, t, c); }, s);
}
template <LineState::HasSave S> CmdM<S> historyForward(const S &s) {
  return simpleCommand(
      [](const S &t, Ctx c) {
        return reverseHist(c, [&](Ctx r) { return histUpdate(prevHistory<S>, t, r); });
      },
      s);
}
template <LineState::HasSave S> CmdM<S> historyStart(const S &s) {
  return simpleCommand([](const S &t, Ctx c) { return histUpdate(firstHistory<S>, t, c); }, s);
}
template <LineState::HasSave S> CmdM<S> historyEnd(const S &s) {
  return simpleCommand(
      [](const S &t, Ctx c) {
        return reverseHist(c, [&](Ctx r) { return histUpdate(firstHistory<S>, t, r); });
      },
      s);
}

// One incremental search step: the next match in sm's direction (stored
// log moved to it), or RingBell with the log left alone. mayMatchShown as
// for searchBackwards.
PELORIN_EXPORT EffectOr<SearchMode> doSearch(bool mayMatchShown, const SearchMode &sm, Ctx c);

namespace detail {
template <class Test>
using TestResult = std::conditional_t<std::is_invocable_v<const Test &, const LogLine &>,
                                      std::invoke_result<const Test &, const LogLine &>,
                                      std::invoke_result<const Test &, const Line &>>;
} // namespace detail

// Moves to the nearest line in direction d for which test gives a state, and
// gives that state; the shown line is never tested. Absent (log unchanged)
// when no line passes. test takes a Line, or a LogLine (so that it can look
// at an entry's text before splitting it).
template <LineState::HasSave S, class Test>
auto findFirst(const Test &test, Direction d, const S &s, Ctx c) ->
    typename detail::TestResult<Test>::type {
  if (d == Direction::Forward)
    return reverseHist(c, [&](Ctx r) { return findFirst(test, Direction::Reverse, s, r); });
  auto found = findInPast(LineState::listSave(s), Monads::get<HistLog>(c), [&](const LogLine &l) {
    if constexpr (std::is_invocable_v<const Test &, const LogLine &>)
      return test(l);
    else
      return test(l.graphemes());
  });
  if (!found)
    return std::nullopt;
  Monads::put(c, std::move(found->second));
  return std::move(found->first);
}

// The prefix search: the nearest line in direction d that begins with the
// text before the cursor, shown with the cursor after that prefix; nothing
// at all (no redraw, no bell) when there is none.
PELORIN_EXPORT Command<LineState::InsertMode, LineState::InsertMode> searchForPrefix(Direction d);

// meta-j, meta-k: searchForPrefix Forward, Reverse; ctrl-R, ctrl-S: the
// incremental search. A key that ends the incremental search is not
// consumed: it acts on the found line next.
PELORIN_EXPORT KeyCommand<LineState::InsertMode, LineState::InsertMode> searchHistory();

// ---------------------------------------------------------------------------
// The history of a run

// Runs f(cell) with a cell holding the run's history, and writes the cell's
// content to the file at path when f ends, normally or by an exception (a
// failed write is ignored, and f's outcome goes on). The file is not written
// when it exists but could not be read, so a passing read failure never
// empties a user's history.
template <class F>
auto runHistoryFromFile(const std::optional<Kiln::Text> &path, std::optional<std::int64_t> limit,
                        F &&f) {
  using Cell = Kiln::IORef<Pelorin::History::History>;
  if (!path) {
    const Cell cell = Kiln::newIORef(Pelorin::History::emptyHistory);
    return f(cell);
  }
  const Pelorin::History::HistoryFile read = Pelorin::History::readHistoryFile(*path);
  const Cell cell = Kiln::newIORef(Pelorin::History::stifleHistory(limit, read.history));
  if (read.status == Pelorin::History::HistoryFileStatus::Unreadable)
    return f(cell);
  auto body = [&] {
    return Control::Monad::Catch::IO::finally(
        [&] { return f(cell); },
        [&] { Pelorin::History::writeHistory(*path, Kiln::readIORef(cell)); });
  };
  if constexpr (std::is_void_v<std::invoke_result_t<F &, const Cell &>>)
    body();
  else
    return body();
}

} // namespace System::Console::Pelorin::Command::History

namespace System::Console::Pelorin::LineState {

// A running search shows its own prompt in place of the request's.
template <> struct LineState<Command::History::SearchMode> {
  static GraphemeList beforeCursor(const Prefix &, const Command::History::SearchMode &sm) {
    return Command::History::searchBeforeCursor(sm);
  }
  static GraphemeList afterCursor(const Command::History::SearchMode &sm) {
    return sm.foundHistory.after;
  }
};
template <> struct Result<Command::History::SearchMode> {
  static Kiln::Text toResult(const Command::History::SearchMode &sm) {
    return ::System::Console::Pelorin::LineState::toResult(sm.foundHistory);
  }
};

} // namespace System::Console::Pelorin::LineState

template <> struct Kiln::Show<System::Console::Pelorin::Command::History::Direction> {
  static std::string showsPrec(int, System::Console::Pelorin::Command::History::Direction d) {
    return d == System::Console::Pelorin::Command::History::Direction::Forward ? "Forward"
                                                                               : "Reverse";
  }
};
template <> struct Kiln::Show<System::Console::Pelorin::Command::History::HistLog> {
  static std::string showsPrec(int d,
                               const System::Console::Pelorin::Command::History::HistLog &h) {
    return System::Console::Pelorin::Command::History::showHistLog(d, h);
  }
};
template <> struct Kiln::Show<System::Console::Pelorin::Command::History::SearchMode> {
  static std::string showsPrec(int d,
                               const System::Console::Pelorin::Command::History::SearchMode &sm) {
    return System::Console::Pelorin::Command::History::showSearchMode(d, sm);
  }
};
