// Long runs of commands cost heap, not stack: self-repeating key maps, long
// chains of sequencing nested either way, and releasing them, all on a
// thread with a small stack.
#include "CommandInterpreter.hpp"

#include <System/Console/Pelorin/Command.hpp>

#include <KilnTest/SmallStack.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace CommandChainTest {

namespace {

using namespace System::Console::Pelorin::Command;
using namespace System::Console::Pelorin::Key;
using PelorinTest::End;
using PelorinTest::interpret;
using PelorinTest::Record;
using System::Console::Pelorin::LineState::insertChar;
using System::Console::Pelorin::LineState::InsertMode;

using Line = std::optional<Kiln::Text>;
using LC = Command<InsertMode, Line>;

// Counts the levels of a self-repeating map that exist at once.
struct Level {
  static inline std::size_t live = 0;
  static inline std::size_t maxLive = 0;
  static inline std::size_t built = 0;
  Level() { note(); }
  Level(const Level &) { note(); }
  ~Level() { --live; }
  static void note() {
    ++live;
    maxLive = std::max(maxLive, live);
  }
};

TEST(CommandChain, SelfRepeatingKeyMapOverManyKeys) {
  constexpr std::size_t n = PelorinTest::longRun(100000, 20000);
  Level::live = Level::maxLive = Level::built = 0;
  KilnTest::runOnSmallStack([&] {
    const KeyCommand<InsertMode, Line> loop =
        fixKeyMap<LC>([](const KeyCommand<InsertMode, Line> &self) {
          ++Level::built;
          const Level level;
          return choiceCmd({
              bindKey(simpleChar(U'\n'), finish<InsertMode>),
              andThen(changeFromChar(insertChar),
                      [self, level](const InsertMode &s) { return keyCommand(self)(s); }),
          });
        });
    std::vector<Key> keys(n, simpleChar(U'x'));
    keys.push_back(simpleChar(U'\n'));
    keys.push_back(simpleChar(U'y'));
    auto r = interpret(keyCommand(loop)(InsertMode{}), {}, keys, {}, Record::CountsOnly);
    ASSERT_EQ(r.end, End::Finished);
    EXPECT_EQ(r.result, Line(Kiln::Text(n, U'x')));
    EXPECT_EQ(r.effectCount, n);
    EXPECT_EQ(r.unused, std::vector<Key>{simpleChar(U'y')});
  });
  // One level per key that reached the map, and only a few alive at once.
  EXPECT_EQ(Level::built, n + 1);
  EXPECT_LE(Level::maxLive, 8u); // a constant, whatever the number of keys
  EXPECT_EQ(Level::live, 0u);
}

TEST(CommandChain, UnboundedTreeIsBuiltOnlyAsFarAsKeysArrive) {
  std::size_t built = 0;
  const KeyMap<CmdM<int>> counter = fixKeyMap<CmdM<int>>([&built](const KeyMap<CmdM<int>> &self) {
    ++built;
    return bindKey(simpleChar(U'a'), getKey(self));
  });
  auto r = interpret(getKey(counter), {}, {simpleChar(U'a'), simpleChar(U'a')});
  EXPECT_EQ(r.end, End::WaitingForKey);
  EXPECT_EQ(built, 2u); // one level per key; the map waiting for a third is not built
}

TEST(CommandChain, LeftNestedBindsRunAndReleaseWithoutStackDepth) {
  KilnTest::runOnSmallStack([] {
    constexpr int n = static_cast<int>(PelorinTest::longRun(200000, 40000));
    CmdM<int> acc = pure(0);
    for (int i = 0; i < n; ++i)
      acc = bindCmd(acc, [](const int &x) { return pure(x + 1); });
    EXPECT_EQ(interpret(acc, {}, {}).result, n);

    CmdM<int> withEffects = pure(0);
    for (int i = 0; i < n; ++i)
      withEffects = bindCmd(withEffects,
                            [](const int &x) { return seqRight(effect(RingBell{}), pure(x + 1)); });
    auto r = interpret(withEffects, {}, {}, {}, Record::CountsOnly);
    EXPECT_EQ(r.result, n);
    EXPECT_EQ(r.effectCount, static_cast<std::size_t>(n));
  });
}

TEST(CommandChain, RightNestedBindsRunWithoutStackDepth) {
  KilnTest::runOnSmallStack([] {
    constexpr int n = static_cast<int>(PelorinTest::longRun(200000, 40000));
    std::function<CmdM<int>(const int &)> step = [&step](const int &x) {
      if (x == n)
        return pure(x);
      return bindCmd(cmdM([x](Ctx) { return pure(x + 1); }), step);
    };
    auto r = interpret(bindCmd(pure(0), step), {}, {});
    EXPECT_EQ(r.result, n);
    EXPECT_EQ(r.actions, static_cast<std::size_t>(n));
  });
}

TEST(CommandChain, LongCommandSequencesAndTreesRelease) {
  KilnTest::runOnSmallStack([] {
    using IC = Command<InsertMode, InsertMode>;
    constexpr int n = static_cast<int>(PelorinTest::longRun(200000, 40000));
    const IC step([](const InsertMode &s) { return pure(insertChar(U'z', s)); });
    IC chain = step;
    for (int i = 1; i < n; ++i)
      chain = seqCmd(step, chain);
    auto r = interpret(chain(InsertMode{}), {}, {});
    ASSERT_TRUE(r.result);
    EXPECT_EQ(r.result->before.size(), static_cast<std::size_t>(n));

    CmdM<int> effects = pure(1);
    for (int i = 0; i < n; ++i)
      effects = doEffect(RingBell{}, effects);
    EXPECT_EQ(interpret(effects, {}, {}, {}, Record::CountsOnly).effectCount,
              static_cast<std::size_t>(n));
  });
}

// Counts the copies of it that exist.
struct Probe {
  static inline long live = 0;
  Probe() { ++live; }
  Probe(const Probe &) { ++live; }
  ~Probe() { --live; }
};

// Releasing a tree lets go of the parts it holds one after another, not by
// nesting: a tree whose key map holds many maps at once (more than the parts
// put aside without an allocation), inside a chain of such trees, still
// releases every part once.
TEST(CommandChain, WideTreesReleaseEveryPart) {
  KilnTest::runOnSmallStack([] {
    for (const std::size_t width : {std::size_t{1}, std::size_t{33}, std::size_t{1000}}) {
      {
        CmdM<int> tree = pure(0);
        for (int level = 0; level < 50; ++level) {
          std::vector<KeyMap<CmdM<int>>> maps;
          for (std::size_t i = 0; i < width; ++i)
            maps.push_back(KeyMap<CmdM<int>>(
                [p = Probe()](const Key &) -> std::optional<KeyConsumed<CmdM<int>>> {
                  return std::nullopt;
                }));
          maps.push_back(bindKey(simpleChar(U'x'), tree));
          tree = bindCmd(getKey(choiceCmd(std::move(maps))), [](int x) { return pure(x + 1); });
        }
        EXPECT_EQ(Probe::live, static_cast<long>(50 * width)) << width;
        const std::vector<Key> keys(50, simpleChar(U'x'));
        const auto r = interpret(tree, {}, keys);
        ASSERT_TRUE(r.result) << width;
        EXPECT_EQ(*r.result, 50) << width;
      }
      EXPECT_EQ(Probe::live, 0) << width;
    }
  });
}

} // namespace

} // namespace CommandChainTest
