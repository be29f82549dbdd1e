// The capability renderer's Term operations through its drawing context: one
// batch per operation, the drawing state carried from one to the next.
#include "BackendHelpers.hpp"
#include "LineHelpers.hpp"
#include "TerminfoFixture.hpp"

#include <System/Console/Pelorin/Backend/Terminfo.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace BackendCapabilityTest {

namespace T = System::Console::Pelorin::Term;
namespace M = System::Console::Pelorin::Monads;
namespace P = System::Console::Pelorin::Backend::Posix;
namespace H = System::Console::Pelorin::Backend::Handle;
namespace TI = System::Console::Pelorin::Backend::Terminfo;
namespace Pr = System::Console::Pelorin::Prefs;
namespace LS = System::Console::Pelorin::LineState;
using BackendHelpers::lineChars;

namespace {

// The renderer opened for a test description, drawing on a recorder.
class CapabilityFixture {
public:
  explicit CapabilityFixture(const char *terminal) {
    TerminfoFixture::use();
    const char *old = std::getenv("TERM");
    const std::string saved = old ? old : "";
    ::setenv("TERM", terminal, 1);
    devNull_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    device_ = std::make_shared<BackendHelpers::RecordingDevice>(devNull_);
    out_ = H::mkHandle(device_, H::IOMode::WriteMode, "recorder");
    H::hSetEncoding(out_, BackendHelpers::lossyUtf8());
    const auto ext = P::Encoder::externalHandle(out_);
    rt_ = TI::runTerminfoDraw(P::Handles{ext, ext, [] {}});
    if (old)
      ::setenv("TERM", saved.c_str(), 1);
    else
      ::unsetenv("TERM");
  }
  ~CapabilityFixture() { ::close(devNull_); }

  bool opened() const { return rt_.has_value(); }

  // body(term, n) in one drawing computation at the given width.
  template <class F> void draw(std::int64_t width, F body) {
    const T::TermOps &ops = std::get<T::TermOps>(rt_->termOps);
    M::runReaderT_(Pr::defaultPrefs, M::Ctx{}, [&](M::Ctx c) {
      M::runReaderT_(T::Layout{width, 24}, c, [&](M::Ctx c2) {
        ops.evalTerm.eval(c2, [&](M::Ctx n) { body(*ops.evalTerm.term, n); });
      });
    });
  }
  std::vector<std::string> take() {
    std::vector<std::string> w;
    w.swap(device_->writes);
    return w;
  }
  const H::Handle &out() const { return out_; }

private:
  int devNull_ = -1;
  std::shared_ptr<BackendHelpers::RecordingDevice> device_;
  H::Handle out_ = H::stdoutHandle();
  std::optional<T::RunTerm> rt_;
};

using Writes = std::vector<std::string>;

TEST(CapabilityRenderer, OneBatchPerOperation) {
  CapabilityFixture f("pelorin-full");
  ASSERT_TRUE(f.opened());
  f.draw(10, [&](const T::Term &t, M::Ctx n) {
    T::drawLine(t, n, lineChars(U"> abc", U"de"));
    EXPECT_EQ(f.take(), Writes{"> abcde\x1b[2D"});
    // The second operation starts from where the first left the cursor.
    t.drawLineDiff(n, lineChars(U"> abc", U"de"), lineChars(U"> ab", U"cde"));
    EXPECT_EQ(f.take(), Writes{"\b"});
    // Printing past the margin: the blank and one step left of the newline
    // glitch, in the same batch as the text around them, then back up.
    t.drawLineDiff(n, lineChars(U"> ab", U"cde"), lineChars(U"> abxyzw", U"cde"));
    EXPECT_EQ(f.take(), Writes{"xyzwcd \be\r\x1b[A\x1b[8C"});
    t.printLines(n, {U"one", U"two"});
    EXPECT_EQ(f.take(), (Writes{"one\r\n", "two\r\n"}));
    t.ringBell(n, true);
    EXPECT_EQ(f.take(), Writes{"\a"});
    t.clearLayout(n);
    EXPECT_EQ(f.take(), Writes{"\x1b[H\x1b[2J"});
    t.moveToNextLine(n, lineChars(U""));
    EXPECT_EQ(f.take(), (Writes{"\r\n\r\n"})) << "the rows of the drawing are still recorded";
  });
}

TEST(CapabilityRenderer, MissingBellsWriteNothing) {
  CapabilityFixture f("pelorin-nobell");
  ASSERT_TRUE(f.opened());
  f.draw(10, [&](const T::Term &t, M::Ctx n) {
    t.ringBell(n, true);
    t.ringBell(n, false);
    EXPECT_EQ(f.take(), Writes{});
  });
}

TEST(CapabilityRenderer, AFailedWriteReachesTheCallerAndChangesNoState) {
  CapabilityFixture f("pelorin-full");
  ASSERT_TRUE(f.opened());
  f.draw(10, [&](const T::Term &t, M::Ctx n) {
    T::drawLine(t, n, lineChars(U"> ab"));
    f.take();
    const auto before = M::get<TI::DrawState>(n);
    H::hClose(f.out());
    EXPECT_THROW(t.drawLineDiff(n, lineChars(U"> ab"), lineChars(U"> abc")), Kiln::IOError);
    EXPECT_EQ(M::get<TI::DrawState>(n), before);
  });
}

TEST(CapabilityRenderer, SetUpDeclinesIncapableDescriptions) {
  for (const char *name : {"pelorin-noam", "pelorin-noleft", "pelorin-noel", "pelorin-nosuch"}) {
    CapabilityFixture f(name);
    EXPECT_FALSE(f.opened()) << name;
    EXPECT_EQ(f.take(), Writes{}) << name << ": a failed set-up writes nothing";
  }
}

} // namespace

} // namespace BackendCapabilityTest
