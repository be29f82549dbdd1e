// Long and deeply nested values evaluate on a thread with a small stack.
#include "Probe.hpp"

#include <Control/Skelder.hpp>

#include <KilnTest/SmallStack.hpp>

#include <Kiln/Lazy.hpp>
#include <Kiln/List.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace DeepTest {

using L = Kiln::Lazy<int>;

// Chains nested through the last field (right) and through the first (left).
struct RightChain;
struct RightEnd {};
struct RightLink {
  int value;
  Kiln::Lazy<RightChain> next;
};
struct RightChain {
  std::variant<RightEnd, RightLink> alt;
};

struct LeftChain;
struct LeftEnd {};
struct LeftLink {
  Kiln::Lazy<LeftChain> next;
  int value;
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

namespace DeepTest {

namespace {

namespace S = Control::Skelder;
using SkelderTest::failureOf;

#ifdef KILN_SANITIZED_BUILD
constexpr int million = 200'000;
#else
constexpr int million = 1'000'000;
#endif

// A chain of n unevaluated links, made by link(i, next) from the end up to
// the root (position 0); the link at position `failing` (if any) fails.
// Every link is also kept in `nodes`, so that the chain is released one link
// at a time, not by a recursion as deep as the chain.
template <class Chain> struct Built {
  std::vector<Kiln::Lazy<Chain>> nodes;

  template <class Link> Built(Chain end, int n, int failing, Link link) {
    nodes.reserve(n + 1);
    nodes.push_back(Kiln::Lazy<Chain>::ready(std::move(end)));
    for (int i = n - 1; i >= 0; --i) {
      const Kiln::Lazy<Chain> next = nodes.back();
      nodes.emplace_back([i, failing, next, link] {
        if (i == failing)
          throw Kiln::ErrorCall("link");
        return link(i, next);
      });
    }
  }
  ~Built() {
    while (!nodes.empty())
      nodes.pop_back(); // outermost first
  }
  // The link at position i (0: the root).
  const Kiln::Lazy<Chain> &at(int i) const { return nodes[nodes.size() - 1 - i]; }
};

Built<RightChain> right(int n, int failing = -1) {
  return {RightChain{RightEnd{}}, n, failing, [](int i, const Kiln::Lazy<RightChain> &next) {
            return RightChain{RightLink{i, next}};
          }};
}
Built<LeftChain> left(int n) {
  return {LeftChain{LeftEnd{}}, n, -1, [](int i, const Kiln::Lazy<LeftChain> &next) {
            return LeftChain{LeftLink{next, i}};
          }};
}

// A million elements in a vector, a persistent list and a lazy list:
// walked cell by cell through the worklist when the elements take tasks
// (a chain is not terminal), and by a plain loop when they do not.
template <class Cell, class Make> void aMillionCells(Make make) {
  std::vector<Cell> cells;
  cells.reserve(million);
  for (int i = 0; i < million; ++i)
    cells.push_back(make(i));
  const auto list = Kiln::listFromVector(cells);
  const auto lazy = Kiln::LazyList<Cell>::fromVector(cells);
  KilnTest::runOnSmallStack([&] {
    S::rnf(lazy);
    S::rnf(list);
    S::rnf(cells);
  });
  EXPECT_TRUE(cells.front().first.isEvaluated());
  EXPECT_TRUE(cells.back().first.isEvaluated());
}

TEST(Deep, AMillionElementListOnASmallStack) {
  using Tasked = std::pair<L, RightChain>;
  using Plain = std::pair<L, L>;
  static_assert(!S::Terminal<Tasked> && S::Terminal<Plain>);
  aMillionCells<Tasked>([](int i) { return Tasked(L([i] { return i; }), RightChain{RightEnd{}}); });
  aMillionCells<Plain>([](int i) { return Plain(L([i] { return i; }), L::ready(i)); });
}

TEST(Deep, AMillionDeepChainOnASmallStack) {
  const auto r = right(million);
  const auto l = left(million);
  KilnTest::runOnSmallStack([&] {
    S::rnf(r.at(0));
    S::rnf(l.at(0));
  });
  EXPECT_TRUE(r.at(million - 1).isEvaluated());
  EXPECT_TRUE(l.at(million - 1).isEvaluated());
}

TEST(Deep, AFailureDeepDownStopsThere) {
  const int at = million / 2;
  const auto r = right(million, at);
  std::string failure;
  KilnTest::runOnSmallStack([&] { failure = failureOf([&] { S::rnf(r.at(0)); }); });
  EXPECT_EQ(failure, "link");
  EXPECT_TRUE(r.at(at - 1).isEvaluated());
  EXPECT_TRUE(r.at(at).hasFailed());
  EXPECT_FALSE(r.at(at + 1).isEvaluated());
}

// A call stack frozen a million times over, around one pushed entry.
TEST(Deep, ALongCallStackChain) {
  const auto name = Kiln::Lazy<Kiln::Text>([] { return Kiln::Text(U"f"); });
  const auto text = Kiln::Lazy<Kiln::Text>::ready(U"");
  const L zero = L::ready(0);
  const S::CallStack entry{
      S::PushCallStack{name, S::SrcLoc{text, text, text, zero, zero, zero, zero},
                       Kiln::Lazy<S::CallStack>::ready(S::CallStack{S::EmptyCallStack{}})}};
  const Built<S::CallStack> frozen(entry, million, -1,
                                   [](int, const Kiln::Lazy<S::CallStack> &next) {
                                     return S::CallStack{S::FreezeCallStack{next}};
                                   });
  KilnTest::runOnSmallStack([&] { S::rnf(frozen.at(0)); });
  EXPECT_TRUE(name.isEvaluated());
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

} // namespace DeepTest
