// Long and deeply nested values evaluate on a thread with a small stack.
#include "Probe.hpp"

#include <Control/Skelder.hpp>

#include <KilnTest/SmallStack.hpp>

#include <Kiln/Lazy.hpp>
#include <Kiln/List.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

namespace DeepTest {

using L = Kiln::Lazy<int>;

// Chains nested through the last field (right) and through the first (left).
struct RightChain;
struct RightEnd {};
struct RightLink {
  L value;
  Kiln::Lazy<RightChain> next;
};
struct RightChain {
  std::variant<RightEnd, RightLink> alt;
};

struct LeftChain;
struct LeftEnd {};
struct LeftLink {
  Kiln::Lazy<LeftChain> next;
  L value;
};
struct LeftChain {
  std::variant<LeftEnd, LeftLink> alt;
};

// A tree whose children are a vector of trees.
struct Rose {
  L label;
  std::vector<Rose> children;
};

} // namespace DeepTest

SKELDER_GENERIC(DeepTest::RightEnd);
SKELDER_GENERIC(DeepTest::RightLink, value, next);
SKELDER_GENERIC_SUM(DeepTest::RightChain, alt);
template <>
struct Control::Skelder::NFData<DeepTest::RightChain>
    : Control::Skelder::NFDataGeneric<DeepTest::RightChain> {};
SKELDER_GENERIC(DeepTest::LeftEnd);
SKELDER_GENERIC(DeepTest::LeftLink, next, value);
SKELDER_GENERIC_SUM(DeepTest::LeftChain, alt);
template <>
struct Control::Skelder::NFData<DeepTest::LeftChain>
    : Control::Skelder::NFDataGeneric<DeepTest::LeftChain> {};
SKELDER_GENERIC(DeepTest::Rose, label, children);
template <>
struct Control::Skelder::NFData<DeepTest::Rose> : Control::Skelder::NFDataGeneric<DeepTest::Rose> {
};

namespace {

namespace S = Control::Skelder;
using namespace DeepTest;
using SkelderTest::failureOf;

#ifdef KILN_SANITIZED_BUILD
constexpr int million = 200'000;
#else
constexpr int million = 1'000'000;
#endif

// A chain of n unevaluated links, each holding a thunk of its position; the
// link at `failing` (if any) fails. Every link is also kept in `nodes`, so
// that the chain is released one link at a time, not by a recursion as deep
// as the chain.
template <class Chain, class End, class Link> struct Built {
  std::vector<Kiln::Lazy<Chain>> nodes;
  std::vector<L> values;

  Built(int n, int failing) {
    nodes.reserve(n + 1);
    values.reserve(n);
    nodes.push_back(Kiln::Lazy<Chain>::ready(Chain{End{}}));
    for (int i = n - 1; i >= 0; --i) {
      values.push_back(i == failing ? L([]() -> int { throw Kiln::ErrorCall("link"); })
                                    : L([i] { return i; }));
      const L v = values.back();
      const Kiln::Lazy<Chain> next = nodes.back();
      nodes.emplace_back([v, next] {
        if constexpr (std::is_same_v<Link, RightLink>)
          return Chain{Link{v, next}};
        else
          return Chain{Link{next, v}};
      });
    }
  }
  ~Built() {
    while (!nodes.empty())
      nodes.pop_back(); // newest (outermost) first
  }
  const Kiln::Lazy<Chain> &root() const { return nodes.back(); }
  // The thunk of position i.
  const L &value(int i) const { return values[values.size() - 1 - i]; }
};
using Right = Built<RightChain, RightEnd, RightLink>;
using Left = Built<LeftChain, LeftEnd, LeftLink>;

TEST(Deep, AMillionElementListOnASmallStack) {
  std::vector<L> cells;
  cells.reserve(million);
  for (int i = 0; i < million; ++i)
    cells.emplace_back([i] { return i; });
  const auto list = Kiln::listFromVector(cells);
  const auto lazy = Kiln::LazyList<L>::fromVector(cells);
  KilnTest::runOnSmallStack([&] {
    S::rnf(lazy);
    S::rnf(list);
    S::rnf(cells);
  });
  EXPECT_TRUE(cells.back().isEvaluated());
}

TEST(Deep, AMillionDeepChainOnASmallStack) {
  const Right right(million, -1);
  const Left left(million, -1);
  KilnTest::runOnSmallStack([&] {
    S::rnf(right.root());
    S::rnf(left.root());
  });
  EXPECT_TRUE(right.value(million - 1).isEvaluated());
  EXPECT_TRUE(left.value(million - 1).isEvaluated());
}

TEST(Deep, AFailureDeepDownStopsThere) {
  const int at = million / 2;
  const Right right(million, at);
  std::string failure;
  KilnTest::runOnSmallStack([&] { failure = failureOf([&] { S::rnf(right.root()); }); });
  EXPECT_EQ(failure, "link");
  EXPECT_TRUE(right.value(at - 1).isEvaluated());
  EXPECT_TRUE(right.value(at).hasFailed());
  EXPECT_FALSE(right.value(at + 1).isEvaluated());
}

// A tree nested through its children vector: each level a first child.
TEST(Deep, ANestedTreeOnASmallStack) {
  const int depth = million / 10;
  std::vector<L> labels;
  Rose root{L::ready(0), {}};
  {
    // Built from the bottom up; each level moves the level below into its
    // children, so the tree owns every level.
    Rose level{L([] { return -1; }), {}};
    labels.push_back(level.label);
    for (int i = 1; i < depth; ++i) {
      Rose up{L([i] { return i; }), {}};
      up.children.push_back(std::move(level));
      labels.push_back(up.label);
      level = std::move(up);
    }
    root = std::move(level);
  }
  KilnTest::runOnSmallStack([&] { S::rnf(root); });
  EXPECT_TRUE(labels.front().isEvaluated());
  // Release the levels from the top, one at a time.
  while (!root.children.empty()) {
    Rose child = std::move(root.children.front());
    root = std::move(child);
  }
}

} // namespace
