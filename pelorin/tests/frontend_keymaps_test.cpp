// The key maps of the character, key and password requests, run by the
// real command loop over the scripted terminal of the edit-mode kit.
#include <System/Console/Pelorin.hpp>
#include <System/Console/Pelorin/RunCommand.hpp>

#include "EditKit.hpp"

#include <Kiln/Show.hpp>
#include <Kiln/Utf8.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace FrontendKeymapsTest {

namespace {

namespace P = System::Console::Pelorin;
namespace RC = System::Console::Pelorin::RunCommand;
using EditKit::Line;

// Gives the table runner a request that reads one character. The loop's optional answer becomes a
// line of exactly one character, and no character stays std::nullopt, which is how a row spells
// end of input.
EditKit::Request charRequest() {
  return [](const EditKit::RequestArgs &r) -> Line {
    const std::optional<char32_t> c =
        RC::runCommandLoop(r.ops, r.prompt, P::acceptOneChar(), r.initial, r.ctx);
    // The explicit Line gives both branches of the conditional a common type; a bare text and
    // std::nullopt have none.
    return c ? Line(Kiln::Text(1, *c)) : std::nullopt;
  };
}

// Turns the yes-or-no answer into text so that the same rows can compare it. A refusal comes back
// as "False" and not as std::nullopt, so a row for ctrl-d must expect a line here, unlike one for
// the character request.
EditKit::Request anyKeyRequest() {
  return [](const EditKit::RequestArgs &r) -> Line {
    return RC::runCommandLoop(r.ops, r.prompt, P::anyKeyCommands(), r.initial, r.ctx) ? U"True"
                                                                                      : U"False";
  };
}

// The mask is captured by value because the returned function runs after this call has ended.
// Unlike the other two requests, this one does not use r.initial: the loop starts from a password
// state with nothing typed and the given mask.
EditKit::Request passwordRequest(std::optional<char32_t> mask) {
  return [mask](const EditKit::RequestArgs &r) -> Line {
    return RC::runCommandLoop(r.ops, r.prompt, P::passwordCommands(),
                              P::LineState::Password{Kiln::List<char32_t>(), mask}, r.ctx);
  };
}

// One scripted run and what it must leave behind. In lines, {} and {std::nullopt} differ: the
// first means that the request never finished, the second that it finished with end of input. The
// two counts come last and default to zero, so a row that names neither still checks that there
// was no bell and no clearing.
struct Row {
  const char *name;
  std::vector<EditKit::Step> keys;
  std::vector<Line> lines; // empty: the request still waits
  std::string shown;       // the line last drawn
  int bells = 0;
  int cleared = 0;
};

// Runs each row in a case of its own, so no row sees the state left by another. The checks are
// EXPECT and not ASSERT, so one failing row does not hide the rows after it; the row's name in the
// message tells which one failed.
void check(const EditKit::Request &request, const std::vector<Row> &rows) {
  for (const Row &row : rows) {
    EditKit::Case c;
    c.keys = row.keys;
    c.request = request;
    const EditKit::Outcome o = EditKit::run(c);
    // Whether the request finished is not stored in the row but derived from it: with {U"x"} it
    // must have finished, with {} it must still be waiting.
    EXPECT_EQ(o.finished, !row.lines.empty()) << row.name;
    EXPECT_EQ(o.lines, row.lines) << row.name;
    EXPECT_EQ(o.shown(), row.shown) << row.name;
    EXPECT_EQ(o.bells, row.bells) << row.name;
    EXPECT_EQ(o.cleared, row.cleared) << row.name;
  }
}

// Keys without a meaning here ring once and leave the request waiting, while ctrl-l clears without
// a bell. The row for 'xy' sends both characters as one block and must still get only x, with y
// not drawn either.
TEST(FrontendKeyMaps, GetInputChar) {
  check(charRequest(),
        {
            {"a character is shown and given", {"x"}, {U"x"}, "> x|"},
            {"the rest of the block is left", {"'xy'"}, {U"x"}, "> x|"},
            {"Enter rings and waits", {"Enter"}, {}, "> |", 1},
            {"Tab rings and waits", {"Tab"}, {}, "> |", 1},
            {"an arrow rings and waits", {"Left"}, {}, "> |", 1},
            {"meta-x rings and waits", {"meta-x"}, {}, "> |", 1},
            {"a function key rings and waits", {"f5"}, {}, "> |", 1},
            {"after the bell a character is taken", {"Enter", "z"}, {U"z"}, "> z|", 1},
            {"ctrl-l clears and waits", {"ctrl-l"}, {}, "> |", 0, 1},
            {"ctrl-l, then a character", {"ctrl-l", "q"}, {U"q"}, "> q|", 0, 1},
            {"ctrl-d is end of input", {"ctrl-d"}, {std::nullopt}, "> |"},
            // The empty line cannot show a lone mark, but it is the result.
            {"a combining mark",
             {std::vector<EditKit::PK::Key>{EditKit::PK::simpleChar(U'\u0301')}},
             {U"\u0301"},
             "> |"},
        });
}

// The drawn line stays "> |" in every row, since the key that ends the wait is not shown. Even
// ctrl-l counts as a key here instead of clearing the screen; ctrl-d alone gives "False".
TEST(FrontendKeyMaps, WaitForAnyKey) {
  check(anyKeyRequest(), {
                             {"a character", {"a"}, {U"True"}, "> |"},
                             {"Enter", {"Enter"}, {U"True"}, "> |"},
                             {"an arrow", {"Left"}, {U"True"}, "> |"},
                             {"meta-x", {"meta-x"}, {U"True"}, "> |"},
                             {"a function key", {"f5"}, {U"True"}, "> |"},
                             {"ctrl-l", {"ctrl-l"}, {U"True"}, "> |"},
                             {"ctrl-d", {"ctrl-d"}, {U"False"}, "> |"},
                         });
}

// Follows the typed text and the masks together: 'ab' draws two masks, Backspace leaves one, and
// Enter then returns "a". The meaning of ctrl-d depends on the text so far: after 'ab' it returns
// "ab", with nothing typed it is end of input.
TEST(FrontendKeyMaps, GetPasswordWithAMask) {
  check(passwordRequest(U'*'),
        {
            {"two characters show two masks", {"'ab'"}, {}, "> **|"},
            {"Backspace removes one", {"'ab' Backspace"}, {}, "> *|"},
            {"Enter gives what is left", {"'ab' Backspace Enter"}, {U"a"}, "> *|"},
            {"ctrl-d after typing ends as Enter", {"'ab' ctrl-d"}, {U"ab"}, "> **|"},
            {"ctrl-d with nothing typed is end of input", {"ctrl-d"}, {std::nullopt}, "> |"},
            {"Backspace with nothing typed rings no bell", {"Backspace"}, {}, "> |"},
            {"ctrl-l clears and waits", {"'a' ctrl-l"}, {}, "> *|", 0, 1},
            {"other keys ring", {"'a' Left"}, {}, "> *|", 1},
            {"Enter at once gives the empty text", {"Enter"}, {U""}, "> |"},
            {"blanks are characters", {"' a ' Enter"}, {U" a "}, "> ***|"},
        });
}

// Without a mask the cursor does not move either, so the length is not shown. The first row sends
// no Enter and therefore expects the request to be still waiting.
TEST(FrontendKeyMaps, GetPasswordWithoutAMask) {
  check(passwordRequest(std::nullopt),
        {
            {"nothing is shown", {"'secret'"}, {}, "> |"},
            {"the text is the result", {"'secret' Enter"}, {U"secret"}, "> |"},
        });
}

} // namespace

} // namespace FrontendKeymapsTest
