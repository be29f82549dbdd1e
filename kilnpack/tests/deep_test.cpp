// Long and deep values are copied and imported on a thread with a small
// stack: the copy and the import's checks work from worklists.
#include "Export.hpp"
#include "Fixtures.hpp"

#include <KilnTest/SmallStack.hpp>

#include <Kiln/Compact.hpp>
#include <Kiln/Compact/Serialized.hpp>

#include <Kiln/List.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace DeepTest {

namespace {

using namespace Kiln::Compact;
using Fixtures::Link;

// Chain length used both to build the links and, in countsUp, to check that none were lost.
constexpr int depth = 50000;

// A chain of links, built and destroyed without recursion.
class Chain {
public:
  // Builds from the last link to the first, since a link takes its successor when it is made. For
  // n = 3 nodes_ holds values 2, 1, 0, so head() is the back element, and n must be at least 1 for
  // it to exist.
  explicit Chain(int n) {
    std::shared_ptr<const Link> next;
    for (int i = n - 1; i >= 0; --i) {
      auto node = std::make_shared<Link>(Link{i, next});
      nodes_.push_back(node);
      next = node;
    }
  }
  Chain(const Chain &) = delete;
  Chain &operator=(const Chain &) = delete;
  ~Chain() {
    // Cuts the links while nodes_ still owns every node, so no release sets off the next one.
    // Otherwise freeing the head could nest one destructor call per link.
    for (const auto &n : nodes_)
      n->next.reset();
  }
  std::shared_ptr<const Link> head() const { return nodes_.back(); }

private:
  std::vector<std::shared_ptr<Link>> nodes_;
};

// Whether the chain read from a region counts from 0 up to depth - 1.
bool countsUp(Ref<Link> r) {
  std::int64_t expected = 0;
  for (; r; r = r->get<&Link::next>())
    if (r->get<&Link::value>() != expected++)
      return false;
  // Also catches a chain that stops early: the last value, 49999, must leave expected at 50000.
  return expected == depth;
}

struct Tree {
  int value;
  std::vector<Tree> kids;
};

// A tree that is a path of nested vectors, taken apart without recursion.
struct Path {
  // Wraps the tree so far in a new parent each round, so n = 3 gives 2 holding 1 holding 0. The
  // outermost value is n - 1.
  explicit Path(int n) : root{0, {}} {
    for (int i = 1; i < n; ++i) {
      Tree parent{i, {}};
      parent.kids.push_back(std::move(root));
      root = std::move(parent);
    }
  }
  ~Path() {
    while (!root.kids.empty()) {
      // The child is moved to a local first because root.kids owns it, and assigning to root
      // replaces that vector. What is freed then is only an emptied shell.
      Tree kid = std::move(root.kids[0]);
      root = std::move(kid);
    }
  }
  Tree root;
};

} // namespace
} // namespace DeepTest
// Used at global scope with a qualified name, hence the namespaces closed above and reopened
// below.
KILN_COMPACT_RECORD(DeepTest::Tree, value, kids);
namespace DeepTest {
namespace {

TEST(Deep, LongLinkChainCopiesAndImportsOnASmallStack) {
  const Chain chain(depth);
  const auto head = chain.head();
  for (const bool share : {false, true}) {
    KilnTest::runOnSmallStack([&] {
      const auto c = share ? compactWithSharing(head) : compact(head);
      const Ref<Link> first = *getCompact(c);
      EXPECT_TRUE(countsUp(first));
      const auto imported = Fixtures::importBytes(Fixtures::exportRegion(c));
      ASSERT_TRUE(imported);
      EXPECT_TRUE(countsUp(*getCompact(*imported)));
    });
  }
}

TEST(Deep, NestedVectorsCopyAndImportOnASmallStack) {
  const Path path(20000);
  KilnTest::runOnSmallStack([&] {
    const auto c = compact(path.root);
    const auto imported = Fixtures::importBytes(Fixtures::exportRegion(c));
    ASSERT_TRUE(imported);
    int levels = 0;
    for (View<Tree> t = *getCompact(*imported);; t = t.get<&Tree::kids>()[0]) {
      EXPECT_EQ(t.get<&Tree::value>(), 19999 - levels);
      ++levels;
      if (t.get<&Tree::kids>().empty())
        break;
    }
    EXPECT_EQ(levels, 20000);
  });
}

TEST(Deep, LongListCopiesAndImportsOnASmallStack) {
  Kiln::List<std::int64_t> xs;
  // Each cons puts its value in front, so the list reads from 99999 down to 0.
  for (std::int64_t i = 0; i < 100000; ++i)
    xs = cons(i, std::move(xs));
  KilnTest::runOnSmallStack([&] {
    for (const bool share : {false, true}) {
      const auto c = compactSized(4096, share, xs);
      const auto imported = Fixtures::importBytes(Fixtures::exportRegion(c));
      ASSERT_TRUE(imported);
      std::int64_t n = 100000;
      bool inOrder = true;
      for (const std::int64_t x : *getCompact(*imported))
        inOrder = inOrder && x == --n;
      EXPECT_TRUE(inOrder);
      // One decrement per element: zero means exactly 100000 were read, which inOrder alone would
      // not show for a shortened list.
      EXPECT_EQ(n, 0);
    }
  });
}

} // namespace

} // namespace DeepTest
