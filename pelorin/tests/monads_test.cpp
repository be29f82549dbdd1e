// Contexts: readers and states answered by type, outermost first; cells that
// keep what was put; the operations built on them.
#include <System/Console/Pelorin/Monads.hpp>
#include <System/Console/Pelorin/Prefs.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <Kiln/IORef.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace MonadsTest {

namespace {

using namespace System::Console::Pelorin::Monads;
using System::Console::Pelorin::Prefs::BellStyle;
using System::Console::Pelorin::Prefs::Prefs;
using System::Console::Pelorin::Term::Layout;

TEST(Monads, StateOutsideReaderAnswersByType) {
  Prefs p;
  p.bellStyle = BellStyle::VisualBell;
  runReaderT_(p, Ctx{}, [](Ctx r) {
    evalStateT_(Layout{80, 24}, r, [](Ctx c) {
      EXPECT_EQ(ask<Prefs>(c).bellStyle, BellStyle::VisualBell); // passes the state layer
      EXPECT_EQ(ask<Layout>(c), (Layout{80, 24}));               // the state, read as environment
      put(c, Layout{100, 30});
      EXPECT_EQ(ask<Layout>(c), (Layout{100, 30}));
      EXPECT_EQ(get<Layout>(c), (Layout{100, 30}));
      EXPECT_THROW(get<Prefs>(c), Kiln::ErrorCall); // a reader is no state
    });
  });
}

TEST(Monads, OutermostLayerAnswers) {
  runReaderT_(std::string("inner"), Ctx{}, [](Ctx c1) {
    evalStateT_(std::string("state"), c1, [](Ctx c2) {
      runReaderT_(std::string("outer"), c2, [](Ctx c3) {
        EXPECT_EQ(ask<std::string>(c3), "outer");
        EXPECT_EQ(get<std::string>(c3), "state"); // the reader passes get inward
        EXPECT_EQ(ask<std::string>(c3.below()), "state");
        EXPECT_EQ(ask<std::string>(c3.below().below()), "inner");
        EXPECT_EQ(c3.depth(), 3u);
      });
    });
  });
}

TEST(Monads, MissingLayerIsAMisuse) {
  try {
    ask<Layout>(Ctx{});
    FAIL();
  } catch (const Kiln::ErrorCall &e) {
    EXPECT_NE(e.message().find("ask: no layer of the context holds"), std::string::npos);
    EXPECT_NE(e.message().find("Layout"), std::string::npos);
  }
  EXPECT_THROW(put(Ctx{}, 3), Kiln::ErrorCall);
}

TEST(Monads, CellKeepsPutsAcrossAnException) {
  const auto cell = Kiln::newIORef(1);
  EXPECT_THROW(runReaderT_(cell, Ctx{},
                           [](Ctx c) {
                             EXPECT_EQ(get<int>(c), 1);
                             put(c, 2);
                             throw std::runtime_error("abandon");
                           }),
               std::runtime_error);
  const int seen = runReaderT_(cell, Ctx{}, [](Ctx c) { return get<int>(c); });
  EXPECT_EQ(seen, 2);
}

TEST(Monads, StateIsLostWithTheComputation) {
  // A state layer started inside the computation is gone with it; a catch
  // inside the state layers starts its handler from the states at entry,
  // while cells keep what was put.
  const auto cell = Kiln::newIORef(std::string("cell0"));
  runReaderT_(cell, Ctx{}, [](Ctx r) {
    evalStateT_(10, r, [](Ctx c) {
      const int fromHandler = catchCtx<std::runtime_error>(
          c,
          [](Ctx cc) -> int {
            put(cc, 11);
            put(cc, std::string("cell1"));
            throw std::runtime_error("x");
          },
          [&](const std::runtime_error &) { return get<int>(c); });
      EXPECT_EQ(fromHandler, 10);
      EXPECT_EQ(get<int>(c), 10);
      EXPECT_EQ(get<std::string>(c), "cell1");
      // Without an exception the changes stay.
      catchCtx<std::runtime_error>(
          c,
          [](Ctx cc) {
            put(cc, 12);
            return 0;
          },
          [](const std::runtime_error &) { return 0; });
      EXPECT_EQ(get<int>(c), 12);
    });
  });
}

// A value that counts the times it is assigned.
struct Counted {
  int value = 0;
  static inline int assignments = 0;
  Counted() = default;
  explicit Counted(int v) : value(v) {}
  Counted(const Counted &) = default;
  Counted &operator=(const Counted &o) {
    ++assignments;
    value = o.value;
    return *this;
  }
};

TEST(Monads, DerivedOperations) {
  evalStateT_(Counted(5), Ctx{}, [](Ctx c) {
    Counted::assignments = 0;
    const int r = update<Counted>(c, [](const Counted &s) { return std::pair(s.value * 2, s); });
    EXPECT_EQ(r, 10);
    EXPECT_EQ(Counted::assignments, 1); // an unchanged state is still put
    modify<Counted>(c, [](Counted s) { return Counted(s.value + 1); });
    EXPECT_EQ(gets<Counted>(c, [](const Counted &s) { return s.value; }), 6);
  });
  runReaderT_(Layout{3, 4}, Ctx{}, [](Ctx c) {
    EXPECT_EQ(asks<Layout>(c, [](const Layout &l) { return l.width * l.height; }), 12);
  });
}

TEST(Monads, OrElseRunsTheFallbackOnlyWithoutAValue) {
  int fallbacks = 0;
  auto fallback = [&](Ctx) {
    ++fallbacks;
    return 9;
  };
  EXPECT_EQ(orElse(
                Ctx{}, [](Ctx) { return std::optional<int>(); }, fallback),
            9);
  EXPECT_EQ(fallbacks, 1);
  EXPECT_EQ(orElse(
                Ctx{}, [](Ctx) { return std::optional<int>(4); }, fallback),
            4);
  EXPECT_EQ(fallbacks, 1);
}

} // namespace

} // namespace MonadsTest
