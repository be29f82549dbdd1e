// The renderer's look-ups leave the program's own current terminal
// description current. (This file alone includes the terminfo header, whose
// macros would clash with the renderer's names.)
#include "TerminfoFixture.hpp"

#include "Backend/Terminfo/Tinfo.hpp"

#include <gtest/gtest.h>

#include <curses.h>
#include <stdexcept>
#include <string>
#include <term.h>
#include <vector>

namespace BackendTinfoCurrentTest {

namespace Tinfo = System::Console::Pelorin::Backend::Tinfo;

namespace {

TEST(TerminfoCurrent, LookupsRestoreTheCurrentDescription) {
  TerminfoFixture::use();
  int err = 0;
  // With an error pointer setupterm returns on failure; with a null one it would print a message
  // and exit the process.
  ASSERT_EQ(setupterm("pelorin-full", -1, &err), OK);
  // Kept to compare identity: the same pointer must be current again after each look-up, not
  // merely an equal description.
  TERMINAL *const mine = cur_term;
  ASSERT_EQ(tigetflag("xenl"), 1);

  const auto other = Tinfo::load("pelorin-noxenl", -1);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(cur_term, mine) << "loading";

  // Starts as the opposite of the expected answer, so a callback that never runs fails the test.
  bool insideXenl = true;
  Tinfo::withCurrent(*other, [&](const Tinfo::Lookup &l) {
    insideXenl = l.flag("xenl");
    EXPECT_NE(cur_term, mine);
  });
  EXPECT_FALSE(insideXenl);
  EXPECT_EQ(cur_term, mine) << "after a group";

  EXPECT_THROW(
      Tinfo::withCurrent(*other, [](const Tinfo::Lookup &) { throw std::runtime_error("x"); }),
      std::runtime_error);
  EXPECT_EQ(cur_term, mine) << "after a group that threw";

  EXPECT_FALSE(Tinfo::load("pelorin-no-such-terminal", -1).has_value());
  EXPECT_EQ(cur_term, mine) << "after a failed load";
  // The pointer alone would not show that the description still answers, so one flag is read
  // through it again.
  EXPECT_EQ(tigetflag("xenl"), 1);

  // Cleared first, so that cur_term does not point at the description being freed.
  set_curterm(nullptr);
  del_curterm(mine);
}

// tputs takes a plain function without a context argument, so putPad finds its string here; it is
// set only around the tputs call.
std::string *padOut = nullptr;
int putPad(int c) {
  padOut->push_back(static_cast<char>(c));
  return c;
}

// Capabilities filled in and padded by the renderer's own shortcuts give
// the library's bytes.
TEST(TerminfoCurrent, ParametersAndPaddingAsTheLibraryWritesThem) {
  TerminfoFixture::use();
  const auto d = Tinfo::load("pelorin-full", -1);
  ASSERT_TRUE(d.has_value());
  // Plain single-parameter forms stand beside ones that need more care: a parameter used twice,
  // %c, %i, a literal percent sign, and padding.
  const std::vector<std::string> caps = {
      "\x1b[%p1%dC", "\x1b[%p1%dA", "%p1%d", "x%p1%dy%p1%d", "%p1%c",      "\x1b[%i%p1%dX",
      "%%%p1%d",     "\x1b[%p1%d",  "abc",   "\x1b[K",       "\x1b[K$<5>", "$<2*>\r",
  };
  Tinfo::withCurrent(*d, [&](const Tinfo::Lookup &l) {
    for (const std::string &cap : caps) {
      for (const int p : {0, 1, 7, 80, 1250}) {
        const char *lib = tiparm(cap.c_str(), p);
        // The library's result is copied at once, because tiparm reuses its buffer on the next
        // call; a null result counts as an empty string.
        EXPECT_EQ(l.withParameter(cap, p), lib ? std::string(lib) : std::string())
            << cap << " " << p;
      }
      std::string out;
      padOut = &out;
      tputs(cap.c_str(), 1, putPad);
      padOut = nullptr;
      EXPECT_EQ(l.padded(cap, 1), out) << cap;
    }
  });
}

} // namespace

} // namespace BackendTinfoCurrentTest
