// Completion values and the word builders: cutting the word at the cursor,
// escaping, quotes and the fallback.
#include <System/Console/Pelorin/Completion.hpp>

#include <Kiln/Show.hpp>
#include <Kiln/Utf8.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CompletionTest {

namespace {

using namespace System::Console::Pelorin::Completion;

// Completion functions take the text left of the cursor nearest character first, so "ls fo" goes
// in as "of sl". The reversal is by code point: a combining mark lands before its base letter, and
// a second reversal restores the order.
std::u32string reversed(std::u32string s) {
  std::reverse(s.begin(), s.end());
  return s;
}

// A word completer that records the words it is given and offers fixed
// candidates.
struct Recorder {
  // Shared, because the completer holds its own copy of the pointer: words recorded deep inside a
  // built completion function still show up in this Recorder.
  std::shared_ptr<std::vector<std::u32string>> words =
      std::make_shared<std::vector<std::u32string>>();
  std::vector<Completion> offer;

  // Fill offer before calling this. The lambda copies the candidates at that moment, so later
  // changes to offer do not reach a completer already made.
  WordCompleter completer() const {
    return [w = words, o = offer](Kiln::TextView word) {
      // Builds an owning string from the view, so the record stays valid after the text behind the
      // view is gone.
      w->emplace_back(word);
      return o;
    };
  }
};

// The reading-order view of a completion function's answer to a left text
// given in reading order.
struct Answer {
  std::u32string rest; // reading order
  std::vector<Completion> candidates;
};
// Turns left round on the way in and the unconsumed rest round on the way out, so that tables can
// be written as a user reads the line. The text right of the cursor is passed as it is, since it
// already runs away from the cursor.
Answer ask(const CompletionFunction &f, const std::u32string &left,
           const std::u32string &right = U"") {
  CompletionResult r = f(reversed(left), right);
  return {reversed(r.first), std::move(r.second)};
}

// Keeps just the replacement texts, in candidate order, so a row can list the expected escaping
// without repeating displays and flags.
std::vector<std::u32string> replacements(const std::vector<Completion> &cs) {
  std::vector<std::u32string> out;
  for (const Completion &c : cs)
    out.push_back(c.replacement);
  return out;
}

// Comparison goes by replacement, then display, then the finished flag, with false before true.
// Each pair below is decided at one stage while later fields would say the opposite or are equal:
// {a, z, true} sorts before {b, a, false} on the replacement alone. The text form escapes
// non-ASCII in decimal, so U+00E9 prints as \233, and precedence 11 adds the parentheses.
TEST(Completion, FieldsOrderAndTextForm) {
  EXPECT_EQ(simpleCompletion(U"x"), (Completion{U"x", U"x", true}));
  EXPECT_EQ(Kiln::show(simpleCompletion(U"x")),
            "Completion {replacement = \"x\", display = \"x\", isFinished = True}");
  EXPECT_EQ(Kiln::showsPrec(11, Completion{U"a\"b", U"\u00E9", false}),
            "(Completion {replacement = \"a\\\"b\", display = \"\\233\", isFinished = False})");
  EXPECT_LT(simpleCompletion(U"a"), simpleCompletion(U"ab"));
  EXPECT_LT((Completion{U"a", U"z", true}), (Completion{U"b", U"a", false}));
  EXPECT_LT((Completion{U"a", U"a", true}), (Completion{U"a", U"b", false}));
  EXPECT_LT((Completion{U"a", U"a", false}), (Completion{U"a", U"a", true}));
  // Code point order, not any locale's: U+00E9 after 'z'.
  EXPECT_LT(simpleCompletion(U"z"), simpleCompletion(U"\u00E9"));
  EXPECT_NE((Completion{U"a", U"a", false}), (Completion{U"a", U"a", true}));
}

// The whole left text comes back still reversed and with no candidate, so a caller has nothing to
// replace.
TEST(Completion, NoCompletionConsumesNothing) {
  const CompletionResult r = noCompletion(reversed(U"ls fo"), U"x");
  EXPECT_EQ(r.first, reversed(U"ls fo"));
  EXPECT_TRUE(r.second.empty());
}

TEST(Completion, BreakCharactersAreTheFourteenInOrder) {
  EXPECT_EQ(filenameWordBreakChars, Kiln::TextView(U" \t\n`@$><=;|&{("));
  EXPECT_EQ(filenameWordBreakChars.size(), 14u);
}

// What decides is the candidate list, not the rest. The first function here consumes a character
// yet offers nothing, so its shortened rest is thrown away and the answer is entirely the second
// function's.
TEST(Completion, FallbackRunsTheSecondOnlyWhenTheFirstOffersNothing) {
  // Held by shared pointer so that the count covers each copy of the lambda, wherever the fallback
  // stores it.
  auto calls = std::make_shared<int>(0);
  const CompletionFunction second = [calls](Kiln::TextView, Kiln::TextView) {
    ++*calls;
    return CompletionResult{U"rest-b", {simpleCompletion(U"b")}};
  };
  // Needs a left text of at least one character, because substr(1) on an empty view throws. The
  // calls below pass "xyz" and "q".
  const CompletionFunction empty = [](Kiln::TextView l, Kiln::TextView) {
    return CompletionResult{Kiln::Text(l.substr(1)), {}};
  };
  const CompletionFunction offers = [](Kiln::TextView, Kiln::TextView) {
    return CompletionResult{U"rest-a", {simpleCompletion(U"a")}};
  };
  const CompletionResult viaB = fallbackCompletion(empty, second)(U"xyz", U"");
  EXPECT_EQ(viaB.first, U"rest-b");
  EXPECT_EQ(viaB.second, (std::vector<Completion>{simpleCompletion(U"b")}));
  EXPECT_EQ(*calls, 1);
  const CompletionResult viaA = fallbackCompletion(offers, second)(U"xyz", U"");
  EXPECT_EQ(viaA.first, U"rest-a");
  // Still 1: the first function had a candidate, so the second was not run at all.
  EXPECT_EQ(*calls, 1);
  // A copy of a built function is an independent, equal function.
  const CompletionFunction copy = fallbackCompletion(empty, second);
  const CompletionFunction copied = copy;
  EXPECT_EQ(copied(U"q", U"").first, U"rest-b");
  // The copy carries the same counter pointer, so its run raises the count from 1 to 2.
  EXPECT_EQ(*calls, 2);
}

// One row of the word-cutting table. In escape, an empty optional means that no character escapes.
// The offered texts go in raw, and replaced holds the same candidates, in the same order, as they
// must come out after escaping.
struct WordCase {
  // Becomes part of the generated test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char *name;
  std::optional<char32_t> escape;
  std::u32string breaks;
  std::u32string left; // reading order
  std::u32string word;
  std::u32string rest; // reading order
  std::vector<std::u32string> offered;
  std::vector<std::u32string> replaced;
};

class WordTable : public testing::TestWithParam<WordCase> {};

// Runs one row through both builders: completeWord, which takes the break characters as a string,
// and completeWord_, which takes a test on a character. Cutting must agree between them; escaping
// is checked on the first, since the second recorder offers no candidates.
TEST_P(WordTable, CutsTheWordAndEscapesReplacements) {
  const WordCase &c = GetParam();
  Recorder rec;
  // The added "~" makes each display differ from its replacement, so a builder that escaped the
  // display, or copied one field over the other, would fail the loop further down.
  for (const auto &o : c.offered)
    rec.offer.push_back(Completion{o, o + U"~", false});
  const Answer a = ask(completeWord(c.escape, c.breaks, rec.completer()), c.left);
  // The completer is asked exactly once even when the word is empty, as in "ls " with the cursor
  // after the space. It is an assertion because front() on an empty vector would be undefined.
  ASSERT_EQ(rec.words->size(), 1u);
  EXPECT_EQ(Kiln::show(rec.words->front()), Kiln::show(c.word));
  EXPECT_EQ(Kiln::show(a.rest), Kiln::show(c.rest));
  EXPECT_EQ(Kiln::show(replacements(a.candidates)), Kiln::show(c.replaced));
  // Display and finished flag are never touched.
  for (std::size_t i = 0; i < a.candidates.size(); ++i) {
    EXPECT_EQ(a.candidates[i].display, c.offered[i] + U"~");
    EXPECT_FALSE(a.candidates[i].isFinished);
  }
  // The break-test form cuts the same way.
  Recorder rec2;
  const Answer b =
      ask(completeWord_(
              c.escape, [&](char32_t ch) { return c.breaks.find(ch) != c.breaks.npos; },
              rec2.completer()),
          c.left);
  EXPECT_EQ(*rec2.words, *rec.words);
  EXPECT_EQ(b.rest, a.rest);
}

// Typed as an optional so it fits the escape parameter directly, where std::nullopt stands for no
// escaping.
const std::optional<char32_t> bs = U'\\';

INSTANTIATE_TEST_SUITE_P(
    Completion, WordTable,
    testing::Values(WordCase{"Plain", std::nullopt, U" ", U"ls foo", U"foo", U"ls ", {}, {}},
                    WordCase{"AfterSpace", std::nullopt, U" ", U"ls ", U"", U"ls ", {}, {}},
                    WordCase{"EmptyLeft", std::nullopt, U" ", U"", U"", U"", {}, {}},
                    WordCase{"NoBreakAtAll", std::nullopt, U" ", U"abc", U"abc", U"", {}, {}},
                    WordCase{"NoEscapeKeepsBackslash",
                             std::nullopt,
                             U" ",
                             U"a\\ b",
                             U"b",
                             U"a\\ ",
                             {U"x y"},
                             {U"x y"}},
                    WordCase{"EscapedSpace",
                             bs,
                             U" ",
                             U"cat my\\ fi",
                             U"my fi",
                             U"cat ",
                             {U"my file", U"a\\b"},
                             {U"my\\ file", U"a\\\\b"}},
                    WordCase{"EscapeBeforeOrdinary", bs, U" ", U"x a\\b", U"a\\b", U"x ", {}, {}},
                    WordCase{"DoubledEscape", bs, U" ", U"x a\\\\", U"a\\", U"x ", {}, {}},
                    WordCase{"ThreeEscapes", bs, U" ", U"x \\\\\\ y", U"\\ y", U"x ", {}, {}},
                    WordCase{"LoneEscapeAtStart", bs, U" ", U"\\", U"\\", U"", {}, {}},
                    WordCase{"EscapeAtCursor", bs, U" ", U"ab\\", U"ab\\", U"", {}, {}},
                    WordCase{"EscapedSpaceAtLineStart", bs, U" ", U"\\ a", U" a", U"", {}, {}},
                    WordCase{
                        "OtherBreaks", bs, U" ;|", U"a;b|c", U"c", U"a;b|", {U"c;d"}, {U"c\\;d"}}),
    [](const auto &row) { return std::string(row.param.name); });

// The two arguments run in different directions: the rest arrives reversed, as completion
// functions pass it, while the word arrives in reading order. Hence only the first is turned round
// before comparing.
TEST(Completion, WithPrevGetsTheRestBeforeTheWord) {
  auto seen = std::make_shared<std::pair<std::u32string, std::u32string>>();
  const CompletionFunction f =
      completeWordWithPrev(std::nullopt, U" ", [seen](Kiln::TextView rest, Kiln::TextView word) {
        *seen = {Kiln::Text(rest), Kiln::Text(word)};
        return std::vector<Completion>{};
      });
  ask(f, U"ls -l fo");
  // The space that ended the word belongs to the rest, so "ls -l fo" splits into "ls -l " and
  // "fo".
  EXPECT_EQ(reversed(seen->first), U"ls -l ");
  EXPECT_EQ(seen->second, U"fo");
}

// Cutting is linear: a long left text made only of escapes and break
// characters, or of quotes, is handled at once.
TEST(Completion, LongLeftTextsAreCutInOnePass) {
  Recorder rec;
  std::u32string escapes;
  for (int i = 0; i < 50000; ++i)
    escapes += U"\\ ";
  // Since each of the 50000 spaces has its own escape, none of them breaks the word: the cut runs
  // to the start of the line and the word is the spaces alone.
  const Answer a = ask(completeWord(bs, U" ", rec.completer()), escapes);
  EXPECT_EQ(rec.words->front(), std::u32string(50000, U' '));
  EXPECT_TRUE(a.rest.empty());

  Recorder quoted;
  // An odd number is essential. 99998 quotes pair off as closed and the last one opens; an even
  // number would send the text to the alternative, and the recorder would see no word.
  std::u32string quotes(99999, U'\'');
  const Answer q =
      ask(completeQuotedWord(bs, U"\"'", quoted.completer(), noCompletion), quotes + U"a");
  // An odd count: the last quote opens the word.
  EXPECT_EQ(quoted.words->size(), 1u);
  // The opening quote goes with the word because replacements bring their own, which leaves the
  // 99998 paired quotes.
  EXPECT_EQ(q.rest.size(), 99998u);
}

// One row of the quoted-word table. When word is absent, the rest, offered and replaced fields are
// not looked at, and the test compares the rest with the left text instead.
struct QuoteCase {
  const char *name;
  std::u32string left;
  // Absent when the alternative must get the input.
  std::optional<std::u32string> word;
  std::u32string rest;
  // Complete candidates rather than bare texts, because the finished flag decides whether the
  // replacement gets a closing quote.
  std::vector<Completion> offered;
  std::vector<std::u32string> replaced;
};

class QuoteTable : public testing::TestWithParam<QuoteCase> {};

// Either the word completer or the alternative answers, not both. With an open quote the completer
// gets the unescaped text after it; otherwise the alternative gets the left text untouched.
TEST_P(QuoteTable, CompletesInsideAnOpenQuote) {
  const QuoteCase &c = GetParam();
  Recorder rec;
  rec.offer = c.offered;
  auto altCalls = std::make_shared<int>(0);
  // Hands back the left text it was given, so the rest shows whether the builder passed its input
  // on whole.
  const CompletionFunction alt = [altCalls](Kiln::TextView l, Kiln::TextView) {
    ++*altCalls;
    return CompletionResult{Kiln::Text(l), {simpleCompletion(U"alt")}};
  };
  const Answer a = ask(completeQuotedWord(bs, U"\"'", rec.completer(), alt), c.left);
  if (!c.word) {
    EXPECT_EQ(*altCalls, 1);
    EXPECT_TRUE(rec.words->empty());
    EXPECT_EQ(a.rest, c.left);
    return;
  }
  EXPECT_EQ(*altCalls, 0);
  ASSERT_EQ(rec.words->size(), 1u);
  EXPECT_EQ(Kiln::show(rec.words->front()), Kiln::show(*c.word));
  EXPECT_EQ(Kiln::show(a.rest), Kiln::show(c.rest));
  EXPECT_EQ(Kiln::show(replacements(a.candidates)), Kiln::show(c.replaced));
  for (std::size_t i = 0; i < a.candidates.size(); ++i) {
    EXPECT_EQ(a.candidates[i].display, c.offered[i].display);
    EXPECT_EQ(a.candidates[i].isFinished, c.offered[i].isFinished);
  }
}

// A quote of either kind closes one of the other: in "x "a' b" the two pair off and nothing is
// open. An escaped quote does not count. Replacements open with a double quote even if a single
// one was typed. A finished candidate is closed, "my file", while an unfinished one such as "my
// dir/ stays open for more typing. Inside quotes just the escape and the quote characters are
// escaped; spaces and semicolons stay bare.
INSTANTIATE_TEST_SUITE_P(
    Completion, QuoteTable,
    testing::Values(QuoteCase{"SingleQuote",
                              U"ls 'my fi",
                              U"my fi",
                              U"ls ",
                              {Completion{U"my file", U"my file", true},
                               Completion{U"my dir/", U"my dir/", false}},
                              {U"\"my file\"", U"\"my dir/"}},
                    QuoteCase{"DoubleQuote",
                              U"ls \"my fi",
                              U"my fi",
                              U"ls ",
                              {Completion{U"my file", U"my file", true},
                               Completion{U"my dir/", U"my dir/", false}},
                              {U"\"my file\"", U"\"my dir/"}},
                    QuoteCase{"ClosedQuote", U"ls 'a' b", std::nullopt, U"", {}, {}},
                    QuoteCase{"NoQuote", U"ls a b", std::nullopt, U"", {}, {}},
                    QuoteCase{"EscapedQuoteInside",
                              U"ls 'a\\'b",
                              U"a'b",
                              U"ls ",
                              {Completion{U"a'bc", U"a'bc", true}},
                              {U"\"a\\'bc\""}},
                    QuoteCase{"EscapedQuoteOnly", U"ls a\\'b", std::nullopt, U"", {}, {}},
                    QuoteCase{"MixedQuotesClose", U"x \"a' b", std::nullopt, U"", {}, {}},
                    QuoteCase{"ThreeQuotes",
                              U"'a' 'b",
                              U"b",
                              U"'a' ",
                              {Completion{U"b\\c", U"b", false}},
                              {U"\"b\\\\c"}},
                    QuoteCase{"SpacesAndBreaksNotEscaped",
                              U"'x",
                              U"x",
                              U"",
                              {Completion{U"x y;z\"", U"d", true}},
                              {U"\"x y;z\\\"\""}}),
    [](const auto &row) { return std::string(row.param.name); });

// A failure of the caller's word completer passes through the builders.
TEST(Completion, CompleterFailurePropagates) {
  // The return type must be spelled out: a body that only throws would be deduced as void, which
  // does not convert to a WordCompleter.
  const WordCompleter boom = [](Kiln::TextView) -> std::vector<Completion> {
    throw std::runtime_error("boom");
  };
  EXPECT_THROW(completeWord(bs, U" ", boom)(U"a", U""), std::runtime_error);
  // Called directly rather than through ask, so the text is already reversed: "a'" is "'a" as
  // typed, an open quote. Without that quote noCompletion would answer and nothing would be
  // thrown.
  EXPECT_THROW(completeQuotedWord(bs, U"'", boom, noCompletion)(U"a'", U""), std::runtime_error);
}

} // namespace

} // namespace CompletionTest
