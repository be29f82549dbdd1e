// The requests without a terminal: a child reads piped input, and the
// history file stays as it was.
#include "PtyHarness.hpp"
#include "TempTree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace FrontendPlainTest {

namespace {

// The path of the helper program, set when the tests are compiled. It becomes the first element of
// the child's argument list.
const std::string probe = PELORIN_FRONTEND_PROBE;

// The ops are a flat list in which each request name is followed by its own arguments. {"char",
// "", "line", ""} is thus two requests with empty prompts, both reading from the one input.
struct PlainCase {
  const char *name;
  std::vector<std::string> ops;
  std::string input;
  std::string output;
};

// Runs the probe once for the whole list of requests, so what one request leaves unread is there
// for the next. HOME names a directory that is not there, which keeps the result independent of
// the files of whoever runs the tests.
PtyHarness::Result runRequests(const std::vector<std::string> &ops, const std::string &input,
                               const std::vector<std::string> &options = {}) {
  // The order matters to the caller: options such as --history go between the mode and the first
  // request, so that they are not read as a request's arguments.
  std::vector<std::string> argv{probe, "requests"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), ops.begin(), ops.end());
  return PtyHarness::runWithoutTerminal(argv, input, {"HOME=/nonexistent"});
}

// The cases pin down how much input each request takes. "char" on "x\n" also takes the line feed,
// but on "xy\n" it leaves "y" for the next line. "key" takes a single line feed, so "\n\nabc\n"
// gives the following request an empty line. The NUL is appended as a separate string because a
// literal converted to a string would end at it; the byte 0xff comes back as the replacement
// character, 65533.
TEST(FrontendPlain, EveryRequestReadsThePipe) {
  const std::vector<PlainCase> cases = {
      {"a line after a prompt of two lines",
       {"line", "x\ny> "},
       "abc\ndef\n",
       "x\ny> => Just \"abc\"\n"},
      {"end of input still writes the prompt",
       {"line", "> ", "line", "> "},
       "",
       "> => Nothing\n> => Nothing\n"},
      {"a last line without a line feed",
       {"line", "> ", "line", "> "},
       "abc",
       "> => Just \"abc\"\n> => Nothing\n"},
      {"an undecodable byte and a NUL",
       {"line", ""},
       "a\xff" + std::string(1, '\0') + "b\n",
       "=> Just \"a\\65533\\NULb\"\n"},
      {"a leading combining mark stays in the prompt",
       {"line", "\xcc\x81> "},
       "q\n",
       "\xcc\x81> => Just \"q\"\n"},
      {"a line with its initial text ignored",
       {"initial", "> ", "abc", "def"},
       "x\n",
       "> => Just \"x\"\n"},
      {"a character and its line feed",
       {"char", "", "line", ""},
       "x\nnext\n",
       "=> Just 'x'\n=> Just \"next\"\n"},
      {"a character, the rest left",
       {"char", "", "line", ""},
       "xy\n",
       "=> Just 'x'\n=> Just \"y\"\n"},
      {"line feeds are skipped", {"char", ""}, "\n\nz", "=> Just 'z'\n"},
      {"control characters are skipped", {"char", ""}, "\x01\tq\n", "=> Just 'q'\n"},
      {"a character at end of input", {"char", "c? "}, "", "c? => Nothing\n"},
      {"any key takes one line feed",
       {"key", "", "line", ""},
       "\nabc\n",
       "=> True\n=> Just \"abc\"\n"},
      {"any key takes one character",
       {"key", "", "line", ""},
       "\n\nabc\n",
       "=> True\n=> Just \"\"\n"},
      {"any key at end of input", {"key", "k? "}, "", "k? => False\n"},
      {"a password", {"password", "Password: "}, "s3cret\n", "Password: => Just \"s3cret\"\n"},
      {"a masked password shows no mask",
       {"masked", "Password: "},
       "pw\n",
       "Password: => Just \"pw\"\n"},
      {"a password at end of input", {"password", "pw: "}, "", "pw: => Nothing\n"},
      {"a print writes at once, with no line feed",
       {"print", "x", "line", "> "},
       "l\n",
       "x> => Just \"l\"\n"},
  };
  for (const PlainCase &c : cases) {
    // A new child for each case, so unread input cannot pass from one case to the next.
    const PtyHarness::Result r = runRequests(c.ops, c.input);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.output;
    EXPECT_EQ(r.output, c.output) << c.name;
  }
}

// The input is shared out among four requests: "a line", then "c" with its line feed, then the
// bare line feed for the key, then "pw". The final "history" shows the list in memory, and the
// last check shows the file, so both must be unchanged.
TEST(FrontendPlain, NoRequestTouchesTheHistory) {
  const TempTree::Tree tree;
  tree.write("history", "older\nnewest\n");
  const PtyHarness::Result r =
      runRequests({"line", "", "char", "", "key", "", "password", "", "history"},
                  "a line\nc\n\npw\n", {"--history", tree.path("history")});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "=> Just \"a line\"\n=> Just 'c'\n=> True\n=> Just \"pw\"\n"
                      "=> [\"older\",\"newest\"]\n");
  EXPECT_EQ(tree.read("history"), "older\nnewest\n");
}

// Writing the prompt fails because the descriptor is closed. The probe must end with status 3 and
// report the system's error text; that message has to arrive by another way than standard output.
TEST(FrontendPlain, AClosedStandardOutputReachesTheCaller) {
  const PtyHarness::Result r = runRequests({"line", "> "}, "abc\n", {"--close-stdout"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.output.find("error: "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Bad file descriptor"), std::string::npos) << r.output;
}

// The standard streams are constructed by the program's own files that
// include <iostream>, never by the library: constructing them and their
// locale touches about 0.4 MB of the C++ library's pages. From release 13
// on, the C++ library constructs them itself when it loads.
TEST(FrontendPlain, RequestsLeaveTheStandardStreamsUnmade) {
#if defined(_GLIBCXX_RELEASE) && _GLIBCXX_RELEASE >= 13
  // GTEST_SKIP returns from the test, so the statements after it are compiled but do not run.
  GTEST_SKIP() << "this C++ library constructs the standard streams itself";
#endif
  // "streams" comes after the line request, so it reports the state once a prompt has been written
  // and a line read.
  const PtyHarness::Result r = runRequests({"line", "> ", "streams"}, "abc\n");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "> => Just \"abc\"\n=> not made\n");
}

// What a program wrote to std::cout, unsynchronised from C stdio and not
// flushed, comes before the prompt.
TEST(FrontendPlain, ARequestFlushesStdCoutFirst) {
  // A separate program is used here, since the probe must not construct the standard streams
  // itself.
  const PtyHarness::Result r = PtyHarness::runWithoutTerminal({PELORIN_COUT_WRITER, "early "},
                                                              "abc\n", {"HOME=/nonexistent"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "early > => Just \"abc\"\n");
}

// The é arrives as two UTF-8 bytes and is printed as one character, code point 233. The second
// input line, ":history", adds nothing to the output.
TEST(FrontendPlain, TheDemoPrintsEachLine) {
  const PtyHarness::Result r = PtyHarness::runWithoutTerminal(
      {PELORIN_DEMO}, "h\xc3\xa9llo\n:history\n", {"HOME=/nonexistent"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "\"h\\233llo\"\n");
}

TEST(FrontendPlain, TheBenchModeKeepsItsContract) {
  const TempTree::Tree tree;
  tree.write("history", "seeded\n");
  const PtyHarness::Result r = PtyHarness::runWithoutTerminal(
      {PELORIN_DEMO, "--bench"}, "one\ntwo\n",
      {"HOME=/nonexistent", "BENCH_HISTFILE=" + tree.path("history")});
  EXPECT_EQ(r.status, 0);
  // Three prompts for two lines: the last one belongs to the request that meets the end of input.
  EXPECT_EQ(r.output, "> LINE:one\n> LINE:two\n> ");
  // Lines read without a terminal are not added; the file is written back.
  EXPECT_EQ(tree.read("history"), "seeded\n");
}

// The heading is printed before the terminal is found to be missing, so both texts are expected,
// in this order, along with a failing status.
TEST(FrontendPlain, TheKeyToolNeedsATerminal) {
  const PtyHarness::Result r =
      PtyHarness::runWithoutTerminal({PELORIN_KEYS}, "abc\n", {"HOME=/nonexistent"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "Press any keys to debug Pelorin's input, or ctrl-c to exit:\n"
                      "pelorin-keys: debugTerminalKeys: not run in terminal mode\n");
}

} // namespace

} // namespace FrontendPlainTest
