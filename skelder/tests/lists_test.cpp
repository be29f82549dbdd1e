// The list instances and the structures built on lists.
#include "Probe.hpp"

#include <Control/Skelder.hpp>

#include <Kiln/Lazy.hpp>
#include <Kiln/List.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ListsTest {

namespace {

namespace S = Control::Skelder;
using Kiln::Lazy;
using Kiln::LazyList;
using SkelderTest::failureOf;
using SkelderTest::Log;
using SkelderTest::Probe;

// Makes cells e1 to en holding 1 to n. The failing argument counts from one like the names do:
// cells(p, 5, 3) lets e3 raise, and 0, which i does not take, gives a list without a failure.
std::vector<Lazy<int>> cells(const Probe &p, int n, int failing) {
  std::vector<Lazy<int>> xs;
  for (int i = 1; i <= n; ++i) {
    const std::string name = "e" + std::to_string(i);
    xs.push_back(i == failing ? p.failing(name) : p.value(name, i));
  }
  return xs;
}

// Each kind of list, made from the same cells, deep-evaluated.
struct ListKind {
  const char *name;
  // Takes the cells from outside rather than making them, so a test can still ask its own handles
  // afterwards which ones were evaluated. This works because copies of a Lazy share one thunk.
  std::function<void(const std::vector<Lazy<int>> &)> rnf;
};
const std::vector<ListKind> listKinds = {
    {"List", [](const auto &xs) { S::rnf(Kiln::listFromVector(xs)); }},
    {"LazyList", [](const auto &xs) { S::rnf(LazyList<Lazy<int>>::fromVector(xs)); }},
    {"vector", [](const auto &xs) { S::rnf(xs); }},
    {"ZipList",
     [](const auto &xs) { S::rnf(S::ZipList<Lazy<int>>{LazyList<Lazy<int>>::fromVector(xs)}); }},
    {"NonEmpty",
     [](const auto &xs) {
       // The head is kept apart from the tail and xs[0] is read unchecked, so the cells must not
       // be empty. Five cells give the head e1 and a tail of e2 to e5.
       S::rnf(S::NonEmpty<Lazy<int>>{xs[0], Kiln::listFromRange<Lazy<int>>(
                                                std::vector<Lazy<int>>(xs.begin() + 1, xs.end()))});
     }},
};

TEST(Lists, AFailingThirdElementEndsTheWalkThere) {
  for (const ListKind &kind : listKinds) {
    SCOPED_TRACE(kind.name);
    // Each kind needs a fresh probe and fresh cells: a cell evaluated for the previous kind would
    // not log again.
    Probe p;
    const auto xs = cells(p, 5, 3);
    EXPECT_EQ(failureOf([&] { kind.rnf(xs); }), "e3");
    EXPECT_EQ(p.log(), (Log{"e1", "e2", "e3"}));
    EXPECT_TRUE(xs[1].isEvaluated());
    // The element right after the failure is the one to check, since a walk that had gone one step
    // too far would have evaluated it.
    EXPECT_FALSE(xs[3].isEvaluated());
  }
}

TEST(Lists, EveryElementInOrder) {
  for (const ListKind &kind : listKinds) {
    SCOPED_TRACE(kind.name);
    Probe p;
    kind.rnf(cells(p, 4, 0));
    EXPECT_EQ(p.log(), (Log{"e1", "e2", "e3", "e4"}));
  }
}

// With no element and no pending cell there is nothing to force, whichever list type is used.
TEST(Lists, EmptyListsGiveUnit) {
  EXPECT_EQ(S::rnf(Kiln::List<Lazy<int>>()), Kiln::unit);
  EXPECT_EQ(S::rnf(LazyList<Lazy<int>>()), Kiln::unit);
  EXPECT_EQ(S::rnf(std::vector<Lazy<int>>()), Kiln::unit);
}

// A spine that fails after two cells: both elements are evaluated first.
TEST(Lists, AFailingSpineAfterTwoCells) {
  Probe p;
  const auto a = p.value("a");
  const auto b = p.value("b");
  const auto spine = LazyList<Lazy<int>>::cons(
      a, LazyList<Lazy<int>>::cons(b, LazyList<Lazy<int>>::delay([&]() -> LazyList<Lazy<int>> {
                                     // Logged when the third cell is forced. A walk that forced
                                     // the whole spine before looking at the elements would put
                                     // "spine" first, and neither a nor b would be evaluated.
                                     p.note("spine");
                                     throw Kiln::ErrorCall("spine");
                                   })));
  EXPECT_EQ(failureOf([&] { S::rnf(spine); }), "spine");
  EXPECT_EQ(p.log(), (Log{"a", "b", "spine"}));
}

// Elements that need nothing more still have a lazy spine forced cell by cell.
TEST(Lists, ALazySpineOfPlainElementsIsForced) {
  Probe p;
  int made = 0;
  const auto xs = LazyList<int>::generate([&]() -> std::optional<int> {
    // The generator yields 1, 2 and 3, and then ends the list without counting further, so made is
    // 3 once the spine has been walked to the third element.
    if (made == 3)
      return std::nullopt;
    return ++made;
  });
  S::rnf(xs);
  EXPECT_EQ(made, 3);
  // The int elements need no evaluation, but the cell behind them can still fail, so the list may
  // not be skipped on account of its element type.
  const auto failing = LazyList<int>::cons(
      1, LazyList<int>::delay([]() -> LazyList<int> { throw Kiln::ErrorCall("cell"); }));
  EXPECT_EQ(failureOf([&] { S::rnf(failing); }), "cell");
}

TEST(Lists, LiftRnfOverEachList) {
  Probe p;
  std::vector<int> seen;
  // Records the element and forces nothing. All five lists append to the same vector, so the run
  // from 1 to 8 checks completeness and order at once, including the NonEmpty head 7 before its
  // tail 8.
  const auto note = [&](const int &x) { seen.push_back(x); };
  S::liftRnf<S::Con<Kiln::List>>(note, Kiln::List<int>{1, 2});
  S::liftRnf<S::Con<LazyList>>(note, LazyList<int>::fromVector({3, 4}));
  S::liftRnf<S::Con<std::vector>>(note, std::vector<int>{5});
  S::liftRnf<S::Con<S::ZipList>>(note, S::ZipList<int>{LazyList<int>::fromVector({6})});
  S::liftRnf<S::Con<S::NonEmpty>>(note, S::NonEmpty<int>{7, Kiln::List<int>{8}});
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

  // The elements of a vector<bool> are not objects; each is still visited.
  std::vector<bool> flags;
  // The reference is bound to a temporary bool for the length of one call, so a function passed
  // here must copy the value and not keep its address.
  S::liftRnf<S::Con<std::vector>>([&](const bool &b) { flags.push_back(b); },
                                  std::vector<bool>{true, false, true});
  EXPECT_EQ(flags, (std::vector<bool>{true, false, true}));
}

TEST(Lists, VersionEvaluatesItsNumbersThenItsTags) {
  Probe p;
  // Plain numbers have no evaluation to log, so the thunk at the start of the spine makes the
  // note. The tags below do the same.
  const auto numbers = LazyList<int>::delay([&] {
    p.note("numbers");
    return LazyList<int>::fromVector({1, 2});
  });
  const auto tags = LazyList<Kiln::Text>::delay([&] {
    p.note("tags");
    return LazyList<Kiln::Text>::fromVector({U"beta"});
  });
  S::rnf(S::Version{numbers, tags});
  EXPECT_EQ(p.log(), (Log{"numbers", "tags"}));

  const auto badNumbers =
      LazyList<int>::delay([]() -> LazyList<int> { throw Kiln::ErrorCall("numbers"); });
  const auto laterTags = LazyList<Kiln::Text>::delay([&] {
    p.note("later");
    return LazyList<Kiln::Text>();
  });
  EXPECT_EQ(failureOf([&] { S::rnf(S::Version{badNumbers, laterTags}); }), "numbers");
  // The numbers fail first, so the spine of the tags is not even started.
  EXPECT_FALSE(laterTags.isEvaluated());
}

} // namespace

} // namespace ListsTest
