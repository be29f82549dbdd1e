// The window size: the getters and the order in which they are asked.
#include "BackendHelpers.hpp"

#include <System/Console/Pelorin/Backend/Posix.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <pty.h>
#include <sys/ioctl.h>

namespace BackendLayoutTest {

namespace P = System::Console::Pelorin::Backend::Posix;
namespace H = System::Console::Pelorin::Backend::Handle;
namespace Enc = System::Console::Pelorin::Backend::Posix::Encoder;
using System::Console::Pelorin::Term::Layout;

namespace {

// Sets (or with nullptr unsets) an environment variable for one test.
class EnvVar {
public:
  EnvVar(const char *name, const char *value) : name_(name) {
    // Copied before the variable is changed, since the pointer from getenv may not survive setenv
    // or unsetenv.
    if (const char *old = std::getenv(name))
      old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

private:
  std::string name_;
  std::optional<std::string> old_;
};

TEST(WindowSize, TheFirstUsableAnswerWins) {
  std::vector<int> asked;
  auto getter = [&](int id, std::optional<Layout> answer) -> P::LayoutGetter {
    // The closure outlives the call that makes it, so id and answer are captured by value; asked
    // is shared by reference to record the order of all the calls.
    return [&asked, id, answer] {
      asked.push_back(id);
      return answer;
    };
  };
  // A Layout is width, then height. The first getter has no answer, the second is refused because
  // its height of 2 is too small, the third is taken and the fourth is not asked.
  EXPECT_EQ(P::tryGetLayouts({getter(1, std::nullopt), getter(2, Layout{200, 2}),
                              getter(3, Layout{132, 50}), getter(4, Layout{90, 30})}),
            (Layout{132, 50}));
  EXPECT_EQ(asked, (std::vector<int>{1, 2, 3})) << "each once, in order, none after the answer";

  // The smallest accepted size is 3 in both directions. A 2 in either one refuses the answer, and
  // when no getter is left the size is 80 by 24.
  EXPECT_EQ(P::tryGetLayouts({getter(5, Layout{3, 3})}), (Layout{3, 3}));
  EXPECT_EQ(P::tryGetLayouts({getter(6, Layout{2, 50}), getter(7, Layout{50, 2})}),
            (Layout{80, 24}));
  EXPECT_EQ(P::tryGetLayouts({}), (Layout{80, 24}));
}

TEST(WindowSize, RowsAndColumnsFromTheEnvironment) {
  struct Row {
    const char *rows, *columns;
    std::optional<Layout> layout;
  };
  // White space around a number is allowed, but anything else after it spoils the answer, and both
  // variables are needed. No size limit applies at this stage: -5 comes back as it is.
  const std::vector<Row> rows = {
      {"50", "132", Layout{132, 50}},
      {" 40 ", "\t80\n", Layout{80, 40}},
      {"-5", "80", Layout{80, -5}},
      {"abc", "80", std::nullopt},
      {"40x", "80", std::nullopt},
      {"", "80", std::nullopt},
      {"40", nullptr, std::nullopt},
      {nullptr, "80", std::nullopt},
      {"99999999999999999999", "80", std::nullopt}, // out of range
  };
  for (const Row &r : rows) {
    EnvVar rowsVar("ROWS", r.rows), colsVar("COLUMNS", r.columns);
    // The first call makes the getter, the second one asks it.
    EXPECT_EQ(P::envLayout()(), r.layout)
        << (r.rows ? r.rows : "unset") << " " << (r.columns ? r.columns : "unset");
  }
}

TEST(WindowSize, TheTerminalsOwnSize) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const H::Handle out = H::fdToHandle(slave, H::IOMode::WriteMode, "pty", false);
  const P::Handles handles{Enc::externalHandle(out), Enc::externalHandle(out), [] {}};
  auto setSize = [&](unsigned short cols, unsigned short rows) {
    winsize ws{};
    ws.ws_col = cols;
    // The size is set at the master and read at the slave, as both ends of a pseudo-terminal share
    // one size.
    ws.ws_row = rows;
    ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &ws), 0);
  };
  // Both are unset so that the environment cannot answer once the terminal's own size is refused;
  // otherwise the 200 by 2 case might not reach the default.
  EnvVar rowsVar("ROWS", nullptr), colsVar("COLUMNS", nullptr);
  setSize(100, 30);
  EXPECT_EQ(P::ioctlLayout(out)(), (Layout{100, 30}));
  EXPECT_EQ(P::tryGetLayouts(P::posixLayouts(handles)), (Layout{100, 30}));
  setSize(200, 2);
  EXPECT_EQ(P::tryGetLayouts(P::posixLayouts(handles)), (Layout{80, 24}));
  setSize(3, 3);
  EXPECT_EQ(P::tryGetLayouts(P::posixLayouts(handles)), (Layout{3, 3}));
  ::close(master);
  ::close(slave);

  // An output that is not a terminal: the environment answers.
  BackendHelpers::Pipe pipe;
  const H::Handle pipeOut = H::fdToHandle(pipe.w, H::IOMode::WriteMode, "pipe", false);
  // A pipe has no window size, so the request fails and the getter gives no answer instead of
  // throwing.
  EXPECT_EQ(P::ioctlLayout(pipeOut)(), std::nullopt);
  // These save the unset state made above. They are destroyed first, so the earlier pair still
  // restores the values from before the test.
  EnvVar rows("ROWS", "50"), cols("COLUMNS", "132");
  const P::Handles pipeHandles{Enc::externalHandle(pipeOut), Enc::externalHandle(pipeOut), [] {}};
  EXPECT_EQ(P::tryGetLayouts(P::posixLayouts(pipeHandles)), (Layout{132, 50}));
}

} // namespace

} // namespace BackendLayoutTest
