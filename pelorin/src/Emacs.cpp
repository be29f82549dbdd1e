// The emacs key map and its own editing operations.
#include <System/Console/Pelorin/Emacs.hpp>

#include <System/Console/Pelorin/Command/Completion.hpp>
#include <System/Console/Pelorin/Command/History.hpp>
#include <System/Console/Pelorin/Command/KillRing.hpp>
#include <System/Console/Pelorin/Command/Undo.hpp>
#include <System/Console/Pelorin/Key.hpp>
#include <System/Console/Pelorin/Monads.hpp>

#include <Kiln/Unicode.hpp>

#include <optional>
#include <vector>

namespace System::Console::Pelorin::Emacs {

namespace {

namespace Cmd = Command;
namespace CH = Command::History;
namespace KR = Command::KillRing;
namespace K = Key;
namespace LS = LineState;

using Edit = Cmd::Command<InsertMode, InsertMode>;
using Ender = Cmd::Command<InsertMode, Line>;
using Edits = Cmd::KeyCommand<InsertMode, InsertMode>;
using Enders = Cmd::KeyCommand<InsertMode, Line>;
using Cmd::KeyConsumed;

// The printable ASCII characters.
constexpr char32_t firstAscii = U' ';
// Both bounds are inclusive, and buildEmacsCommands relies on that: its table holds one entry per
// character from firstAscii to lastAscii and is indexed by the distance from firstAscii.
constexpr char32_t lastAscii = U'~';

// Only letters and digits count, so an underscore or hyphen ends a word: the word moves see
// "foo_bar" as two words.
bool isWordChar(char32_t c) {
  return Kiln::isAlphaNum(c);
}
bool isNotWordChar(char32_t c) {
  return !Kiln::isAlphaNum(c);
}
bool isNotSpace(char32_t c) {
  return !Kiln::isSpace(c);
}

K::Key key(K::BaseKey b) {
  return K::simpleKey(b);
}

// A map that is looked up through get() at each key, so that maps can refer
// to one another (and to themselves) while each is built once.
template <class T> Cmd::KeyMap<T> later(const Cmd::KeyMap<T> &(*get)()) {
  // The getter is passed on uncalled. Calling it here would re-enter the initialisation of a
  // static map that is still being built, since emacsCommands refers to itself.
  return Cmd::deferKeyMap<T>(get);
}

Edit killWith(InsertMode (*move)(const InsertMode &)) {
  return KR::killFromHelper<InsertMode>(KR::SimpleMove{move});
}

InsertMode lowerCaseCurrentWord(const InsertMode &s) {
  return modifyWord(lowerCaseWord, s);
}
InsertMode upperCaseCurrentWord(const InsertMode &s) {
  return modifyWord(upperCaseWord, s);
}
InsertMode capitalizeCurrentWord(const InsertMode &s) {
  return modifyWord(capitalize, s);
}
InsertMode toStart(const InsertMode &s) {
  return LS::moveToStart(s);
}
InsertMode toEnd(const InsertMode &s) {
  return LS::moveToEnd(s);
}
InsertMode left(const InsertMode &s) {
  return LS::goLeft(s);
}
InsertMode right(const InsertMode &s) {
  return LS::goRight(s);
}

// The paste state: L with the top of the ring copy inserted, then meta-y
// moves round the copy.
Cmd::CmdM<InsertMode> pasteFrom(const InsertMode &l, const KR::KillRing &ring) {
  // An empty ring leaves the line as it was and sets up no wait for meta-y.
  const std::optional<GraphemeList> top = KR::peek(ring);
  if (!top)
    return Cmd::pure(l);
  // The command ignores the line it is given and starts again from the captured l, the line before
  // the paste, so each meta-y replaces the last paste instead of adding to it. With entries a and
  // b and the line "x", ctrl-y gives "xa" and meta-y then gives "xb", not "xab".
  const Edit again([l, ring](const InsertMode &) { return pasteFrom(l, KR::rotate(ring)); });
  return Cmd::bindCmd(Cmd::setState(LS::insertGraphemes(*top, l)),
                      Cmd::tryCmd(Cmd::bindKey(K::metaChar(U'y'), again)));
}

Edits buildSimpleActions() {
  // Order matters. A plain character bound anywhere in this list would not take effect from the
  // main map, because buildEmacsCommands handles those keys before it looks here. Tab gets to the
  // completion command only because it does not count as a plain character.
  return Cmd::choiceCmd<Edit>({
      Cmd::bindKey(key(K::LeftKey), Cmd::change(left)),
      Cmd::bindKey(key(K::RightKey), Cmd::change(right)),
      Cmd::bindKey(key(K::Backspace), Cmd::change(LS::deletePrev)),
      Cmd::bindKey(key(K::Delete), Cmd::change(LS::deleteNext)),
      Cmd::changeFromChar(LS::insertChar),
      Command::Completion::completionCmd(K::simpleChar(U'\t')),
      Cmd::bindKey(key(K::UpKey), Edit(CH::historyBack<InsertMode>)),
      Cmd::bindKey(key(K::DownKey), Edit(CH::historyForward<InsertMode>)),
      Cmd::bindKey(key(K::SearchReverse), CH::searchForPrefix(CH::Direction::Reverse)),
      Cmd::bindKey(key(K::SearchForward), CH::searchForPrefix(CH::Direction::Forward)),
      CH::searchHistory(),
  });
}

Edits buildControlActions() {
  const auto ctrl = K::ctrlChar;
  const auto meta = K::metaChar;
  const Edit undo(Command::Undo::commandUndo<InsertMode>);
  // The two leftward word kills differ in where they stop: with the cursor after "cp a/b.txt",
  // ctrl-w takes "a/b.txt" back to the space, while meta-Backspace takes only "txt".
  return Cmd::choiceCmd<Edit>({
      Cmd::bindKey(ctrl(U'a'), Cmd::change(toStart)),
      Cmd::bindKey(ctrl(U'e'), Cmd::change(toEnd)),
      Cmd::bindKey(ctrl(U'b'), Cmd::change(left)),
      Cmd::bindKey(ctrl(U'f'), Cmd::change(right)),
      Cmd::bindKey(ctrl(U'l'), Edit(Cmd::clearScreenCmd<InsertMode>)),
      Cmd::bindKey(meta(U'f'), Cmd::change(wordRight)),
      Cmd::bindKey(meta(U'b'), Cmd::change(wordLeft)),
      Cmd::bindKey(K::ctrlKey(key(K::LeftKey)), Cmd::change(wordLeft)),
      Cmd::bindKey(K::ctrlKey(key(K::RightKey)), Cmd::change(wordRight)),
      Cmd::bindKey(meta(U'c'), Cmd::change(capitalizeCurrentWord)),
      Cmd::bindKey(meta(U'l'), Cmd::change(lowerCaseCurrentWord)),
      Cmd::bindKey(meta(U'u'), Cmd::change(upperCaseCurrentWord)),
      Cmd::bindKey(ctrl(U'_'), undo),
      Cmd::bindKey(ctrl(U'x'), Cmd::tryCmd(Cmd::bindKey(ctrl(U'u'), undo))),
      Cmd::bindKey(ctrl(U't'), Cmd::change(LS::transposeChars)),
      Cmd::bindKey(ctrl(U'p'), Edit(CH::historyBack<InsertMode>)),
      Cmd::bindKey(ctrl(U'n'), Edit(CH::historyForward<InsertMode>)),
      Cmd::bindKey(meta(U'<'), Edit(CH::historyStart<InsertMode>)),
      Cmd::bindKey(meta(U'>'), Edit(CH::historyEnd<InsertMode>)),
      Cmd::bindKey(key(K::Home), Cmd::change(toStart)),
      Cmd::bindKey(key(K::End), Cmd::change(toEnd)),
      Cmd::bindKey(ctrl(U'w'), killWith(bigWordLeft)),
      Cmd::bindKey(K::metaKey(key(K::Backspace)), killWith(wordLeft)),
      Cmd::bindKey(meta(U'd'), killWith(wordRight)),
      Cmd::bindKey(ctrl(U'k'), killWith(toEnd)),
      Cmd::bindKey(key(K::KillLine), killWith(toStart)),
      Cmd::bindKey(ctrl(U'y'), Edit(rotatePaste)),
  });
}

Enders buildEnders() {
  // These commands yield a Line instead of another InsertMode, so they are what leads out of the
  // editing loop.
  return Cmd::choiceCmd<Ender>({
      Cmd::bindKey(K::simpleChar(U'\n'), Ender(Cmd::finish<InsertMode>)),
      Cmd::bindKey(K::ctrlChar(U'd'), Ender(deleteCharOrEOF)),
  });
}

Enders buildEmacsCommands() {
  const Edits editing = Cmd::choiceCmd<Edit>({simpleActions(), controlActions()});
  // This waits for one more key under the whole map. Following each edit with it is what makes
  // editing repeat until an ender runs.
  const Ender next = Cmd::keyCommand(later(emacsCommands));
  // A run of typed characters at once: simpleActions binds every plain
  // character key to insertChar (nothing before it binds one), and each
  // insertion waits here again, so the run is the insertions in turn, drawn
  // once, then the same wait.
  const auto typing = Cmd::plainCharRuns<Ender>([next](Kiln::Text cs) {
    return [cs = std::move(cs), next](const InsertMode &s) {
      const InsertMode typed = LS::insertTyped(cs, s);
      return Cmd::setStateThen(typed, next(typed));
    };
  });
  // andThen turns the InsertMode-to-InsertMode edits into commands that can end in a Line, which
  // lets them share one map with the enders.
  const Enders edits = Cmd::withRuns(Cmd::andThen(editing, next), typing);
  // A typed character goes straight to its insertion: simpleActions binds
  // every plain character key to insertChar and nothing before it binds one.
  // The entries of the printable ASCII characters are made once.
  const auto typeOne = [next](char32_t c) {
    return Ender([c, next](const InsertMode &s) {
      const InsertMode typed = LS::insertChar(c, s);
      return Cmd::typedThen(s, typed, next(typed));
    });
  };
  std::vector<Ender> ascii;
  // Entries go in by ascending code, so 'A' (65) sits at index 65 - 32 = 33, where the lookup
  // below expects it.
  for (char32_t c = firstAscii; c <= lastAscii; ++c)
    ascii.push_back(typeOne(c));
  // The map needs both functions: the first answers single keys, the second hands runs to edits,
  // where typing was attached. Everything is captured by value because the map outlives this call.
  const Enders typed(
      [edits, ascii = std::move(ascii),
       typeOne](const K::Key &k) -> std::optional<KeyConsumed<Ender>> {
        // A plain character outside the table, such as U+00E9, gets its command built at the time
        // of the key press.
        if (const std::optional<char32_t> c = Cmd::plainChar(k))
          return Cmd::Consumed(*c >= firstAscii && *c <= lastAscii ? ascii[*c - firstAscii]
                                                                   : typeOne(*c));
        return edits.lookupKM(k);
      },
      [edits](Kiln::TextView cs) { return edits.lookupRun(cs); });
  // Newline and ctrl-d fall through to the enders because nothing in typed binds them.
  return Cmd::choiceCmd<Ender>({typed, enders()});
}

Enders buildJustDelete() {
  const Edits deleting = Cmd::bindKey(K::ctrlChar(U'd'), Cmd::change(LS::deleteNext));
  // The ctrl-d binding must come first, as emacsCommands binds that key too. While ctrl-d is
  // repeated, it keeps running deleteNext even once the line is empty, so deleting "ab" with one
  // press too many does not end the input. Another key returns to the main map, where ctrl-d on an
  // empty line fails again.
  return Cmd::choiceCmd<Ender>(
      {Cmd::andThen(deleting, Cmd::keyCommand(later(justDelete))), later(emacsCommands)});
}

} // namespace

// Each map is built once and never destroyed: commands of any thread may
// still refer to it at exit.
const Cmd::KeyCommand<InsertMode, Line> &emacsCommands() {
  static const Enders *const m = new Enders(buildEmacsCommands());
  return *m;
}

const Cmd::KeyCommand<InsertMode, InsertMode> &simpleActions() {
  static const Edits *const m = new Edits(buildSimpleActions());
  return *m;
}

const Cmd::KeyCommand<InsertMode, InsertMode> &controlActions() {
  static const Edits *const m = new Edits(buildControlActions());
  return *m;
}

const Cmd::KeyCommand<InsertMode, Line> &enders() {
  static const Enders *const m = new Enders(buildEnders());
  return *m;
}

const Cmd::KeyCommand<InsertMode, Line> &justDelete() {
  static const Enders *const m = new Enders(buildJustDelete());
  return *m;
}

Cmd::CmdM<Line> deleteCharOrEOF(const InsertMode &s) {
  // Both sides must be empty. With the cursor at the end of a non-empty line, ctrl-d goes on to
  // deleteNext and does not end the input.
  if (s.before.empty() && s.after.empty())
    return Cmd::failCmd(s);
  return Cmd::bindCmd(Cmd::setState(LS::deleteNext(s)), Cmd::keyCommand(justDelete()));
}

Cmd::CmdM<InsertMode> rotatePaste(const InsertMode &s) {
  // The ring is read when the command runs, not when the key map is built, so a paste sees the
  // kills made up to then.
  return Cmd::cmdM([s](Monads::Ctx c) { return pasteFrom(s, Monads::get<KR::KillRing>(c)); });
}

InsertMode wordRight(const InsertMode &s) {
  // The test is for the start of a non-word run, which is the end of a word: from the start of
  // "foo bar" the cursor stops just after "foo".
  return LS::goRightUntil([](const InsertMode &t) { return LS::atStart(isNotWordChar, t); }, s);
}

InsertMode wordLeft(const InsertMode &s) {
  // Unlike wordRight, this looks for the start of a word, so from the end of "foo bar" it stops
  // before the 'b'.
  return LS::goLeftUntil([](const InsertMode &t) { return LS::atStart(isWordChar, t); }, s);
}

InsertMode bigWordLeft(const InsertMode &s) {
  // Only white space separates words here, so punctuation is crossed along with the letters.
  return LS::goLeftUntil([](const InsertMode &t) { return LS::atStart(isNotSpace, t); }, s);
}

// Changes the word at or after the cursor and leaves the cursor behind it. From inside a word only
// the remainder changes: upper-casing "hello" from after "he" gives "heLLO".
InsertMode modifyWord(const WordChange &f, const InsertMode &s) {
  const InsertMode skipped = LS::skipRight(isNotWordChar, s);
  std::vector<LS::Grapheme> word;
  GraphemeList rest = skipped.after;
  // Only the base character is tested, so a letter with combining marks stays in the word as one
  // grapheme.
  while (!rest.empty() && isWordChar(rest.head().gBaseChar)) {
    word.push_back(rest.head());
    rest = rest.tail();
  }
  // When no word follows the cursor, f receives an empty list and must accept it.
  const GraphemeList changed = f(LS::listFromVector(word));
  // The text before the cursor is kept nearest character first, so the changed word has to be
  // reversed onto it. The characters skipped on the way are already in skipped.before.
  return InsertMode{LS::reverseOnto(changed, skipped.before), rest};
}

GraphemeList capitalize(const GraphemeList &word) {
  // An empty word has no head to change; modifyWord passes one when only non-word characters
  // remain.
  if (word.empty())
    return word;
  // The tail is kept as typed, so "hELLO" becomes "HELLO", not "Hello".
  return cons(LS::modifyBaseChar(Kiln::toUpper, word.head()), word.tail());
}

GraphemeList lowerCaseWord(const GraphemeList &word) {
  // The mapping works on one base character at a time, so the number of graphemes stays the same.
  return LS::mapBaseChars(Kiln::toLower, word);
}

GraphemeList upperCaseWord(const GraphemeList &word) {
  return LS::mapBaseChars(Kiln::toUpper, word);
}

} // namespace System::Console::Pelorin::Emacs
