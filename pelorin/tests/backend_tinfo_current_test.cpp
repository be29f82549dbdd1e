// The renderer's look-ups leave the program's own current terminal
// description current. (This file alone includes the terminfo header, whose
// macros would clash with the renderer's names.)
#include "TerminfoFixture.hpp"

#include "Backend/Terminfo/Tinfo.hpp"

#include <gtest/gtest.h>

#include <curses.h>
#include <stdexcept>
#include <term.h>

namespace BackendTinfoCurrentTest {

namespace Tinfo = System::Console::Pelorin::Backend::Tinfo;

namespace {

TEST(TerminfoCurrent, LookupsRestoreTheCurrentDescription) {
  TerminfoFixture::use();
  int err = 0;
  ASSERT_EQ(setupterm("pelorin-full", -1, &err), OK);
  TERMINAL *const mine = cur_term;
  ASSERT_EQ(tigetflag("xenl"), 1);

  const auto other = Tinfo::load("pelorin-noxenl", -1);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(cur_term, mine) << "loading";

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
  EXPECT_EQ(tigetflag("xenl"), 1);

  set_curterm(nullptr);
  del_curterm(mine);
}

} // namespace

} // namespace BackendTinfoCurrentTest
