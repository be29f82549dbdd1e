// Copying a 1,000,000-node graph (a binary tree of shared_ptr nodes) into a
// region, without and with sharing, beside a deep copy of it with new
// (iterative, preserving sharing through a hash map in the second form); and
// importing the serialized region (about 64 MB in 2,050 blocks) from byte
// strings beside copying the same bytes with memcpy, into freshly allocated
// buffers and into buffers allocated once beforehand. Only the copy or import
// is timed; releasing the result is not. Before any timing, each benchmark
// checks its result: the copies and the import hold the graph (the same
// number of nodes and sum of values), the memcpy'd bytes are the region's.
#include <Kiln/Compact.hpp>
#include <Kiln/Compact/Serialized.hpp>

#include <KilnBench/Ratio.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

struct Node {
  std::int64_t value;
  std::vector<std::shared_ptr<const Node>> children;
};

} // namespace

KILN_COMPACT_RECORD(Node, value, children);

namespace {

namespace C = Kiln::Compact;
namespace S = Kiln::Compact::Serialized;
using NodePtr = std::shared_ptr<const Node>;

constexpr std::int64_t nodeCount = 1'000'000;

// Node i has the children 2i+1 and 2i+2 (when they exist).
NodePtr buildGraph() {
  std::vector<NodePtr> nodes(nodeCount);
  for (std::int64_t i = nodeCount - 1; i >= 0; --i) {
    Node n{i, {}};
    for (const std::int64_t c : {2 * i + 1, 2 * i + 2})
      if (c < nodeCount)
        n.children.push_back(nodes[static_cast<std::size_t>(c)]);
    nodes[static_cast<std::size_t>(i)] = std::make_shared<const Node>(std::move(n));
  }
  return nodes[0];
}

const NodePtr &graph() {
  static const NodePtr g = buildGraph();
  return g;
}

// A deep copy into new nodes, from a worklist.
template <bool Share> NodePtr deepCopy(const NodePtr &root) {
  struct Task {
    const Node *from;
    NodePtr *into;
  };
  std::unordered_map<const Node *, NodePtr> copies;
  NodePtr result;
  std::vector<Task> work{{root.get(), &result}};
  while (!work.empty()) {
    const Task t = work.back();
    work.pop_back();
    if constexpr (Share) {
      if (const auto it = copies.find(t.from); it != copies.end()) {
        *t.into = it->second;
        continue;
      }
    }
    auto copy = std::make_shared<Node>(Node{t.from->value, {}});
    copy->children.resize(t.from->children.size());
    for (std::size_t i = 0; i < t.from->children.size(); ++i)
      work.push_back({t.from->children[i].get(), &copy->children[i]});
    *t.into = copy;
    if constexpr (Share)
      copies.emplace(t.from, copy);
  }
  return result;
}

// The number of nodes of a graph and the sum of their values, from a
// worklist; Ref is a NodePtr or a view of one in a region.
template <class Ref> std::pair<std::int64_t, std::int64_t> summary(Ref root) {
  std::pair<std::int64_t, std::int64_t> s{0, 0};
  std::vector<Ref> work{root};
  while (!work.empty()) {
    const Ref n = work.back();
    work.pop_back();
    ++s.first;
    if constexpr (std::is_same_v<Ref, NodePtr>) {
      s.second += n->value;
      for (const NodePtr &c : n->children)
        work.push_back(c);
    } else {
      s.second += n->template get<&Node::value>();
      for (const Ref c : n->template get<&Node::children>())
        work.push_back(c);
    }
  }
  return s;
}
bool holdsTheGraph(const NodePtr &copy) {
  return summary(copy) == summary(graph());
}
bool holdsTheGraph(const C::Compact<NodePtr> &c) {
  return summary(*C::getCompact(c)) == summary(graph());
}
bool holdsTheGraph(const std::optional<C::Compact<NodePtr>> &c) {
  return c && holdsTheGraph(*c);
}

// Times f, after checking that its result passes check.
template <class F, class Check> void timed(benchmark::State &state, F f, Check check) {
  using Clock = std::chrono::steady_clock;
  graph(); // built once, before any timing
  if (!check(f())) {
    state.SkipWithError("the result is not the expected one");
    return;
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    auto result = f();
    const auto stop = Clock::now();
    benchmark::DoNotOptimize(result);
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
}

void BM_Compact(benchmark::State &state) {
  timed(
      state, [] { return C::compact(graph()); }, [](const auto &r) { return holdsTheGraph(r); });
}
void BM_CompactWithSharing(benchmark::State &state) {
  timed(
      state, [] { return C::compactWithSharing(graph()); },
      [](const auto &r) { return holdsTheGraph(r); });
}
void BM_DeepCopyNew(benchmark::State &state) {
  timed(
      state, [] { return deepCopy<false>(graph()); },
      [](const auto &r) { return holdsTheGraph(r); });
}
void BM_DeepCopyNewWithSharing(benchmark::State &state) {
  timed(
      state, [] { return deepCopy<true>(graph()); },
      [](const auto &r) { return holdsTheGraph(r); });
}

struct Serialized {
  S::SerializedCompact<NodePtr> description;
  std::vector<std::string> bytes;
};

const Serialized &serialized() {
  static const Serialized s = [] {
    const auto c = C::compact(graph());
    return S::withSerializedCompact(c, [](const S::SerializedCompact<NodePtr> &d) {
      Serialized out{d, {}};
      for (const auto &[address, size] : d.serializedCompactBlockList)
        out.bytes.emplace_back(static_cast<const char *>(address), size);
      return out;
    });
  }();
  return s;
}

void BM_ImportByteStrings(benchmark::State &state) {
  const Serialized &s = serialized();
  timed(
      state, [&] { return S::importCompactByteStrings(s.description, s.bytes); },
      [](const auto &r) { return holdsTheGraph(r); });
  state.counters["blocks"] = static_cast<double>(s.bytes.size());
}

// Whether the buffers hold the region's bytes.
bool holdsTheBytes(const std::vector<std::unique_ptr<char[]>> &blocks) {
  const Serialized &s = serialized();
  if (blocks.size() != s.bytes.size())
    return false;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (std::memcmp(blocks[i].get(), s.bytes[i].data(), s.bytes[i].size()) != 0)
      return false;
  return true;
}
void BM_MemcpyBlocks(benchmark::State &state) {
  const Serialized &s = serialized();
  timed(
      state,
      [&] {
        std::vector<std::unique_ptr<char[]>> blocks;
        blocks.reserve(s.bytes.size());
        for (const std::string &b : s.bytes) {
          blocks.emplace_back(new char[b.size()]);
          std::memcpy(blocks.back().get(), b.data(), b.size());
        }
        return blocks;
      },
      holdsTheBytes);
}
void BM_MemcpyBlocksPreallocated(benchmark::State &state) {
  const Serialized &s = serialized();
  std::vector<std::unique_ptr<char[]>> blocks;
  for (const std::string &b : s.bytes)
    blocks.emplace_back(new char[b.size()]);
  timed(
      state,
      [&] {
        for (std::size_t i = 0; i < blocks.size(); ++i)
          std::memcpy(blocks[i].get(), s.bytes[i].data(), s.bytes[i].size());
        return blocks.data();
      },
      [&](auto) { return holdsTheBytes(blocks); });
}

BENCHMARK(BM_Compact)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepCopyNew)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompactWithSharing)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepCopyNewWithSharing)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportByteStrings)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyBlocks)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyBlocksPreallocated)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  return KilnBench::runWithRatios(argc, argv,
                                  {{"BM_Compact", "BM_DeepCopyNew"},
                                   {"BM_CompactWithSharing", "BM_DeepCopyNewWithSharing"},
                                   {"BM_ImportByteStrings", "BM_MemcpyBlocks"},
                                   {"BM_ImportByteStrings", "BM_MemcpyBlocksPreallocated"}});
}
