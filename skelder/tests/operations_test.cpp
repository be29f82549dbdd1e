// The forcing operations: what each evaluates, in which order, and what a
// failure on the way leaves behind.
#include "Probe.hpp"

#include <Control/Skelder.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/Lazy.hpp>
#include <Kiln/List.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace OperationsTest {

namespace {

namespace S = Control::Skelder;
using Kiln::Lazy;
using SkelderTest::failureOf;
using SkelderTest::Log;
using SkelderTest::Probe;

using Cells = std::vector<Lazy<int>>;

// The log shows depth before breadth: the first component's thunk, then both of its cells, and
// only then the second component.
TEST(Operations, RnfEvaluatesEverythingReachableInOrder) {
  Probe p;
  const auto inner = p.lazy<Cells>("outer", Cells{p.value("a"), p.value("b")});
  const std::pair<Lazy<Cells>, Lazy<int>> x{inner, p.value("c")};
  EXPECT_EQ(S::rnf(x), Kiln::unit);
  EXPECT_EQ(p.log(), (Log{"outer", "a", "b", "c"}));
  EXPECT_TRUE(x.second.isEvaluated());
}

TEST(Operations, SkelderEvaluatesTheFirstThenTheSecondOutermost) {
  Probe p;
  const auto first = std::make_pair(p.value("x1"), p.value("x2"));
  const auto second =
      p.lazy<std::pair<Lazy<int>, Lazy<int>>>("y", std::make_pair(p.value("y1"), p.value("y2")));
  const auto y = S::skelder(first, second);
  // What comes back is a handle on the very thunk passed in, not a new one holding an equal value.
  EXPECT_TRUE(y.sharesWith(second));
  EXPECT_EQ(p.log(), (Log{"x1", "x2", "y"})); // y to its outermost constructor only
  // y is already evaluated, so this force logs nothing more and just gives access to the pair,
  // whose first cell is still pending.
  EXPECT_FALSE(y.force().first.isEvaluated());
}

TEST(Operations, SkelderNeverTouchesTheSecondWhenTheFirstFails) {
  Probe p;
  const auto first = std::make_pair(p.value("x1"), p.failing("x2"));
  // This cell would succeed if asked, so its pending state can only mean that the failure in first
  // came before it.
  const auto second = p.value("y");
  EXPECT_EQ(failureOf([&] { S::skelder(first, second); }), "x2");
  EXPECT_FALSE(second.isEvaluated());
  EXPECT_EQ(p.log(), (Log{"x1", "x2"}));
}

TEST(Operations, ForceGivesBackTheSameObject) {
  Probe p;
  const Cells evaluated{Lazy<int>::ready(1), Lazy<int>::ready(2)};
  // The addresses are compared because equal contents would not show whether a copy was made.
  EXPECT_EQ(&S::force(evaluated), &evaluated);

  const Cells pending{p.value("a"), p.value("b")};
  // Bound as a reference on purpose: a plain auto would copy the vector and the address check
  // would fail.
  const Cells &same = S::force(pending);
  EXPECT_EQ(&same, &pending);
  EXPECT_TRUE(pending[1].isEvaluated());

  // An rvalue is moved through: the result shares the thunks.
  Cells moving{p.value("c")};
  // A second handle has to be taken before the move, as the vector gives up its elements there.
  const Lazy<int> c = moving[0];
  const Cells out = S::force(std::move(moving));
  EXPECT_TRUE(out[0].sharesWith(c));
  EXPECT_TRUE(c.isEvaluated());
}

TEST(Operations, RwhnfStopsAtTheOutermostConstructor) {
  Probe p;
  // Both components raise when forced, so any step past the pair itself would fail the test.
  const auto pair = std::make_pair(p.failing("first"), p.failing("second"));
  // A pair that is already built has its outermost constructor, which leaves nothing to do.
  EXPECT_EQ(S::rwhnf(pair), Kiln::unit);
  const auto boxed = p.lazy("box", pair);
  EXPECT_EQ(S::rwhnf(boxed), Kiln::unit);
  EXPECT_TRUE(boxed.isEvaluated());
  // For a lazy list the outermost constructor is the first cell. The delayed spine runs and notes
  // "cell", while the failing head inside it is left alone.
  const auto cells = Kiln::LazyList<Lazy<int>>::delay([&] {
    p.note("cell");
    return Kiln::LazyList<Lazy<int>>::cons(p.failing("head"), Kiln::LazyList<Lazy<int>>());
  });
  S::rwhnf(cells);
  EXPECT_EQ(p.log(), (Log{"box", "cell"}));
}

TEST(Operations, ApplyNFEvaluatesTheArgumentBeforeTheFunction) {
  Probe p;
  const Cells ok{p.value("a", 1), p.value("b", 2)};
  const int sum = S::applyNF(
      [&](const Cells &xs) {
        // Already evaluated when the function runs.
        EXPECT_TRUE(xs[0].isEvaluated() && xs[1].isEvaluated());
        return xs[0].force() + xs[1].force();
      },
      ok);
  EXPECT_EQ(sum, 3);

  // Raised by the function alone, so a count of 0 shows that a failing argument keeps it from
  // being entered.
  int calls = 0;
  const Cells bad{p.failing("c")};
  EXPECT_EQ(failureOf([&] { S::applyNF([&](const Cells &) { return ++calls; }, bad); }), "c");
  EXPECT_EQ(calls, 0);
}

TEST(Operations, FmapNFOverAnOptionalContext) {
  Probe p;
  int calls = 0;
  // The name of the new cell carries the argument, so "r7" in the log proves both that build
  // received 7 and that its result was evaluated.
  const auto build = [&](int n) {
    ++calls;
    return Cells{p.value("r" + std::to_string(n))};
  };
  const auto none = S::fmapNF(build, std::optional<int>());
  EXPECT_FALSE(none.has_value());
  EXPECT_EQ(calls, 0);

  const auto some = S::fmapNF(build, std::optional<int>(7));
  ASSERT_TRUE(some.has_value());
  EXPECT_TRUE((*some)[0].isEvaluated());
  EXPECT_EQ(p.log(), (Log{"r7"}));

  // Here the function itself succeeds; the failure comes from evaluating the cells it returned and
  // passes out through fmapNF.
  EXPECT_EQ(failureOf([&] {
              S::fmapNF([&](int) { return Cells{p.failing("bad")}; }, std::optional<int>(1));
            }),
            "bad");
}

TEST(Operations, FmapNFOverAThunkWaitsUntilForced) {
  Probe p;
  const auto c = p.value("c", 4);
  // The lambda refers to p and is run later, so the probe has to outlive the mapped thunk.
  const auto mapped = S::fmapNF([&](int n) { return Cells{p.value("y", n * 2)}; }, c);
  EXPECT_TRUE(p.log().empty());
  // Forcing mapped first forces c, which gives 4, and then builds a cell holding 4 * 2 = 8.
  EXPECT_EQ(mapped.force()[0].force(), 8);
  EXPECT_EQ(p.log(), (Log{"c", "y"}));

  // The result's deep evaluation fails: so does the mapped thunk.
  const auto failing = S::fmapNF([&](int) { return Cells{p.failing("z")}; }, c);
  // Only the outer thunk is forced, and z is not asked for directly. That "z" still surfaces shows
  // that evaluating the result is part of the mapped thunk's own work.
  EXPECT_EQ(failureOf([&] { failing.force(); }), "z");
  EXPECT_TRUE(failing.hasFailed());
}

TEST(Operations, Rnf1AndRnf2AgreeWithRnf) {
  // Gives each variant its own probe and hands back the log, so the runs cannot share evaluated
  // cells.
  const auto run = [](const std::function<void(const Probe &)> &f) {
    Probe p;
    f(p);
    return p.log();
  };
  const auto list = [](const Probe &p) {
    return Kiln::List<Lazy<int>>{p.value("a"), p.failing("b"), p.value("c")};
  };
  // failureOf absorbs the failure of b, which lets the log up to that point be returned and
  // compared.
  const Log viaRnf = run([&](const Probe &p) { failureOf([&] { S::rnf(list(p)); }); });
  const Log viaRnf1 = run([&](const Probe &p) {
    failureOf([&] { S::rnf1<S::Con<Kiln::List>, Lazy<int>>()(list(p)); });
  });
  // The first log is pinned to fixed names before the two are compared; otherwise two empty logs
  // would also agree.
  EXPECT_EQ(viaRnf, (Log{"a", "b"}));
  EXPECT_EQ(viaRnf1, viaRnf);

  const auto pair = [](const Probe &p) {
    return std::make_pair(p.lazy<Cells>("l", Cells{p.value("l1")}), p.value("r"));
  };
  const Log pairRnf = run([&](const Probe &p) { S::rnf(pair(p)); });
  // Both component types are named explicitly, and the call returns the function that is then
  // applied to the pair.
  const Log pairRnf2 =
      run([&](const Probe &p) { S::rnf2<S::Con<std::pair>, Lazy<Cells>, Lazy<int>>()(pair(p)); });
  EXPECT_EQ(pairRnf, (Log{"l", "l1", "r"}));
  EXPECT_EQ(pairRnf2, pairRnf);
}

TEST(Operations, LiftRnfCallsTheElementFunctionOnEachElementInOrder) {
  Probe p;
  const Kiln::List<Lazy<int>> xs{p.value("a", 1), p.value("b", 2)};
  std::vector<int> seen;
  // The forcing is done by this function, not by the list instance, as the failing cell further
  // down shows.
  S::liftRnf<S::Con<Kiln::List>>([&](const Lazy<int> &x) { seen.push_back(x.force()); }, xs);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  // The function decides what happens to the elements: here nothing.
  const Kiln::List<Lazy<int>> ys{p.failing("untouched")};
  S::liftRnf<S::Con<Kiln::List>>([](const Lazy<int> &) {}, ys);
  EXPECT_FALSE(ys.head().isEvaluated());
}

// After a failure every forcing operation raises the same failure again: the
// parts before it stay evaluated, the parts after it are never touched.
TEST(Operations, EachForcingOperationAfterAFailure) {
  using Value = std::pair<Cells, Lazy<int>>;
  struct Row {
    const char *name;
    std::function<void(const Value &)> run;
  };
  const std::vector<Row> rows = {
      {"rnf", [](const Value &v) { S::rnf(v); }},
      {"force", [](const Value &v) { S::force(v); }},
      {"skelder", [](const Value &v) { S::skelder(v, 0); }},
      {"applyNF", [](const Value &v) { S::applyNF([](const Value &) { return 0; }, v); }},
      {"liftRnf2",
       [](const Value &v) {
         // rnfOf supplies each component's own deep evaluation, which makes the lifted form follow
         // the same path as rnf.
         S::liftRnf2<S::Con<std::pair>>(S::rnfOf<Cells>, S::rnfOf<Lazy<int>>, v);
       }},
      {"rnf2", [](const Value &v) { S::rnf2<S::Con<std::pair>, Cells, Lazy<int>>()(v); }},
      {"fmapNF",
       [](const Value &v) {
         // The optional holds a copy of v, but the copied cells share their thunks with it, so the
         // checks on v below still see what happened.
         S::fmapNF([](const Value &x) { return x; }, std::optional<Value>(v));
       }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Probe p;
    // The failure sits in the middle of the first component, so there is something before it,
    // something after it in the same vector, and a second component still to come.
    const Value v{Cells{p.value("a"), p.failing("b"), p.value("c")}, p.value("d")};
    EXPECT_EQ(failureOf([&] { row.run(v); }), "b");
    // The second run passes the evaluated a without logging it and then meets the failure that b
    // has kept.
    EXPECT_EQ(failureOf([&] { row.run(v); }), "b");
    EXPECT_EQ(p.log(), (Log{"a", "b"})); // the failing closure ran once
    EXPECT_TRUE(v.first[0].isEvaluated());
    EXPECT_TRUE(v.first[1].hasFailed());
    EXPECT_FALSE(v.first[2].isEvaluated());
    EXPECT_FALSE(v.second.isEvaluated());
  }
}

TEST(Operations, AValueThatForcesItselfRaisesLoop) {
  // The closure has to refer to the thunk it belongs to before that thunk exists, so the slot
  // starts empty and is filled by emplace.
  auto self = std::make_shared<std::optional<Lazy<Cells>>>();
  self->emplace([self] {
    // Runs while this same thunk is being evaluated, so the walk arrives back at its own start and
    // the failure is raised instead of recursing.
    S::rnf(**self);
    return Cells{};
  });
  // This copy shares the thunk and stays valid when the slot is emptied at the end.
  const Lazy<Cells> x = **self;
  EXPECT_EQ(failureOf([&] { S::rnf(x); }), "<<loop>>");
  EXPECT_TRUE(x.hasFailed());
  self->reset(); // breaks the cycle through the kept closure's capture
}

TEST(Operations, EightThreadsShareOneEvaluation) {
  constexpr int threads = 8;
  constexpr int cells = 2000;
  std::atomic<int> started{0};
  // Sized up front because atomics can be neither copied nor moved, so the vector could not grow
  // later.
  std::vector<std::atomic<int>> runs(cells);
  std::vector<Lazy<int>> inner;
  for (int i = 0; i < cells; ++i)
    inner.emplace_back([&, i] {
      // Counts evaluations of this cell; the final loop requires exactly one for each, however
      // many threads reached it.
      ++runs[i];
      // The first cell holds its evaluation until every thread is inside the
      // walk, so they meet over the same thunks.
      if (i == 0)
        while (started.load() < threads)
          std::this_thread::yield();
      return i;
    });
  // The second element holds the same thunks in reverse order, so a single walk meets each cell
  // twice, and a repeated evaluation would show in runs.
  const Kiln::List<Lazy<Cells>> shared{Lazy<Cells>([&] { return inner; }),
                                       Lazy<Cells>::ready(Cells{inner.rbegin(), inner.rend()})};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      // Must come before the walk. The first cell waits for the count to reach 8, so a thread that
      // counted itself only afterwards would leave that wait without an end.
      ++started;
      S::rnf(shared);
    });
  // The threads use locals of this test by reference, and the counts are final only when all of
  // them are done.
  for (auto &t : pool)
    t.join();
  for (int i = 0; i < cells; ++i)
    ASSERT_EQ(runs[i].load(), 1) << i;
  EXPECT_TRUE(inner.back().isEvaluated());
}

} // namespace

} // namespace OperationsTest
