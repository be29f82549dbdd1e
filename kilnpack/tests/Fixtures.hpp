// Types and values that several kilnpack tests copy into regions.
#pragma once

#include <Kiln/Compact.hpp>

#include <Kiln/List.hpp>
#include <Kiln/Text.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace Fixtures {

enum class Colour : std::uint8_t { Red, Green, Blue };

struct Point {
  double x;
  double y;
};

// A record with a part of every kind of region form.
struct Sample {
  std::int32_t number;
  bool flag;
  Colour colour;
  Kiln::Text name;
  std::string bytes;
  std::vector<Point> points;
  Kiln::List<Kiln::Text> words;
  std::optional<std::int64_t> maybe;
  std::pair<char32_t, std::vector<std::int16_t>> pair;
  std::tuple<std::uint64_t, Kiln::Text, bool> triple;
};

// A graph node: children shared through shared_ptr.
struct Node {
  std::int64_t value;
  Kiln::Text label;
  std::vector<std::shared_ptr<const Node>> children;
};

// A chain linked through shared_ptr (depth as long as the chain).
struct Link {
  std::int64_t value;
  std::shared_ptr<const Link> next;
};

inline Sample sample() {
  return Sample{-42,
                true,
                Colour::Blue,
                U"h\u00e9llo \U0001F600",
                std::string("by\0tes", 6),
                {{1.5, -2.0}, {3.25, 4.0}, {0.0, 1e300}},
                Kiln::List<Kiln::Text>{U"one", U"two", U"", U"three"},
                std::int64_t{1} << 40,
                {U'\u00e9', {1, -2, 3}},
                {~std::uint64_t{0}, U"third", false}};
}

} // namespace Fixtures

KILN_COMPACT_RECORD(Fixtures::Point, x, y);
KILN_COMPACT_RECORD(Fixtures::Sample, number, flag, colour, name, bytes, points, words, maybe, pair,
                    triple);
KILN_COMPACT_RECORD(Fixtures::Node, value, label, children);
KILN_COMPACT_RECORD(Fixtures::Link, value, next);
