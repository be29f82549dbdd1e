// The requests over fake back ends: the prompt step, the history rule, the
// requests' effects on the history, output and the printer for other
// threads.
#include <System/Console/Pelorin.hpp>

#include "CommandInterpreter.hpp"
#include "FakeBackend.hpp"

#include <Kiln/Show.hpp>
#include <Kiln/Utf8.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace FrontendRequestsTest {

namespace {

namespace P = System::Console::Pelorin;
namespace PK = System::Console::Pelorin::Key;
using PelorinTest::FakeBackend;
namespace PT = PelorinTest::PT;
using PT::KeyInput;

// Expected values are kept as UTF-8 strings, which compare and print directly in a failed check.
std::string utf8(const Kiln::Text &t) {
  return Kiln::toUtf8(t);
}

// The result is newest first, the order in which historyLines gives the entries. Expected lists in
// the tests must be written the same way.
std::vector<std::string> lines(const P::History::History &h) {
  std::vector<std::string> out;
  for (const Kiln::Text &l : P::historyLines(h))
    out.push_back(utf8(l));
  return out;
}

// Builds a history from a list written in the order in which lines() returns it. addHistory puts
// its line in front, so the list is walked from its end: for {b, a} it adds a, then b, and b is
// the newest.
P::History::History historyOf(const std::vector<Kiln::Text> &newestFirst) {
  P::History::History h = P::emptyHistory;
  for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it)
    h = P::addHistory(*it, h);
  return h;
}

// Runs body in an input context over the fake back end, with no
// preferences file.
template <class F>
void withFake(const FakeBackend &fake, const P::Settings &settings, const P::Prefs::Prefs &prefs,
              F body) {
  // The fake is told to open before body and to close after it, so a check of the complete log
  // belongs after this call and not inside body.
  P::runInputTBehaviorWithPrefs(fake.behavior(), prefs, settings, body);
}
// The short form for tests that do not depend on settings or preferences.
template <class F> void withFake(const FakeBackend &fake, F body) {
  withFake(fake, P::defaultSettings, P::defaultPrefs, body);
}

// Used in failure messages only: one log entry on each line.
std::string joined(const PelorinTest::Log &log) {
  std::string s;
  for (const std::string &e : log)
    s += e + "\n";
  return s;
}

// Looks in the back end's own log, which holds the opening, the closing, written text and notes.
// Drawing goes to the terminal's log, which drawn() searches. The entry must match as a whole,
// with its quotes and escapes.
bool logged(const FakeBackend &fake, const std::string &entry) {
  return std::find(fake.log->begin(), fake.log->end(), entry) != fake.log->end();
}

// Whether the terminal was asked to do entry.
bool drawn(const FakeBackend &fake, const std::string &entry) {
  // This log is separate from fake.log, so the order of a written text and a drawing cannot be
  // read from the two together.
  const PelorinTest::Log &log = *fake.term.log;
  return std::find(log.begin(), log.end(), entry) != log.end();
}

// ---------------------------------------------------------------------------
// The prompt

struct PromptCase {
  const char *name;
  Kiln::Text prompt;
  std::string written; // before editing starts
  std::string prefix;  // drawn in front of the line
};

// Only what follows the last line break becomes the prefix; "1\n2\n3> " gives "1\n2\n" and "3> ".
// The split works on characters with their marks, so a line feed followed by a combining mark is
// no longer a line break and the whole prompt stays in the prefix. A mark with nothing before it
// is dropped.
TEST(FrontendPrompt, SplitsAtTheLastLineBreak) {
  const std::vector<PromptCase> cases = {
      {"two lines", U"first\nsecond> ", "first\n", "second> "},
      {"carriage return and line feed", U"a\r\nb> ", "a\r\n", "b> "},
      {"a carriage return alone", U"a\rb> ", "a\r", "b> "},
      {"no line break", U"> ", "", "> "},
      {"ends with a line break", U"done\n", "done\n", ""},
      {"several", U"1\n2\n3> ", "1\n2\n", "3> "},
      {"a leading combining mark is dropped", U"\u0301x> ", "", "x> "},
      {"a line break with a mark does not count", U"a\n\u0301b> ", "", "a\n\u0301b> "},
      {"the empty prompt", U"", "", ""},
  };
  for (const PromptCase &c : cases) {
    const auto [written, prefix] = P::splitPrompt(c.prompt);
    EXPECT_EQ(utf8(written), c.written) << c.name;
    EXPECT_EQ(LineHelpers::text(prefix), c.prefix) << c.name;
  }
}

// Checks the same split through promptedInput, together with the order of the steps: the finished
// lines must be written before the editing callback starts.
TEST(FrontendPrompt, AtATerminalTheLinesAreWrittenAndTheRestIsThePrefix) {
  for (const auto &[prompt, written, prefix] :
       std::vector<std::tuple<Kiln::Text, std::string, std::string>>{
           {U"first\nsecond> ", "out \"first\\n\"", "second> "},
           {U"> ", "out \"\"", "> "}, // outputStr is called with the empty text
           {U"done\n", "out \"done\\n\"", ""}}) {
    FakeBackend fake;
    std::string seen;
    const Kiln::Text promptText = prompt; // clang 14 cannot capture a structured binding
    withFake(fake, [&](const P::InputT::InputT &in) {
      // promptedInput is given one callback for a terminal and one for plain input and calls the
      // one that suits the back end. The values 1 and 2 tell which of them ran.
      const int r = P::promptedInput(
          in,
          [&](const PT::TermOps &, const P::LineState::Prefix &p) {
            fake.note("terminal");
            seen = LineHelpers::text(p);
            return 1;
          },
          [](const PT::FileOps &) { return 2; }, promptText);
      EXPECT_EQ(r, 1);
    });
    EXPECT_EQ(seen, prefix);
    // Comparing the whole log proves the order and also that nothing else was written. For "> "
    // the entry is an empty text, not a missing one.
    EXPECT_EQ(*fake.log, (PelorinTest::Log{"open", written, "terminal", "close"}));
  }
}

// The prompt is neither split nor converted here. The leading combining mark, which the terminal's
// prefix would lose, is still there as \769, and both lines are written in one call.
TEST(FrontendPrompt, InPlainModeTheWholePromptIsWrittenUnchanged) {
  FakeBackend fake(FakeBackend::Style::File);
  withFake(fake, [&](const P::InputT::InputT &in) {
    const int r = P::promptedInput(
        in, [](const PT::TermOps &, const P::LineState::Prefix &) { return 1; },
        [&](const PT::FileOps &) {
          fake.note("file");
          return 2;
        },
        U"\u0301x\ny> ");
    EXPECT_EQ(r, 2);
  });
  EXPECT_EQ(*fake.log, (PelorinTest::Log{"open", "out \"\\769x\\ny> \"", "file", "close"}));
}

// ---------------------------------------------------------------------------
// The history rule

struct HistoryCase {
  // Both before and after are newest first, so they can be read side by side: a line that is added
  // appears at the front of after.
  const char *name;
  bool autoAdd;
  P::HistoryDuplicates policy;
  std::vector<Kiln::Text> before; // newest first
  std::optional<Kiln::Text> line;
  std::vector<std::string> after;
};

// The policies differ in which old copies count. IgnoreConsecutive looks at the newest entry
// alone, so adding a to {b, a} gives {a, b, a}. IgnoreAll removes every earlier copy first: {b, a,
// c, a} becomes {b, c} and then {a, b, c}. A line of nothing but white space is not added, though
// blanks around a word are kept.
TEST(FrontendHistory, MaybeAddHistory) {
  using D = P::HistoryDuplicates;
  const std::vector<HistoryCase> cases = {
      {"a line", true, D::AlwaysAdd, {U"a"}, U"b", {"b", "a"}},
      {"no line", true, D::AlwaysAdd, {U"a"}, std::nullopt, {"a"}},
      {"three spaces", true, D::AlwaysAdd, {}, U"   ", {}},
      {"tabs", true, D::AlwaysAdd, {}, U"\t\t", {}},
      {"the empty line", true, D::AlwaysAdd, {}, U"", {}},
      {"Unicode white space", true, D::AlwaysAdd, {}, U"\u3000\u00a0", {}},
      {"blanks around a word stay", true, D::AlwaysAdd, {}, U" x ", {" x "}},
      {"autoAddHistory off", false, D::AlwaysAdd, {U"a"}, U"b", {"a"}},
      {"a repeat, always added", true, D::AlwaysAdd, {U"a", U"b"}, U"a", {"a", "a", "b"}},
      {"a repeat of the newest", true, D::IgnoreConsecutive, {U"a", U"b"}, U"a", {"a", "b"}},
      {"a repeat of an older one", true, D::IgnoreConsecutive, {U"b", U"a"}, U"a", {"a", "b", "a"}},
      {"every copy removed", true, D::IgnoreAll, {U"b", U"a", U"c", U"a"}, U"a", {"a", "b", "c"}},
      {"no copy", true, D::IgnoreAll, {U"b"}, U"a", {"a", "b"}},
  };
  for (const HistoryCase &c : cases) {
    // The plain style is enough, because the rule is called directly and no keys are read.
    FakeBackend fake(FakeBackend::Style::File);
    P::Settings settings = P::defaultSettings;
    settings.autoAddHistory = c.autoAdd;
    P::Prefs::Prefs prefs = P::defaultPrefs;
    prefs.historyDuplicates = c.policy;
    withFake(fake, settings, prefs, [&](const P::InputT::InputT &in) {
      // Sets the starting history inside the context, where maybeAddHistory and getHistory will
      // find it.
      P::putHistory(in, historyOf(c.before));
      P::maybeAddHistory(in, c.line);
      EXPECT_EQ(lines(P::getHistory(in)), c.after) << c.name;
    });
  }
}

// ---------------------------------------------------------------------------
// Requests at a terminal

std::vector<PK::Key> keys(Kiln::TextView text) {
  // Gives one key for each character, so a line feed in the text stands for Return.
  return PelorinTest::charKeys(text);
}

// The initial text is a pair, the part before the cursor and the part after it. Return at once
// must give both parts joined, although the cursor is still between them, and the joined line is
// what enters the history.
TEST(FrontendTerminal, AnInitialLineIsEditedAndAdded) {
  FakeBackend fake;
  // The events are queued before the request is made, because the request itself takes them and
  // returns only when its keys have ended it.
  fake.term.events({KeyInput{{PK::simpleChar(U'\n')}}});
  withFake(fake, [&](const P::InputT::InputT &in) {
    EXPECT_EQ(P::getInputLineWithInitial(in, U"> ", {U"abc", U"def"}), Kiln::Text(U"abcdef"));
    EXPECT_EQ(lines(P::getHistory(in)), std::vector<std::string>{"abcdef"});
  });
  // Drawn with the cursor before "d".
  EXPECT_TRUE(drawn(fake, "drawLineDiff | -> > abc|def")) << joined(*fake.term.log);
}

// Had the two parts been joined before conversion, the mark would follow "c" and stay in the line.
// Converted by itself, the right part begins with a mark that has no character to sit on, so only
// "d" remains.
TEST(FrontendTerminal, TheInitialTextsAreConvertedApart) {
  FakeBackend fake;
  fake.term.events({KeyInput{{PK::simpleChar(U'\n')}}});
  withFake(fake, [&](const P::InputT::InputT &in) {
    // A mark at the start of the right text is dropped, not joined to "c".
    EXPECT_EQ(P::getInputLineWithInitial(in, U"> ", {U"abc", U"\u0301d"}), Kiln::Text(U"abcd"));
  });
}

// The prompt takes two ways: "first\n" is written through the back end, while "second> " is drawn
// with the line. The three keys come in a single event, and the two letters appear in one drawing
// step, from an empty line straight to "ab".
TEST(FrontendTerminal, ThePromptLinesAreWrittenOnceAndThePrefixDrawn) {
  FakeBackend fake;
  fake.term.events({KeyInput{keys(U"ab\n")}});
  withFake(fake, [&](const P::InputT::InputT &in) {
    EXPECT_EQ(P::getInputLine(in, U"first\nsecond> "), Kiln::Text(U"ab"));
  });
  EXPECT_TRUE(logged(fake, "out \"first\\n\""));
  EXPECT_TRUE(drawn(fake, "drawLineDiff | -> second> |")) << joined(*fake.term.log);
  EXPECT_TRUE(drawn(fake, "drawLineDiff second> | -> second> ab|")) << joined(*fake.term.log);
}

// On an empty line ctrl-d ends the request with no line at all. The history is filled beforehand
// so that the check can tell an untouched history from one that was cleared.
TEST(FrontendTerminal, EndOfInputLeavesTheHistory) {
  FakeBackend fake;
  fake.term.events({KeyInput{{PK::ctrlChar(U'd')}}});
  withFake(fake, [&](const P::InputT::InputT &in) {
    P::putHistory(in, historyOf({U"old"}));
    EXPECT_EQ(P::getInputLine(in, U"> "), std::nullopt);
    EXPECT_EQ(lines(P::getHistory(in)), std::vector<std::string>{"old"});
  });
}

// Four requests take four events in turn, so the order of the events must follow the order of the
// calls. The history is looked at twice: still empty after the character, the key and the
// password, then holding just the line.
TEST(FrontendTerminal, OnlyLineRequestsTouchTheHistory) {
  FakeBackend fake;
  fake.term.events({KeyInput{keys(U"x")}, KeyInput{{PK::simpleChar(U'\n')}},
                    KeyInput{keys(U"pw\n")}, KeyInput{keys(U"line\n")}});
  withFake(fake, [&](const P::InputT::InputT &in) {
    EXPECT_EQ(P::getInputChar(in, U"> "), std::optional<char32_t>(U'x'));
    EXPECT_TRUE(P::waitForAnyKey(in, U"> "));
    EXPECT_EQ(P::getPassword(in, U'*', U"> "), Kiln::Text(U"pw"));
    EXPECT_TRUE(lines(P::getHistory(in)).empty());
    EXPECT_EQ(P::getInputLine(in, U"> "), Kiln::Text(U"line"));
    EXPECT_EQ(lines(P::getHistory(in)), std::vector<std::string>{"line"});
  });
}

// The keys "vi" arrive in the result as text, so a request in this mode begins by inserting and
// does not take its first keys as commands.
TEST(FrontendTerminal, AnEditModeOfViReadsLinesToo) {
  FakeBackend fake;
  fake.term.events({KeyInput{keys(U"vi\n")}});
  P::Prefs::Prefs prefs = P::defaultPrefs;
  prefs.editMode = P::EditMode::Vi;
  withFake(fake, P::defaultSettings, prefs, [&](const P::InputT::InputT &in) {
    EXPECT_EQ(P::getInputLine(in, U"> "), Kiln::Text(U"vi"));
  });
}

// ---------------------------------------------------------------------------
// Output and the printer

TEST(FrontendOutput, OutputStrLnWritesTheTextAndALineFeedInOneCall) {
  // Each call leaves one "out" entry, which is how the log shows that the text and its line feed
  // are not written apart. The empty text still gives a line feed. The UTF-8 overload decodes
  // first: its two bytes appear as the one character \233.
  FakeBackend fake;
  withFake(fake, [&](const P::InputT::InputT &in) {
    P::outputStrLn(in, U"");
    P::outputStrLn(in, U"ab");
    P::outputStr(in, U"c");
    P::outputStrLn(in, std::string_view("h\xc3\xa9"));
  });
  EXPECT_EQ(*fake.log, (PelorinTest::Log{"open", "out \"\\n\"", "out \"ab\\n\"", "out \"c\"",
                                         "out \"h\\233\\n\"", "close"}));
}

// The note made right after the call shows the timing: "x" must be in the log before "printed",
// with no request running.
TEST(FrontendOutput, APrinterWithoutATerminalWritesAtOnce) {
  FakeBackend fake(FakeBackend::Style::File);
  withFake(fake, [&](const P::InputT::InputT &in) {
    const P::ExternalPrinter print = P::getExternalPrint(in);
    print(U"x");
    fake.note("printed");
  });
  EXPECT_EQ(*fake.log, (PelorinTest::Log{"open", "out \"x\"", "printed", "close"}));
}

// The printed text is kept until a request runs its event loop. The keys are queued after the
// message, so the message is taken first, while the line is still empty.
TEST(FrontendOutput, APrinterAtATerminalPostsToTheBackEnd) {
  FakeBackend fake;
  withFake(fake, [&](const P::InputT::InputT &in) {
    const P::ExternalPrinter print = P::getExternalPrint(in);
    print(U"from elsewhere");
    EXPECT_EQ(fake.term.log->size(), 0u); // nothing drawn until a request runs
    fake.term.events({KeyInput{keys(U"a\n")}});
    EXPECT_EQ(P::getInputLine(in, U"> "), Kiln::Text(U"a"));
  });
  // Printed above the line when the request took the event, the line drawn
  // again below it.
  const PelorinTest::Log &log = *fake.term.log;
  const auto printed = std::find(log.begin(), log.end(), "printLines [\"from elsewhere\"]");
  // These three checks are ASSERT because the lines below read the entries on both sides of the
  // match. Without a neighbour on either side, those reads would leave the log.
  ASSERT_NE(printed, log.end()) << joined(log);
  ASSERT_NE(printed, log.begin());
  ASSERT_NE(printed + 1, log.end());
  // The line in progress is wiped before the text is printed and drawn again after it; otherwise
  // the message would land in the middle of the prompt.
  EXPECT_EQ(*(printed - 1), "drawLineDiff > | -> |");
  EXPECT_EQ(*(printed + 1), "drawLineDiff | -> > |");
}

// ---------------------------------------------------------------------------
// handleInterrupt

TEST(FrontendInterrupt, HandleInterruptRunsTheReplacementForInterruptOnly) {
  // Counts the runs of the replacement over all three calls. It must reach 1 with the first, where
  // an Interrupt is thrown, and stay there.
  int replaced = 0;
  EXPECT_EQ(
      P::handleInterrupt([&] { return ++replaced, 7; }, []() -> int { throw P::Interrupt(); }), 7);
  // An action that ends normally gives its own result, 3, and the replacement is not run.
  EXPECT_EQ(P::handleInterrupt([&] { return ++replaced, 7; }, [] { return 3; }), 3);
  EXPECT_EQ(replaced, 1);
  try {
    // Another kind of exception must pass through. The caught error's location and file name are
    // compared to show that it arrives with its details intact.
    P::handleInterrupt([&] { return ++replaced, 7; },
                       []() -> int {
                         throw Kiln::IOError(Kiln::IOErrorType::NoSuchThing, "open", "gone", ENOENT,
                                             "f");
                       });
    // Reached only if the call returns, which would mean that the error was swallowed.
    ADD_FAILURE() << "the error did not pass";
  } catch (const Kiln::IOError &e) {
    EXPECT_EQ(e.location, "open");
    EXPECT_EQ(e.filename, std::optional<std::string>("f"));
  }
  EXPECT_EQ(replaced, 1);
}

} // namespace

} // namespace FrontendRequestsTest
