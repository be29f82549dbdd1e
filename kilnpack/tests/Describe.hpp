// Text descriptions of region copies, independent of addresses: two copies
// of the same value describe alike, in any process. Graph nodes are numbered
// in the order they are first met, so a node reached twice shows as the same
// number (sharing) or as two numbers (no sharing).
#pragma once

#include "Fixtures.hpp"

#include <Kiln/Compact.hpp>

#include <cstdint>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace Fixtures {

// The payload that crosses processes and the corruption tests: a sample and
// a graph with shared nodes.
using Payload = std::pair<Sample, std::vector<std::shared_ptr<const Node>>>;

inline void describeText(std::ostringstream &out, Kiln::TextView t) {
  out << '"';
  for (const char32_t c : t)
    out << std::hex << static_cast<std::uint32_t>(c) << std::dec << ' ';
  out << '"';
}

inline std::string describe(const Kiln::Compact::View<Sample> &v) {
  std::ostringstream out;
  out << v.get<&Sample::number>() << ' ' << v.get<&Sample::flag>() << ' '
      << static_cast<int>(v.get<&Sample::colour>()) << ' ';
  describeText(out, v.get<&Sample::name>());
  out << " [" << v.get<&Sample::bytes>().size() << ':';
  for (const char c : v.get<&Sample::bytes>())
    out << static_cast<int>(c) << ' ';
  out << "] points";
  for (const auto p : v.get<&Sample::points>())
    out << " (" << p.get<&Point::x>() << ',' << p.get<&Point::y>() << ')';
  out << " words";
  for (const auto w : v.get<&Sample::words>()) {
    out << ' ';
    describeText(out, w);
  }
  const auto maybe = v.get<&Sample::maybe>();
  out << " maybe " << (maybe ? std::to_string(*maybe) : "-");
  const auto pair = v.get<&Sample::pair>();
  out << " pair " << static_cast<std::uint32_t>(pair.first());
  for (const auto x : pair.second())
    out << ' ' << x;
  const auto triple = v.get<&Sample::triple>();
  out << " triple " << get<0>(triple) << ' ';
  describeText(out, get<1>(triple));
  out << ' ' << get<2>(triple);
  return out.str();
}

// The nodes reachable from the roots, each once: "#n value label -> children".
inline std::string
describeGraph(const Kiln::Compact::ArrayView<std::shared_ptr<const Node>> &roots) {
  using NodeRef = Kiln::Compact::Ref<Node>;
  std::unordered_map<const void *, int> numbers;
  std::vector<NodeRef> order;
  const auto number = [&](NodeRef r) {
    const auto [it, fresh] = numbers.emplace(r.address(), static_cast<int>(order.size()));
    if (fresh)
      order.push_back(r);
    return it->second;
  };
  std::ostringstream out;
  out << "roots";
  for (const auto r : roots)
    out << ' ' << (r ? number(r) : -1);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto n = *order[i];
    out << " #" << i << ' ' << n.get<&Node::value>() << ' ';
    describeText(out, n.get<&Node::label>());
    out << " ->";
    for (const auto child : n.get<&Node::children>())
      out << ' ' << (child ? number(child) : -1);
  }
  return out.str();
}

inline std::string describe(const Kiln::Compact::View<Payload> &v) {
  return describe(v.first()) + " | " + describeGraph(v.second());
}

// A small graph: a diamond (two parents of one child) and a node that
// appears twice among the roots.
inline std::vector<std::shared_ptr<const Node>> diamond() {
  auto leaf = std::make_shared<const Node>(Node{4, U"leaf", {}});
  auto left = std::make_shared<const Node>(Node{2, U"left", {leaf}});
  auto right = std::make_shared<const Node>(Node{3, U"right", {leaf, nullptr}});
  auto top = std::make_shared<const Node>(Node{1, U"top", {left, right}});
  return {top, left, top};
}

inline Payload payload() {
  return {sample(), diamond()};
}

} // namespace Fixtures
