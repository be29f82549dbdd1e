#include <System/Console/Pelorin/Command/Completion.hpp>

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
using Candidates = Pelorin::Completion::CompletionList;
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
  const Kiln::Text first = cs.front().replacement;
  std::size_t common = first.size();
  cs.forEachReplacement([&](std::size_t, Kiln::TextView r) {
    const std::size_t n = std::min(common, r.size());
    std::size_t k = 0;
    while (k < n && first[k] == r[k])
      ++k;
    common = k;
  });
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

// The candidates' displays in columns for a terminal width cells wide,
// filled down the columns; one display per line when the widest display and
// its gap fill the width.
Lines makeLines(const Candidates &cs, std::int64_t width) {
  const std::size_t n = cs.size();
  std::vector<std::int64_t> widths(n);
  std::int64_t maxW = 0;
  cs.forEachDisplay([&](std::size_t i, Kiln::TextView d) {
    widths[i] = textWidth(d);
    maxW = std::max(maxW, widths[i]);
  });
  const std::int64_t column = std::min(width, maxW + 2);
  Lines out;
  if (column >= width) {
    out.reserve(n);
    cs.forEachDisplay([&](std::size_t, Kiln::TextView d) { out.emplace_back(d); });
    return out;
  }
  // column >= 2 here, so the division is safe and gives at least one column.
  const auto columns = static_cast<std::size_t>(width / column);
  const std::size_t rows = n / columns + (n % columns != 0 ? 1 : 0);
  // splitIntoGroups: display k is in group k / rows, at row k % rows. padWords:
  // each word of a row but the last is padded to the column width; display k
  // is the last of its row when no group after its own reaches that row.
  out.resize(rows);
  cs.forEachDisplay([&](std::size_t k, Kiln::TextView d) {
    Kiln::Text &row = out[k % rows];
    row += d;
    if (k + rows < n && column > widths[k])
      row.append(static_cast<std::size_t>(column - widths[k]), U' ');
  });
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

// The candidates and the terminal width they are laid out for: the lines
// are made when they are shown, so a listing the user declines costs
// nothing.
struct Listing {
  Candidates candidates;
  std::int64_t width;
};

CmdM<Unit> pageAction(const Prefs::Prefs &prefs, const Listing &listing) {
  Lines lines = makeLines(listing.candidates, listing.width);
  if (!prefs.completionPaging)
    return printLines(std::move(lines));
  return printPage(std::make_shared<const Lines>(std::move(lines)), 0);
}

// The listing, after the question when there are more candidates than the
// prompt limit; then the edited line again.
CmdM<InsertMode> pagingCompletion(const Prefs::Prefs &prefs, const InsertMode &line,
                                  const Listing &listing) {
  const std::size_t count = listing.candidates.size();
  CmdM<Unit> shown = pure(Kiln::unit);
  if (prefs.completionPromptLimit && static_cast<std::int64_t>(std::min<std::size_t>(
                                         count, INT64_MAX)) > *prefs.completionPromptLimit) {
    // askFirst
    const Kiln::Text question =
        U"Display all " + Kiln::fromUtf8(std::to_string(count)) + U" possibilities? (y or n)";
    const KeyMap<CmdM<Unit>> answers(
        [prefs, listing](const K::Key &k) -> std::optional<KeyConsumed<CmdM<Unit>>> {
          if (k == K::simpleChar(U'y'))
            return Consumed(pageAction(prefs, listing));
          if (k == K::simpleChar(U'n'))
            return Consumed(pure(Kiln::unit));
          return std::nullopt; // the bell, and the question waits on
        });
    shown = seqRight(setState(LS::Message{question}), getKey(answers));
  } else {
    shown = pageAction(prefs, listing);
  }
  return seqRight(shown, setState(line));
}

// ---------------------------------------------------------------------------
// List and menu completion

// The listing of the candidates for the line P that the common prefix left
// unchanged: at once, or after the bell on a second press of k (any other key
// ends the command with P and acts on it).
CmdM<InsertMode> listAfterPrefix(Ctx c, const K::Key &k, const InsertMode &partial,
                                 const Candidates &cs) {
  const Prefs::Prefs &prefs = Monads::ask<Prefs::Prefs>(c);
  // Laid out for the width read now.
  const Listing listing{cs, Monads::ask<Term::Layout>(c).width};
  if (prefs.listCompletionsImmediately)
    return pagingCompletion(prefs, partial, listing);
  const KeyMap<CmdM<InsertMode>> second(
      [k, prefs, partial,
       listing](const K::Key &key) -> std::optional<KeyConsumed<CmdM<InsertMode>>> {
        if (key == k)
          return Consumed(pagingCompletion(prefs, partial, listing));
        return NotConsumed(pure(partial));
      });
  return doEffect(RingBell{}, getKey(second));
}

// The common prefix inserted (and drawn); the listing when it changed
// nothing.
CmdM<InsertMode> listCompletion(const K::Key &k, const InsertMode &before, const InsertMode &base,
                                const Candidates &cs) {
  const InsertMode partial = makePartialCompletion(base, cs);
  return seqRight(setState(partial), cmdM([k, before, partial, cs](Ctx c) {
                    if (!(partial == before))
                      return pure(partial);
                    return listAfterPrefix(c, k, partial, cs);
                  }));
}

// Shows `shown` (the base line with candidate i) and waits: k shows the
// next one (the last stays and ends the menu), any other key ends the menu
// and acts on the line shown. Each line is made when it is shown.
CmdM<InsertMode> menuLoop(K::Key k, InsertMode base, Candidates cs, std::size_t i,
                          InsertMode shown) {
  const KeyMap<CmdM<InsertMode>> keys(
      [k, base, cs, i, shown](const K::Key &key) -> std::optional<KeyConsumed<CmdM<InsertMode>>> {
        if (!(key == k))
          return NotConsumed(pure(shown));
        if (i + 1 == cs.size())
          return Consumed(setState(shown));
        const InsertMode next = useCompletion(base, cs[i + 1]);
        return Consumed(seqRight(setState(next), menuLoop(k, base, cs, i + 1, next)));
      });
  return getKey(keys);
}

CmdM<InsertMode> menuCompletion(const K::Key &k, const InsertMode &base, const Candidates &cs) {
  const InsertMode first = useCompletion(base, cs.front());
  return seqRight(setState(first), menuLoop(k, base, cs, 0, first));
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
    return listCompletion(k, line, base, candidates);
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
