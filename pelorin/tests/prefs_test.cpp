/*
 * Checks how preference files are read, how a Prefs record prints and how the binding of a key is
 * looked up. The file tests write bytes to a new file, read it with readPrefs and compare the show
 * text of the result with that of a changed copy of defaultPrefs. A line that can't be used leaves
 * the settings as they were, while a file that can't be opened or isn't valid UTF-8 gives the
 * defaults as a whole. The text tests pin the printed form those comparisons rest on: a field that
 * show left out would go unseen in the file tests.
 */
#include <System/Console/Pelorin/Prefs.hpp>

#include <Kiln/Utf8.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace PrefsTest {

using namespace System::Console::Pelorin::Prefs;
using Kiln::show;
using System::Console::Pelorin::Key::FunKey;
using System::Console::Pelorin::Key::Key;
using System::Console::Pelorin::Key::LeftKey;
using System::Console::Pelorin::Key::metaChar;
using System::Console::Pelorin::Key::Modifier;
using System::Console::Pelorin::Key::simpleChar;
using System::Console::Pelorin::Key::simpleKey;
using System::Console::Pelorin::Key::UpKey;

namespace {

// Spelled out by hand rather than taken from show(defaultPrefs), so that a changed default or a
// changed printed form fails a test. Adding a setting means extending this text.
const std::string defaultText =
    "Prefs {bellStyle = AudibleBell, editMode = Emacs, maxHistorySize = Just 100, "
    "historyDuplicates = AlwaysAdd, completionType = ListCompletion, completionPaging = True, "
    "completionPromptLimit = Just 100, listCompletionsImmediately = True, "
    "customBindings = fromList [], customKeySequences = []}";

// A private directory for the files of one test.
class PrefsFile : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelorin-prefs-XXXXXX");
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string, and dir_ takes its value only afterwards. A fatal failure here keeps the test body
    // from running without a directory.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Returns the path of a new file on each call: prefs0, prefs1 and so on within one test.
  std::string write(const std::string &bytes) {
    const std::string path = dir_ / ("prefs" + std::to_string(count_++));
    // Binary mode keeps CR LF and raw bytes as given. The stream is a temporary, destroyed at the
    // end of this statement, so the bytes are flushed and the file closed before a reader opens
    // the path.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::filesystem::path dir_;
  int count_ = 0;
};

// One row of the format table: the bytes of a file and the change they should make.
struct FileCase {
  std::string what;
  std::string contents;
  std::function<void(Prefs &)> expected; // applied to the defaults
};

// For rows whose file should leave the defaults as they are.
void none(Prefs &) {}

// A control key with a letter is the bare control character without a modifier: 0x18 is 'x' (0x78)
// with the upper bits cleared, and it prints as ctrl-x.
const Key ctrlX = simpleChar(0x18);
const Key ctrlA = simpleChar(0x01);
// An arrow has no control character, so here ctrl is the first flag of the modifier.
const Key ctrlLeft = Key{Modifier{true, false, false}, LeftKey};

TEST_F(PrefsFile, EveryRuleOfTheFileFormat) {
  // Deep enough that a reader taking one stack frame per parenthesis would risk running out of
  // stack.
  const std::string longParens(200000, '(');
  const std::string longCloses(200000, ')');
  // Each row is a whole file, read on its own from the defaults. The row with NUL bytes passes its
  // length, 24, because a string built from the bare literal would end at the first NUL.
  const std::vector<FileCase> rows = {
      {"empty file", "", none},
      {"blank and comment lines", "\n\n   \n# editMode: Vi\n-- comment\n:Vi\n", none},
      {"mixed-case name with blanks", "EditMode : Vi\n",
       [](Prefs &p) { p.editMode = EditMode::Vi; }},
      {"Unicode white space around the name", "\u00a0\tEditMode\u2003: Vi",
       [](Prefs &p) { p.editMode = EditMode::Vi; }},
      {"values are case-sensitive", "editmode: vi\n", none},
      {"white space inside the name", "edit mode: Vi\n", none},
      {"a name is a whole word", "editMode: Vim\nbellStyle: NoBell2\n", none},
      {"a name ends at a comma", "editMode: Vi, please\n",
       [](Prefs &p) { p.editMode = EditMode::Vi; }},
      {"trailing words are ignored", "bellStyle: NoBell and more words\n",
       [](Prefs &p) { p.bellStyle = BellStyle::NoBell; }},
      {"parenthesised value", "bellStyle: ( (VisualBell) )\n",
       [](Prefs &p) { p.bellStyle = BellStyle::VisualBell; }},
      {"unmatched parenthesis", "bellStyle: (VisualBell\n", none},
      {"later line wins", "editMode: Vi\nbellStyle: NoBell\neditMode: Emacs\neditMode: Vi\n",
       [](Prefs &p) {
         // The lines take effect in file order, so editMode goes Vi, Emacs, Vi, and the bellStyle
         // set in between is kept.
         p.editMode = EditMode::Vi;
         p.bellStyle = BellStyle::NoBell;
       }},
      {"bare number is not an optional integer", "maxHistorySize: 500\n", none},
      {"Just 500", "maxHistorySize: Just 500\n", [](Prefs &p) { p.maxHistorySize = 500; }},
      {"Nothing removes the limit", "maxHistorySize: Nothing\n",
       [](Prefs &p) { p.maxHistorySize.reset(); }},
      {"Just (500)", "maxHistorySize: Just (500)\n", [](Prefs &p) { p.maxHistorySize = 500; }},
      {"(Just 500)", "maxHistorySize: (Just 500)\n", [](Prefs &p) { p.maxHistorySize = 500; }},
      {"Just(500) and text after", "completionPromptLimit: Just(500) items\n",
       [](Prefs &p) { p.completionPromptLimit = 500; }},
      {"just is not Just", "maxHistorySize: just 100\n", none},
      {"Just500 is one word", "maxHistorySize: Just500\n", none},
      {"a number running into a word", "maxHistorySize: Just 500abc\n", none},
      {"a fraction is no integer", "maxHistorySize: Just 5.5\n", none},
      {"negative only in parentheses",
       "maxHistorySize: Just -5\ncompletionPromptLimit: Just (-5)\n",
       [](Prefs &p) { p.completionPromptLimit = -5; }},
      {"largest integer", "maxHistorySize: Just 9223372036854775807\n",
       [](Prefs &p) { p.maxHistorySize = INT64_MAX; }},
      {"smallest integer", "maxHistorySize: Just (-9223372036854775808)\n",
       [](Prefs &p) { p.maxHistorySize = INT64_MIN; }},
      {"integer beyond the range", "maxHistorySize: Just 9223372036854775808\n", none},
      {"huge integer", "maxHistorySize: Just 99999999999999999999999999999999999999\n", none},
      {"Bool False", "completionPaging: False\n", [](Prefs &p) { p.completionPaging = false; }},
      {"false and 0 are not Bools", "completionPaging: false\ncompletionPaging: 0\n", none},
      {"the other settings",
       "completionType: MenuCompletion\nlistCompletionsImmediately: False\n"
       "completionPromptLimit: Nothing\nhistoryDuplicates: IgnoreAll\n",
       [](Prefs &p) {
         // All four values differ from the defaults, so a skipped line would show in the
         // comparison.
         p.completionType = CompletionType::MenuCompletion;
         p.listCompletionsImmediately = false;
         p.completionPromptLimit.reset();
         p.historyDuplicates = HistoryDuplicates::IgnoreAll;
       }},
      {"a line without a colon", "editMode Vi\nbind\n", none},
      {"CR LF line ends",
       "editMode: Vi\r\nbellStyle: NoBell\r\ncompletionPaging: False\r\n"
       "maxHistorySize: Just 7\r\nbind: ctrl-x ctrl-a\r\nkeyseq: \"\\ESC[A\" up\r\n",
       [](Prefs &p) {
         // The CR counts as white space after the value. If it stuck to the last word, "Vi",
         // "ctrl-a" and "up" would no longer be recognised and their lines would be dropped.
         p.editMode = EditMode::Vi;
         p.bellStyle = BellStyle::NoBell;
         p.completionPaging = false;
         p.maxHistorySize = 7;
         p.customBindings[ctrlX] = {ctrlA};
         p.customKeySequences.emplace_back(std::nullopt, U"\x1b[A", simpleKey(UpKey));
       }},
      {"a byte-order mark stays in the first name",
       "\xEF\xBB\xBF"
       "editMode: Vi\nbellStyle: NoBell",
       [](Prefs &p) { p.bellStyle = BellStyle::NoBell; }},
      {"an invalid byte on the last line", "editMode: Vi\nbellStyle: NoBell\n# \xFF", none},
      {"a truncated sequence", "editMode: Vi\xC3", none},
      {"an encoded surrogate", "editMode: Vi\n\xED\xA0\x80\n", none},
      {"NUL bytes", std::string("editMode: Vi\0\0 junk\n\0\0\0\n", 24),
       [](Prefs &p) { p.editMode = EditMode::Vi; }},
      {"very deep parentheses", "editMode: " + longParens + "Vi" + longCloses,
       [](Prefs &p) { p.editMode = EditMode::Vi; }},
      {"very deep unmatched parentheses", "editMode: " + longParens + "Vi", none},
      {"a very long line", "bind: " + std::string(1000000, 'x'), none},
      // bind
      {"bind a key to a key", "bind: ctrl-x ctrl-a\n",
       [](Prefs &p) { p.customBindings[ctrlX] = {ctrlA}; }},
      {"bind a key to nothing", "bind: f1\n",
       [](Prefs &p) { p.customBindings[simpleKey(FunKey(1))] = {}; }},
      {"bind with a bad key name", "bind: ctrl-x nosuchkey\n", none},
      {"bind without words", "bind:   \n", none},
      {"bind splits only at the first colon", "bind: a:b\n", none},
      {"a later bind replaces", "bind: ctrl-x a\nbind: ctrl-a b\nbind: ctrl-x b c\n",
       [](Prefs &p) {
         // The second ctrl-x line replaces the whole list: [a] becomes [b,c], not [a,b,c]. The
         // binding of ctrl-a between them is untouched.
         p.customBindings[ctrlX] = {simpleChar(U'b'), simpleChar(U'c')};
         p.customBindings[ctrlA] = {simpleChar(U'b')};
       }},
      // keyseq
      {"keyseq with two words", "keyseq: \"\\ESC[1;5D\" ctrl-left\n",
       [](Prefs &p) { p.customKeySequences.emplace_back(std::nullopt, U"\x1b[1;5D", ctrlLeft); }},
      {"keyseq with a terminal", "keyseq: xterm \"\\ESC[1;5D\" ctrl-left\n",
       [](Prefs &p) { p.customKeySequences.emplace_back(U"xterm", U"\x1b[1;5D", ctrlLeft); }},
      {"keyseq with one or four words",
       "keyseq: \"\\ESC[1;5D\"\nkeyseq: a xterm \"\\ESC[1;5D\" ctrl-left\n", none},
      {"keyseq with a bad key name", "keyseq: \"\\ESC[1;5D\" ctrl-nosuchkey\n", none},
      {"keyseq without double quotes", "keyseq: \\ESC[1;5D ctrl-left\n", none},
      {"keyseq with an unterminated literal", "keyseq: \"\\ESC ctrl-left\n", none},
      {"keyseq with a bad escape", "keyseq: \"\\q\" f1\nkeyseq: \"\\x110000\" f1\n", none},
      {"keyseq a:b", "keyseq: a:b\n", none},
      {"keyseq: text after the closing quote", "keyseq: \"ab\"cd f2\n",
       [](Prefs &p) {
         // The literal ends at its closing quote and the "cd" stuck to it is dropped, so the
         // sequence is "ab".
         p.customKeySequences.emplace_back(std::nullopt, U"ab", simpleKey(FunKey(2)));
       }},
      {"keyseq escapes",
       "keyseq: \"\\^[O\\x41\\X4a\\o102\\O103\\67\\SOH\\SO\\&H\\&\\DEL\\SP\\a\\\\\\\"\\'\" f1\n",
       [](Prefs &p) {
         // Number escapes come in hexadecimal, octal and decimal: \x41 is A, \o102 is 66 or B, \67
         // is C. \& adds no character but ends the escape before it: \SO\&H gives 0x0E and then H,
         // where \SOH would give 0x01.
         p.customKeySequences.emplace_back(std::nullopt,
                                           U"\x1bO"
                                           U"AJBC"
                                           U"C\x01\x0eH\x7f \x07\\\"'",
                                           simpleKey(FunKey(1)));
       }},
      {"keyseq lines: the last comes first",
       "keyseq: \"\\ESCOA\" up\nkeyseq: xterm \"\\27[D\" left\n",
       [](Prefs &p) {
         // The expected list runs against file order: the xterm line, second in the file, stands
         // at the front. Its \27 is decimal, the same character as \ESC.
         p.customKeySequences.emplace_back(U"xterm", U"\x1b[D", simpleKey(LeftKey));
         p.customKeySequences.emplace_back(std::nullopt, U"\x1bOA", simpleKey(UpKey));
       }},
  };
  for (const auto &row : rows) {
    // A fresh copy for each row, so no change carries over to the next.
    Prefs expected = defaultPrefs;
    row.expected(expected);
    // Comparing text makes a failure print both records in full, and the row's name tells which
    // file it was. The loop goes on after a failure, so one run reports all failing rows.
    EXPECT_EQ(show(readPrefs(write(row.contents))), show(expected)) << row.what;
  }
}

TEST_F(PrefsFile, UnreadableFilesGiveTheDefaults) {
  EXPECT_EQ(show(readPrefs((dir_ / "missing").string())), defaultText);
  // A directory exists and may even open, but it can't be read as a file.
  EXPECT_EQ(show(readPrefs(dir_.string())), defaultText) << "a directory";
  // The explicit length keeps the NUL inside the name. Without it the view would end after "no",
  // and this would be just another missing file.
  EXPECT_EQ(show(readPrefs(std::string_view("no\0such", 7))), defaultText);
  // A lone surrogate has no valid UTF-8 form, so this path can't name a file by its encoded bytes.
  EXPECT_EQ(show(readPrefs(Kiln::Text(1, char32_t(0xD800)))), defaultText);
  // Root reads files whatever their permission bits say, so the check would fail there.
  if (::geteuid() != 0) {
    // The content differs from the defaults, so a read that did succeed would be noticed. TearDown
    // can still delete the file, since that takes write permission on the directory only.
    const std::string path = write("editMode: Vi\n");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    EXPECT_EQ(show(readPrefs(path)), defaultText) << "no read permission";
  }
  // The text path names the same file as its UTF-8 bytes.
  const std::string path = write("editMode: Vi\n");
  EXPECT_EQ(readPrefs(Kiln::fromUtf8(path)).editMode, EditMode::Vi);
}

TEST_F(PrefsFile, RandomJunkNeverEscapes) {
  // Lines of setting names followed by characters that the value readers
  // treat specially, and raw bytes; every file reads without an exception.
  std::mt19937 gen(6);
  // The empty name gives lines that start with a colon.
  const std::vector<std::string> names = {
      "bind", "keyseq", "editMode", "maxHistorySize", "completionPaging", "bellStyle", ""};
  // Holds the letters of Just, Nothing, True and Vi besides quotes, brackets and escape
  // characters, so that pieces of valid values can turn up by chance.
  const std::string pool = "\"\\()[],-^&xXoO0123456789ABCDEFJustNothingTrueVi \t\r";
  // The generator's seed is fixed, so a failing file comes up again on the next run. One file in
  // ten takes raw bytes, mostly not valid UTF-8; the others draw from the pool and so get past
  // decoding to the value readers.
  for (int file = 0; file < 300; ++file) {
    std::string contents;
    for (int line = 0; line < 20; ++line) {
      contents += names[gen() % names.size()] + ":";
      // Draws a length of 0 to 39 once, then counts down, so a line may have no value at all.
      for (unsigned k = gen() % 40; k > 0; --k)
        contents += file % 10 == 0 ? static_cast<char>(gen() % 256) : pool[gen() % pool.size()];
      contents += '\n';
    }
    EXPECT_NO_THROW(readPrefs(write(contents)));
  }
}

TEST(PrefsText, DefaultsAndAFullRecord) {
  EXPECT_EQ(show(defaultPrefs), defaultText);
  // Precedence 11 is that of a function argument, where a record needs parentheses.
  EXPECT_EQ(Kiln::showsPrec(11, defaultPrefs), "(" + defaultText + ")");

  Prefs p = defaultPrefs;
  p.bellStyle = BellStyle::NoBell;
  // A negative number after Just is printed in parentheses, as Just (-3), which is also the form
  // that the file format accepts.
  p.maxHistorySize = -3;
  p.completionPromptLimit.reset();
  // Bindings print in key order, not in the order added: ctrl-x comes before f1, and ctrl-Left,
  // which has a modifier, comes last.
  p.customBindings[simpleKey(FunKey(1))] = {};
  p.customBindings[ctrlX] = {ctrlA, metaChar(U'x')};
  // The space key prints as a bare space, so its list appears as "[ ]", unlike the empty "[]" of
  // f1.
  p.customBindings[ctrlLeft] = {simpleChar(U' ')};
  p.customKeySequences.emplace_back(U"xterm", U"\x1b[1;5D", ctrlLeft);
  // Sequences keep the order of the list. The character U+00E9 prints as the decimal escape \233.
  p.customKeySequences.emplace_back(std::nullopt, U"\x1bOA\u00e9", simpleKey(UpKey));
  const std::string text =
      "Prefs {bellStyle = NoBell, editMode = Emacs, maxHistorySize = Just (-3), "
      "historyDuplicates = AlwaysAdd, completionType = ListCompletion, completionPaging = True, "
      "completionPromptLimit = Nothing, listCompletionsImmediately = True, "
      "customBindings = fromList [(ctrl-x,[ctrl-a,meta-x]),(f1,[]),(ctrl-Left,[ ])], "
      "customKeySequences = [(Just \"xterm\",\"\\ESC[1;5D\",ctrl-Left),"
      "(Nothing,\"\\ESCOA\\233\",Up)]}";
  EXPECT_EQ(show(p), text);
  EXPECT_EQ(Kiln::showsPrec(11, p), "(" + text + ")");
}

TEST(PrefsText, EnumerationForms) {
  EXPECT_EQ(show(std::vector<BellStyle>{BellStyle::NoBell, BellStyle::VisualBell,
                                        BellStyle::AudibleBell}),
            "[NoBell,VisualBell,AudibleBell]");
  EXPECT_EQ(show(std::vector<HistoryDuplicates>{HistoryDuplicates::AlwaysAdd,
                                                HistoryDuplicates::IgnoreConsecutive,
                                                HistoryDuplicates::IgnoreAll}),
            "[AlwaysAdd,IgnoreConsecutive,IgnoreAll]");
  // A constructor without fields takes no parentheses, even as an argument.
  EXPECT_EQ(Kiln::showsPrec(11, EditMode::Vi), "Vi");
  EXPECT_EQ(show(CompletionType::MenuCompletion), "MenuCompletion");

  EXPECT_EQ(readEditMode(U"Vi"), EditMode::Vi);
  EXPECT_EQ(readEditMode(U"  ( (Emacs ) )  "), EditMode::Emacs);
  // Stricter than a line of a file, where words after the value are ignored.
  EXPECT_EQ(readEditMode(U"Vi x"), std::nullopt) << "the whole text must be the value";
  EXPECT_EQ(readEditMode(U"vi"), std::nullopt);
  EXPECT_EQ(readEditMode(U"(Vi"), std::nullopt);
  EXPECT_EQ(readBellStyle(U"VisualBell"), BellStyle::VisualBell);
  EXPECT_EQ(readHistoryDuplicates(U"IgnoreConsecutive"), HistoryDuplicates::IgnoreConsecutive);
  EXPECT_EQ(readCompletionType(U"ListCompletion "), CompletionType::ListCompletion);
  EXPECT_EQ(readEditModeList(U" [Vi, (Emacs) ,Vi] "),
            (std::vector<EditMode>{EditMode::Vi, EditMode::Emacs, EditMode::Vi}));
  // Parentheses may surround a whole list as well as its elements, and a list of blanks only is an
  // empty list, not a failure.
  EXPECT_EQ(readBellStyleList(U"([ ])"), std::vector<BellStyle>{});
  EXPECT_EQ(readCompletionTypeList(U"[ListCompletion,]"), std::nullopt);
  EXPECT_EQ(readHistoryDuplicatesList(U"[IgnoreAll"), std::nullopt);
  // Every form reads back.
  for (auto x : {BellStyle::NoBell, BellStyle::VisualBell, BellStyle::AudibleBell})
    EXPECT_EQ(readBellStyle(Kiln::fromUtf8(show(x))), x);
}

TEST(PrefsBindings, LookupKeyBinding) {
  Prefs p = defaultPrefs;
  p.customBindings[ctrlX] = {ctrlA, simpleChar(U'b')};
  p.customBindings[simpleKey(FunKey(1))] = {};
  EXPECT_EQ(lookupKeyBinding(ctrlX, p), (std::vector<Key>{ctrlA, simpleChar(U'b')}));
  // A key bound to nothing gives an empty list, so it differs from an unbound key, which gives
  // itself.
  EXPECT_EQ(lookupKeyBinding(simpleKey(FunKey(1)), p), std::vector<Key>{});
  // ctrl-a occurs only in the list bound to ctrl-x, not as a bound key, so it stands for itself.
  EXPECT_EQ(lookupKeyBinding(ctrlA, p), std::vector<Key>{ctrlA});
  // Keys are matched whole: ctrl-x with meta is another key.
  EXPECT_EQ(lookupKeyBinding(metaChar(0x18), p), std::vector<Key>{metaChar(0x18)});
}

} // namespace

} // namespace PrefsTest
