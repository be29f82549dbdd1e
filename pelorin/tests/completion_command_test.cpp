// The completion command run through the test interpreter: inserting,
// common prefixes, listing in columns, the question, the pager and the menu.
#include <System/Console/Pelorin/Command/Completion.hpp>

#include <System/Console/Pelorin/Command/Undo.hpp>
#include <System/Console/Pelorin/Completion.hpp>
#include <System/Console/Pelorin/Prefs.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include "CommandInterpreter.hpp"
#include "LineHelpers.hpp"

#include <Kiln/Show.hpp>
#include <Kiln/Utf8.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace CompletionCommandTest {

namespace {

namespace Cmd = System::Console::Pelorin::Command;
namespace CC = System::Console::Pelorin::Command::Completion;
namespace C = System::Console::Pelorin::Completion;
namespace K = System::Console::Pelorin::Key;
namespace LS = System::Console::Pelorin::LineState;
namespace M = System::Console::Pelorin::Monads;
namespace P = System::Console::Pelorin::Prefs;
namespace T = System::Console::Pelorin::Term;
namespace U = System::Console::Pelorin::Command::Undo;
using IM = LS::InsertMode;
using LineHelpers::describe;
using LineHelpers::im;
using PelorinTest::End;

const K::Key tab = K::simpleChar(U'\t');
const K::Key enter = K::simpleChar(U'\n');
const K::Key space = K::simpleChar(U' ');
const K::Key down = K::simpleKey(K::DownKey);
K::Key ch(char32_t c) {
  return K::simpleChar(c);
}

// Completes the word before the cursor (cut at spaces) with fixed candidates,
// whatever the word.
C::CompletionFunction offering(std::vector<C::Completion> cs) {
  // The candidates are captured by value because the returned function is called after offering
  // has returned.
  return C::completeWord(std::nullopt, U" ", [cs](Kiln::TextView) { return cs; });
}
std::vector<C::Completion> finished(std::initializer_list<std::u32string> names) {
  std::vector<C::Completion> out;
  for (const auto &n : names)
    out.push_back(C::simpleCompletion(n));
  return out;
}

// The defaults describe an 80 by 24 terminal with no candidates, so a test changes just the fields
// it is about before it hands the context to runIn.
struct Context {
  P::Prefs prefs = P::defaultPrefs;
  T::Layout layout{80, 24};
  C::CompletionFunction complete = C::noCompletion;
};

struct Outcome {
  PelorinTest::Run<IM> run;
  U::Undo undo;
};

// Runs cmd on line in a command context made of setup, feeding keys.
Outcome runIn(const Context &s, const Cmd::Command<IM, IM> &cmd, const IM &line,
              std::vector<K::Key> keys) {
  // Each layer extends the context it is given and passes it inwards, so the command sees
  // preferences, layout, completion function and undo state together in c.
  return M::runReaderT_(s.prefs, M::Ctx{}, [&](M::Ctx c1) {
    return M::runReaderT_(s.layout, c1, [&](M::Ctx c2) {
      return M::runReaderT_(T::RunCompletion{s.complete}, c2, [&](M::Ctx c3) {
        return U::runUndoT(c3, [&](M::Ctx c) {
          auto r =
              PelorinTest::runCommand(cmd, line, std::move(keys), c, LS::stringToGraphemes(U"> "));
          // The undo state is read after the command has run and while runUndoT is still active,
          // so it includes any snapshot the command saved.
          return Outcome{std::move(r), M::get<U::Undo>(c)};
        });
      });
    });
  });
}

// The completion command alone, bound to Tab.
Outcome tabOnce(const Context &s, const IM &line, std::vector<K::Key> keys = {tab}) {
  // The default key list is a single Tab, the press that starts the command. Further keys go to
  // the question, the pager or the menu, and what the command does not take shows up in
  // run.unused.
  return runIn(s, Cmd::keyCommand(CC::completionCmd(tab)), line, std::move(keys));
}

// An editing loop: Tab completes, printable characters are inserted; it
// never finishes, so the run ends waiting for a key.
Outcome editing(const Context &s, const IM &line, std::vector<K::Key> keys) {
  const Cmd::KeyCommand<IM, IM> keysMap = Cmd::choiceCmd<Cmd::Command<IM, IM>>(
      {CC::completionCmd(tab),
       Cmd::changeFromChar<IM>([](char32_t c, const IM &l) { return LS::insertChar(c, l); })});
  // fixKeyMap hands the finished key map back as self, so andThen can wait for the next key with
  // the line the previous key produced. A key that ends a completion is therefore looked up again
  // here, which is how a letter typed after Tab still gets inserted.
  const auto loop = Cmd::fixKeyMap<Cmd::Command<IM, IM>>(
      [keysMap](const auto &self) { return Cmd::andThen(keysMap, Cmd::keyCommand(self)); });
  return runIn(s, Cmd::keyCommand(loop), line, std::move(keys));
}

// The expected text goes through Kiln::show, so quotes and non-ASCII characters are written as
// show writes them. An empty argument stands for a PrintLines effect without lines.
std::string printed(std::vector<std::string> lines) {
  std::vector<Kiln::Text> ts;
  for (const auto &l : lines)
    ts.push_back(Kiln::fromUtf8(l));
  return "PrintLines " + Kiln::show(ts);
}

TEST(CompletionCommand, OneCandidate) {
  Context s;
  s.complete = offering(finished({U"foo"}));
  // The word before the cursor is "fo", so "ls " stays and "foo" replaces the word. A finished
  // candidate also gets a space, even though the text after the cursor already begins with one.
  const Outcome fin = tabOnce(s, im(U"ls fo", U" x"));
  EXPECT_EQ(fin.run.effects, (std::vector<std::string>{"LineChange > ls foo | x"}));
  EXPECT_EQ(describe(*fin.run.result), "ls foo | x");
  // An unfinished candidate gets no space, so the path can be typed further. The replacement
  // "src/" goes into the line, not the display text "src".
  s.complete = offering({C::Completion{U"src/", U"src", false}});
  const Outcome dir = tabOnce(s, im(U"cd s"));
  EXPECT_EQ(describe(*dir.run.result), "cd src/|");
}

TEST(CompletionCommand, NoCandidateRingsTheBellAndStillSavesForUndo) {
  Context s;
  // The context keeps its default completion function, which offers nothing. The line must come
  // back unchanged with the cursor still between "ab" and "c".
  const Outcome r = tabOnce(s, im(U"ab", U"c"));
  EXPECT_EQ(r.run.effects, (std::vector<std::string>{"RingBell"}));
  EXPECT_EQ(describe(*r.run.result), "ab|c");
  ASSERT_FALSE(r.undo.pastUndo.empty());
  EXPECT_EQ(describe(r.undo.pastUndo.head()), "ab|c");
  EXPECT_EQ(r.undo.pastUndo.size(), 2u); // above the initial empty line
}

TEST(CompletionCommand, CommonPrefixFirstThenTheListing) {
  Context s;
  s.complete = offering(finished({U"foobar", U"foobaz"}));
  // Both names share "fooba", which is longer than the typed "fo", so this press just extends the
  // word and lists nothing.
  const Outcome first = tabOnce(s, im(U"fo"));
  EXPECT_EQ(first.run.effects, (std::vector<std::string>{"LineChange > fooba|"}));
  EXPECT_EQ(describe(*first.run.result), "fooba|");
  // The word now equals the common prefix and cannot grow, so the same key lists the names. The
  // line is drawn before the listing and again below it.
  const Outcome second = tabOnce(s, *first.run.result);
  EXPECT_EQ(second.run.effects,
            (std::vector<std::string>{"LineChange > fooba|", printed({"foobar  foobaz"}),
                                      "LineChange > fooba|"}));
  EXPECT_EQ(second.run.end, End::Finished);
}

TEST(CompletionCommand, SecondPressWhenListingIsNotImmediate) {
  Context s;
  s.complete = offering(finished({U"foo", U"foobar"}));
  // "foo" is already the common prefix of both names, so the listing comes at once. Its column is
  // as wide as "foobar", 6 cells, plus a gap of 2, which puts 5 spaces after "foo".
  const Outcome now = tabOnce(s, im(U"foo"));
  EXPECT_EQ(now.run.effects,
            (std::vector<std::string>{"LineChange > foo|", printed({"foo     foobar"}),
                                      "LineChange > foo|"}));
  // With this preference off, the first Tab draws the line and rings the bell, and the listing
  // waits for a second Tab.
  s.prefs.listCompletionsImmediately = false;
  const Outcome twice = tabOnce(s, im(U"foo"), {tab, tab});
  EXPECT_EQ(twice.run.effects,
            (std::vector<std::string>{"LineChange > foo|", "RingBell", printed({"foo     foobar"}),
                                      "LineChange > foo|"}));
  // Another key ends the command with the line and is then handled as usual.
  const Outcome other = editing(s, im(U"foo"), {tab, ch(U'x')});
  EXPECT_EQ(other.run.effects,
            (std::vector<std::string>{"LineChange > foo|", "RingBell", "LineChange > foox|"}));
  // Without the editing loop nothing picks up the x: the command finishes with the line as it was
  // and leaves the key unread.
  const Outcome alone = tabOnce(s, im(U"foo"), {tab, ch(U'x')});
  EXPECT_EQ(alone.run.unused, (std::vector<K::Key>{ch(U'x')}));
  EXPECT_EQ(describe(*alone.run.result), "foo|");
}

TEST(CompletionCommand, ReplacementsNotExtendingTheWordRemoveIt) {
  Context s;
  s.complete = offering(finished({U"Foo", U"foo"}));
  // "Foo" and "foo" differ in their first character, so their common prefix is empty. Putting it
  // in place of "fo" leaves "cat " before the cursor and "!" after it, and no listing follows on
  // this press.
  const Outcome r = tabOnce(s, im(U"cat fo", U"!"));
  EXPECT_EQ(r.run.effects, (std::vector<std::string>{"LineChange > cat |!"}));
  EXPECT_EQ(describe(*r.run.result), "cat |!");
}

// Names are "i" followed by the number padded with zeros to width - 1 digits, so numbered(3, 3)
// gives i01, i02 and i03. All have the same width as long as n fits in those digits, and width
// must stay below 16 or the buffer cuts the name short.
std::vector<C::Completion> numbered(int n, int width) {
  std::vector<C::Completion> out;
  for (int i = 1; i <= n; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "i%0*d", width - 1, i);
    out.push_back(C::simpleCompletion(Kiln::fromUtf8(buf)));
  }
  return out;
}

TEST(CompletionCommand, QuestionAboveThePromptLimit) {
  Context s;
  // The limit itself is still allowed: 3 candidates are listed straight away, while 4 bring up the
  // question. The typed "i0" is the common prefix in both cases, so Tab goes directly to the
  // listing.
  s.prefs.completionPromptLimit = 3;
  s.complete = offering(numbered(3, 3));
  const Outcome three = tabOnce(s, im(U"i0"));
  EXPECT_EQ(three.run.effects[1], printed({"i01  i02  i03"}));
  s.complete = offering(numbered(4, 3));
  const auto question = "LineChange Display all 4 possibilities? (y or n)|";
  const Outcome yes = tabOnce(s, im(U"i0"), {tab, ch(U'y')});
  EXPECT_EQ(yes.run.effects,
            (std::vector<std::string>{"LineChange > i0|", question, printed({"i01  i02  i03  i04"}),
                                      "LineChange > i0|"}));
  // Declining skips the listing but still redraws the line over the question, and the command
  // finishes normally.
  const Outcome no = tabOnce(s, im(U"i0"), {tab, ch(U'n')});
  EXPECT_EQ(no.run.effects,
            (std::vector<std::string>{"LineChange > i0|", question, "LineChange > i0|"}));
  EXPECT_EQ(no.run.end, End::Finished);
  // Any other key (an upper-case Y, a control key) is not an answer: the
  // command loop rings the bell and the question keeps waiting.
  for (const K::Key k : {ch(U'Y'), K::ctrlKey(ch(U'y')), ch(U'z')}) {
    // The test interpreter stops at a key that nothing is bound to and leaves it at the front of
    // unused, so the y behind it is not reached. The bell itself belongs to the real command loop.
    const Outcome other = tabOnce(s, im(U"i0"), {tab, k, ch(U'y')});
    EXPECT_EQ(other.run.end, End::UnboundKey);
    EXPECT_EQ(other.run.unused.front(), k);
  }
  // No limit: never a question.
  s.prefs.completionPromptLimit = std::nullopt;
  // Just one Tab is supplied, so finishing proves that no key was waited for. The 200 names of 4
  // cells also fit on one page of 24 lines, which keeps the pager out of the way.
  s.complete = offering(numbered(200, 4));
  const Outcome all = tabOnce(s, im(U"i"));
  EXPECT_EQ(all.run.end, End::Finished);
}

TEST(CompletionCommand, ColumnsRunDownTheRows) {
  Context s;
  s.prefs.completionPaging = false;
  // With the gap of 2 a column takes 10 cells, so at most 8 fit in 80 and 20 names need 3 rows.
  // Filling the rows downwards then uses 7 columns, the last holding just 2 names, which is why
  // the third row is shorter.
  s.complete = offering(numbered(20, 8)); // every display 8 cells wide
  const Outcome r = tabOnce(s, im(U"i00000"));
  // The size is asserted first because the listing is then read by index: the line, the listing,
  // the line again.
  ASSERT_EQ(r.run.effects.size(), 3u);
  const std::string row1 = "i0000001  i0000004  i0000007  i0000010  i0000013  i0000016  i0000019";
  const std::string row2 = "i0000002  i0000005  i0000008  i0000011  i0000014  i0000017  i0000020";
  const std::string row3 = "i0000003  i0000006  i0000009  i0000012  i0000015  i0000018";
  EXPECT_EQ(r.run.effects[1], printed({row1, row2, row3}));
}

TEST(CompletionCommand, WideDisplaysStandAlone) {
  Context s;
  s.prefs.completionPaging = false;
  const std::u32string wide(78, U'w');
  // The two names share no prefix and the typed word is empty, so the first Tab lists them instead
  // of changing the line.
  s.complete = offering(finished({wide + U"1", U"x"}));
  // 79 cells wide, 81 with the gap: one display per line, unpadded.
  const Outcome r = tabOnce(s, im(U""));
  EXPECT_EQ(r.run.effects[1], printed({Kiln::toUtf8(wide) + "1", "x"}));
  // Double-width characters count two cells.
  s.complete = offering(finished({U"\u6F22\u5B57", U"ab"}));
  // The first name is 4 cells wide and the longest, so nothing but the gap of 2 stands between it
  // and "ab".
  const Outcome cjk = tabOnce(s, im(U""));
  EXPECT_EQ(cjk.run.effects[1], printed({"\u6F22\u5B57  ab"}));
}

TEST(CompletionCommand, NarrowAndEmptyLayoutsNeitherLoopNorDivideByZero) {
  for (const T::Layout layout :
       {T::Layout{0, 0}, T::Layout{1, 1}, T::Layout{2, 1}, T::Layout{3, 2}, T::Layout{-5, -5}}) {
    Context s;
    s.layout = layout;
    s.complete = offering(finished({U"ab", U"ac", U"b"}));
    // Tiny heights bring up the pager, and Enter moves it on by one line. Four presses are enough
    // for each of these layouts, and any left over do not matter because just the way the run
    // ended is checked.
    const Outcome r = tabOnce(s, im(U""), {tab, enter, enter, enter, enter});
    EXPECT_EQ(r.run.end, End::Finished) << layout.width << "x" << layout.height;
    // Every display was printed, one per line.
    std::string all;
    for (const auto &e : r.run.effects)
      all += e + "\n";
    // The searched text includes both quotes, so a match means that the name filled a printed line
    // by itself. Two names sharing a row would not be found.
    for (const char *d : {"\"ab\"", "\"ac\"", "\"b\""})
      EXPECT_NE(all.find(d), std::string::npos) << all;
  }
}

TEST(CompletionCommand, PagerAtHeight24) {
  Context s;
  // Each name is 73 cells wide, 75 with the gap, so just one fits across 80 cells and 50 names
  // make exactly 50 lines.
  const std::u32string wide(70, U'w');
  std::vector<C::Completion> cs;
  for (int i = 0; i < 50; ++i)
    cs.push_back(C::simpleCompletion(wide + Kiln::fromUtf8(std::to_string(100 + i))));
  s.complete = offering(cs);
  // Without a limit the question cannot come before the pager and take the first key meant for it.
  s.prefs.completionPromptLimit = std::nullopt;
  const auto lines = [&](int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i)
      out.push_back(Kiln::toUtf8(wide) + std::to_string(100 + i));
    return printed(out);
  };
  const std::string more = "LineChange ----More----|";
  const std::string cleared = "LineChange |";
  // The numbers run from 100 to 149, so the common prefix ends in "1". Typing all of it makes Tab
  // list at once.
  const IM typed = im(wide + U"1");
  // A page is 23 lines, one less than the height, which leaves a row for the prompt. Space shows
  // the next 23, Enter and Down one line each, and q goes back to the typed line. The prompt is
  // cleared before more lines are printed.
  const Outcome r = tabOnce(s, typed, {tab, space, enter, down, K::simpleChar(U'q')});
  EXPECT_EQ(r.run.effects, (std::vector<std::string>{
                               "LineChange > " + Kiln::toUtf8(wide) + "1|", lines(0, 23), more,
                               cleared, lines(23, 46), more, cleared, lines(46, 47), more, cleared,
                               lines(47, 48), more, "LineChange > " + Kiln::toUtf8(wide) + "1|"}));
  EXPECT_EQ(r.run.end, End::Finished);
  // Paging to the end needs no q.
  const Outcome all = tabOnce(s, typed, {tab, space, space});
  EXPECT_EQ(all.run.end, End::Finished);
  // 50 lines are pages of 23, 23 and 4. The last effect is the redrawn line, so the one before it
  // must be the final page, with no further prompt between them.
  EXPECT_EQ(all.run.effects[all.run.effects.size() - 2], lines(46, 50));
  // Other keys are not the pager's.
  const Outcome other = tabOnce(s, typed, {tab, ch(U'x')});
  EXPECT_EQ(other.run.end, End::UnboundKey);
}

TEST(CompletionCommand, PagerAtHeightOneOnlyLinesByLine) {
  Context s;
  s.layout = T::Layout{4, 1};
  s.complete = offering(finished({U"ab", U"cd"}));
  // Height 1 leaves 0 lines for a page once the prompt has its row. The first page and each Space
  // therefore print nothing, and just Enter moves forward, by one name. After "cd" nothing
  // remains, so the command ends without another prompt.
  const Outcome r = tabOnce(s, im(U""), {tab, space, enter, space, enter});
  EXPECT_EQ(r.run.effects,
            (std::vector<std::string>{"LineChange > |", printed({}), "LineChange ----More----|",
                                      "LineChange |", printed({}), "LineChange ----More----|",
                                      "LineChange |", printed({"ab"}), "LineChange ----More----|",
                                      "LineChange |", printed({}), "LineChange ----More----|",
                                      "LineChange |", printed({"cd"}), "LineChange > |"}));
}

TEST(CompletionCommand, MenuCyclesAndStopsAtTheLast) {
  Context s;
  s.prefs.completionType = P::CompletionType::MenuCompletion;
  s.complete = offering(finished({U"one", U"two", U"three"}));
  // The word after "x " is empty, so the first Tab inserts "one " and each later one swaps in the
  // next candidate. The fourth finds no further candidate, leaves "three " in place and ends the
  // menu.
  const Outcome r = editing(s, im(U"x "), {tab, tab, tab, tab, tab});
  EXPECT_EQ(r.run.effects,
            (std::vector<std::string>{"LineChange > x one |", "LineChange > x two |",
                                      "LineChange > x three |", "LineChange > x three |",
                                      // The fifth Tab completes the line as it stands:
                                      // the word before the cursor is now empty.
                                      "LineChange > x three one |"}));
  // A key other than Tab keeps the candidate shown, leaves the menu and is then handled by the
  // loop, so z lands after "two ".
  const Outcome letter = editing(s, im(U"x "), {tab, tab, ch(U'z')});
  EXPECT_EQ(letter.run.effects,
            (std::vector<std::string>{"LineChange > x one |", "LineChange > x two |",
                                      "LineChange > x two z|"}));
  const Outcome alone = tabOnce(s, im(U"x "), {tab, tab, enter});
  EXPECT_EQ(describe(*alone.run.result), "x two |");
  EXPECT_EQ(alone.run.unused, (std::vector<K::Key>{enter}));
}

TEST(CompletionCommand, CompletionFunctionFailureEndsTheCommand) {
  Context s;
  // The exception has to come out of the command and the context layers with its type unchanged;
  // it is not turned into a bell or an empty list.
  s.complete = [](Kiln::TextView, Kiln::TextView) -> C::CompletionResult {
    throw std::runtime_error("cannot list");
  };
  EXPECT_THROW(tabOnce(s, im(U"a")), std::runtime_error);
}

TEST(CompletionCommand, OnlyTheBoundKeyStartsIt) {
  Context s;
  s.complete = offering(finished({U"foo"}));
  // Tab has no meaning of its own: bound to meta-x, the command ignores it and the run ends at an
  // unbound key.
  const Outcome r = runIn(s, Cmd::keyCommand(CC::completionCmd(K::metaChar(U'x'))), im(U""), {tab});
  EXPECT_EQ(r.run.end, End::UnboundKey);
  const Outcome m =
      runIn(s, Cmd::keyCommand(CC::completionCmd(K::metaChar(U'x'))), im(U""), {K::metaChar(U'x')});
  EXPECT_EQ(describe(*m.run.result), "foo |");
}

} // namespace

} // namespace CompletionCommandTest
