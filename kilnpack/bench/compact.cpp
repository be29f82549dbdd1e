// Copying a 1,000,000-node graph (a binary tree of shared_ptr nodes) into a
// region, without and with sharing, beside a deep copy of it with new
// (iterative, preserving sharing through a hash map in the second form); and
// importing the serialized region from byte strings beside copying the same
// bytes into freshly allocated buffers with memcpy. Only the copy or import
// is timed; releasing the result is not.
#include <Kiln/Compact.hpp>
#include <Kiln/Compact/Serialized.hpp>

#include <KilnBench/Ratio.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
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

template <class F> void timed(benchmark::State &state, F f) {
  using Clock = std::chrono::steady_clock;
  graph(); // built once, before any timing
  for (auto _ : state) {
    const auto start = Clock::now();
    auto result = f();
    const auto stop = Clock::now();
    benchmark::DoNotOptimize(result);
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
}

void BM_Compact(benchmark::State &state) {
  timed(state, [] { return C::compact(graph()); });
}
void BM_CompactWithSharing(benchmark::State &state) {
  timed(state, [] { return C::compactWithSharing(graph()); });
}
void BM_DeepCopyNew(benchmark::State &state) {
  timed(state, [] { return deepCopy<false>(graph()); });
}
void BM_DeepCopyNewWithSharing(benchmark::State &state) {
  timed(state, [] { return deepCopy<true>(graph()); });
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
  timed(state, [&] { return S::importCompactByteStrings(s.description, s.bytes); });
  state.counters["blocks"] = static_cast<double>(s.bytes.size());
}
void BM_MemcpyBlocks(benchmark::State &state) {
  const Serialized &s = serialized();
  timed(state, [&] {
    std::vector<std::unique_ptr<char[]>> blocks;
    blocks.reserve(s.bytes.size());
    for (const std::string &b : s.bytes) {
      blocks.emplace_back(new char[b.size()]);
      std::memcpy(blocks.back().get(), b.data(), b.size());
    }
    return blocks;
  });
}

BENCHMARK(BM_Compact)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepCopyNew)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompactWithSharing)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepCopyNewWithSharing)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportByteStrings)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyBlocks)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  return KilnBench::runWithRatios(argc, argv,
                                  {{"BM_Compact", "BM_DeepCopyNew"},
                                   {"BM_CompactWithSharing", "BM_DeepCopyNewWithSharing"},
                                   {"BM_ImportByteStrings", "BM_MemcpyBlocks"}});
}
