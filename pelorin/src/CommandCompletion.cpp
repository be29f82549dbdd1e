#include <System/Console/Pelorin/Command/Completion.hpp>

#include "Backend/Shown.hpp"

#include <System/Console/Pelorin/Backend/WCWidth.hpp>
#include <System/Console/Pelorin/Command/Undo.hpp>
#include <System/Console/Pelorin/Completion.hpp>
#include <System/Console/Pelorin/Monads.hpp>
#include <System/Console/Pelorin/Prefs.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <Kiln/Utf8.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace System::Console::Pelorin::Command::Completion {
namespace {

namespace LS = LineState;
namespace K = ::System::Console::Pelorin::Key;
using Candidate = Pelorin::Completion::Completion;
using Candidates = std::vector<Candidate>;
using LS::InsertMode;
using Lines = std::vector<Kiln::Text>;
using Unit = Kiln::Unit;

// ---------------------------------------------------------------------------
// Inserting

// The candidate's replacement (and a space after a finished one) inserted
// at the cursor of line.
InsertMode useCompletion(const InsertMode &line, const Candidate &c) {
  Kiln::Text text = c.replacement;
  if (c.isFinished)
    text += U' ';
  return LS::insertString(text, line);
}

// The common prefix of every replacement (commonPrefix folded from the
// first), inserted without a space.
InsertMode makePartialCompletion(const InsertMode &line, const Candidates &cs) {
  const Kiln::Text &first = cs.front().replacement;
  std::size_t common = first.size();
  for (std::size_t i = 1; i < cs.size() && common > 0; ++i) {
    const Kiln::Text &r = cs[i].replacement;
    const std::size_t n = std::min(common, r.size());
    std::size_t k = 0;
    while (k < n && first[k] == r[k])
      ++k;
    common = k;
  }
  return LS::insertString(Kiln::TextView(first).substr(0, common), line);
}

// ---------------------------------------------------------------------------
// The column layout

// The cells of a text: the sum of gWidth over its graphemes. Printable
// ASCII is one cell a character, without building the graphemes.
std::int64_t textWidth(Kiln::TextView t) {
  if (std::all_of(t.begin(), t.end(), [](char32_t c) { return c >= 0x20 && c < 0x7F; }))
    return static_cast<std::int64_t>(t.size());
  return Backend::WCWidth::gsWidth(LS::stringToGraphemes(t));
}

// The words of one row, each but the last padded to the column width.
Kiln::Text padWords(std::int64_t column, const std::vector<const Kiln::Text *> &words,
                    const std::vector<std::int64_t> &widths) {
  Kiln::Text row;
  for (std::size_t i = 0; i < words.size(); ++i) {
    row += *words[i];
    if (i + 1 < words.size() && column > widths[i])
      row.append(static_cast<std::size_t>(column - widths[i]), U' ');
  }
  return row;
}

// The displays in columns for a terminal width cells wide, filled down the
// columns; one display per line when the widest display and its gap fill the
// width.
Lines makeLines(const Lines &displays, std::int64_t width) {
  const std::size_t n = displays.size();
  std::vector<std::int64_t> widths(n);
  std::int64_t maxW = 0;
  for (std::size_t i = 0; i < n; ++i) {
    widths[i] = textWidth(displays[i]);
    maxW = std::max(maxW, widths[i]);
  }
  const std::int64_t column = std::min(width, maxW + 2);
  if (column >= width)
    return displays;
  // column >= 2 here, so the division is safe and gives at least one column.
  const auto columns = static_cast<std::size_t>(width / column);
  const std::size_t rows = n / columns + (n % columns != 0 ? 1 : 0);
  // splitIntoGroups: display k is in group k / rows, at row k % rows.
  Lines out(rows);
  std::vector<std::vector<const Kiln::Text *>> rowWords(rows);
  std::vector<std::vector<std::int64_t>> rowWidths(rows);
  for (std::size_t k = 0; k < n; ++k) {
    rowWords[k % rows].push_back(&displays[k]);
    rowWidths[k % rows].push_back(widths[k]);
  }
  for (std::size_t i = 0; i < rows; ++i)
    out[i] = padWords(column, rowWords[i], rowWidths[i]);
  return out;
}

// ---------------------------------------------------------------------------
// The pager

CmdM<Unit> clearMessage() {
  return effect(LineChange{[](const LS::Prefix &) { return LS::ShownLine{}; }});
}

CmdM<Unit> printLines(Lines lines) {
  return effect(PrintLines{std::move(lines)});
}

CmdM<Unit> printPage(std::shared_ptr<const Lines> lines, std::size_t from);

// The lines from index `from` on, one page or one line per key.
CmdM<Unit> pageCompletions(std::shared_ptr<const Lines> lines, std::size_t from) {
  if (from >= lines->size())
    return pure(Kiln::unit);
  const auto oneLine = [lines, from] {
    return seqRight(clearMessage(),
                    seqRight(printLines({(*lines)[from]}), pageCompletions(lines, from + 1)));
  };
  const auto page = [lines, from] { return seqRight(clearMessage(), printPage(lines, from)); };
  const KeyMap<CmdM<Unit>> answers([=](const K::Key &k) -> std::optional<KeyConsumed<CmdM<Unit>>> {
    if (k == K::simpleChar(U'\n') || k == K::simpleKey(K::DownKey))
      return Consumed(oneLine());
    if (k == K::simpleChar(U'q'))
      return Consumed(pure(Kiln::unit));
    if (k == K::simpleChar(U' '))
      return Consumed(page());
    return std::nullopt; // the bell, and the pager waits on
  });
  return seqRight(setState(LS::Message{U"----More----"}), getKey(answers));
}

// One page of lines (the terminal's height less one, read now), then the
// pager for the rest.
CmdM<Unit> printPage(std::shared_ptr<const Lines> lines, std::size_t from) {
  return cmdM([lines, from](Ctx c) {
    const std::int64_t height = Monads::ask<Term::Layout>(c).height;
    const std::size_t room = height <= 1 ? 0 : static_cast<std::size_t>(height - 1);
    const std::size_t end = from + std::min(room, lines->size() - from);
    return seqRight(printLines(Lines(lines->begin() + static_cast<std::ptrdiff_t>(from),
                                     lines->begin() + static_cast<std::ptrdiff_t>(end))),
                    pageCompletions(lines, end));
  });
}

CmdM<Unit> pageAction(const Prefs::Prefs &prefs, Lines lines) {
  if (!prefs.completionPaging)
    return printLines(std::move(lines));
  return printPage(std::make_shared<const Lines>(std::move(lines)), 0);
}

// The listing, after the question when there are more candidates than the
// prompt limit; then the edited line again.
CmdM<InsertMode> pagingCompletion(const Prefs::Prefs &prefs, const InsertMode &line, Lines lines,
                                  std::size_t count) {
  CmdM<Unit> listing = pure(Kiln::unit);
  if (prefs.completionPromptLimit && static_cast<std::int64_t>(std::min<std::size_t>(
                                         count, INT64_MAX)) > *prefs.completionPromptLimit) {
    // askFirst
    const Kiln::Text question =
        U"Display all " + Kiln::fromUtf8(std::to_string(count)) + U" possibilities? (y or n)";
    const auto shared = std::make_shared<const Lines>(std::move(lines));
    const KeyMap<CmdM<Unit>> answers(
        [prefs, shared](const K::Key &k) -> std::optional<KeyConsumed<CmdM<Unit>>> {
          if (k == K::simpleChar(U'y'))
            return Consumed(pageAction(prefs, *shared));
          if (k == K::simpleChar(U'n'))
            return Consumed(pure(Kiln::unit));
          return std::nullopt; // the bell, and the question waits on
        });
    listing = seqRight(setState(LS::Message{question}), getKey(answers));
  } else {
    listing = pageAction(prefs, std::move(lines));
  }
  return seqRight(listing, setState(line));
}

// ---------------------------------------------------------------------------
// List and menu completion

// The listing of the candidates for the line P that the common prefix left
// unchanged: at once, or after the bell on a second press of k (any other key
// ends the command with P and acts on it).
CmdM<InsertMode> listAfterPrefix(Ctx c, const K::Key &k, const InsertMode &partial,
                                 const Candidates &cs) {
  const Prefs::Prefs &prefs = Monads::ask<Prefs::Prefs>(c);
  // A candidate's control characters are listed as visible text (a file
  // name may hold any of them).
  Lines displays;
  displays.reserve(cs.size());
  for (const Candidate &cand : cs)
    displays.push_back(Backend::Shown::shownText(cand.display));
  Lines lines = makeLines(displays, Monads::ask<Term::Layout>(c).width);
  if (prefs.listCompletionsImmediately)
    return pagingCompletion(prefs, partial, std::move(lines), cs.size());
  const auto listed = std::make_shared<const Lines>(std::move(lines));
  const std::size_t count = cs.size();
  const KeyMap<CmdM<InsertMode>> second(
      [k, prefs, partial, listed,
       count](const K::Key &key) -> std::optional<KeyConsumed<CmdM<InsertMode>>> {
        if (key == k)
          return Consumed(pagingCompletion(prefs, partial, *listed, count));
        return NotConsumed(pure(partial));
      });
  return doEffect(RingBell{}, getKey(second));
}

// The common prefix inserted (and drawn); the listing when it changed
// nothing.
CmdM<InsertMode> listCompletion(const K::Key &k, const InsertMode &before, const InsertMode &base,
                                std::shared_ptr<const Candidates> cs) {
  const InsertMode partial = makePartialCompletion(base, *cs);
  return seqRight(setState(partial), cmdM([k, before, partial, cs](Ctx c) {
                    if (!(partial == before))
                      return pure(partial);
                    return listAfterPrefix(c, k, partial, *cs);
                  }));
}

// Shows lines[i] and waits: k shows the next one (the last stays and ends
// the menu), any other key ends the menu and acts on the line shown.
CmdM<InsertMode> menuLoop(K::Key k, std::shared_ptr<const std::vector<InsertMode>> lines,
                          std::size_t i) {
  const KeyMap<CmdM<InsertMode>> keys(
      [k, lines, i](const K::Key &key) -> std::optional<KeyConsumed<CmdM<InsertMode>>> {
        if (!(key == k))
          return NotConsumed(pure((*lines)[i]));
        if (i + 1 == lines->size())
          return Consumed(setState((*lines)[i]));
        return Consumed(seqRight(setState((*lines)[i + 1]), menuLoop(k, lines, i + 1)));
      });
  return getKey(keys);
}

CmdM<InsertMode> menuCompletion(const K::Key &k, const InsertMode &base, const Candidates &cs) {
  auto lines = std::make_shared<std::vector<InsertMode>>();
  lines->reserve(cs.size());
  for (const Candidate &c : cs)
    lines->push_back(useCompletion(base, c));
  const InsertMode first = lines->front();
  return seqRight(setState(first), menuLoop(k, std::move(lines), 0));
}

// ---------------------------------------------------------------------------
// The command

// The text left of the cursor (reversed, nearest character first) and right
// of it.
std::pair<Kiln::Text, Kiln::Text> completionInput(const InsertMode &line) {
  Kiln::Text left = LS::graphemesToString(Kiln::reverse(line.before));
  std::reverse(left.begin(), left.end());
  return {std::move(left), LS::graphemesToString(line.after)};
}

CmdM<InsertMode> completeAt(const K::Key &k, const InsertMode &line) {
  return cmdM([k, line](Ctx c) -> CmdM<InsertMode> {
    // askIMCompletions
    const auto [left, right] = completionInput(line);
    auto [rest, candidates] = Term::runCompletion(c, left, right);
    std::reverse(rest.begin(), rest.end());
    const InsertMode base{Kiln::reverse(LS::stringToGraphemes(rest)), line.after};
    if (candidates.empty())
      return doEffect(RingBell{}, pure(line));
    if (candidates.size() == 1)
      return setState(useCompletion(base, candidates.front()));
    // presentCompletions
    if (Monads::ask<Prefs::Prefs>(c).completionType == Prefs::CompletionType::MenuCompletion)
      return menuCompletion(k, base, candidates);
    return listCompletion(k, line, base, std::make_shared<const Candidates>(std::move(candidates)));
  });
}

} // namespace

KeyCommand<InsertMode, InsertMode> completionCmd(const Key &k) {
  return bindKey(k, Command<InsertMode, InsertMode>([k](const InsertMode &line) {
                   return bindCmd(Undo::saveForUndo(line),
                                  [k](const InsertMode &saved) { return completeAt(k, saved); });
                 }));
}

} // namespace System::Console::Pelorin::Command::Completion
