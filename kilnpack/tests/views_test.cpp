// Copies read back through their views.
#include "Fixtures.hpp"

#include <Kiln/Compact.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ViewsTest {

namespace {

using namespace Kiln::Compact;
using Fixtures::Sample;

// Each test copies a value with compact, takes the view out of getCompact and compares what the
// view reads with the source value or with literals. Members of a struct are read by member
// pointer or by position, tuple parts by get<N>, and containers by index or iteration. Sizes and
// optionals are asserted before elements are reached, so a wrong shape ends the test instead of
// reading out of range.
TEST(Views, EveryFormReadsBackAsCopied) {
  const Sample s = Fixtures::sample();
  const auto c = compact(s);
  const auto v = *getCompact(c);
  EXPECT_EQ(v.get<&Sample::number>(), -42);
  EXPECT_TRUE(v.get<&Sample::flag>());
  EXPECT_EQ(v.get<&Sample::colour>(), Fixtures::Colour::Blue);
  EXPECT_EQ(v.get<&Sample::name>(), s.name);
  EXPECT_EQ(v.get<&Sample::bytes>(), s.bytes);
  const auto points = v.get<&Sample::points>();
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[1].get<&Fixtures::Point::x>(), 3.25);
  // 1e300 is beyond the range of float, so narrowing on the way would show.
  EXPECT_EQ(points[2].get<&Fixtures::Point::y>(), 1e300);
  std::vector<Kiln::Text> words;
  for (auto w : v.get<&Sample::words>())
    words.emplace_back(w);
  EXPECT_EQ(words, (std::vector<Kiln::Text>{U"one", U"two", U"", U"three"}));
  const auto maybe = v.get<&Sample::maybe>();
  ASSERT_TRUE(maybe);
  // The cast comes before the shift because 1 << 40 does not fit a 32-bit int.
  EXPECT_EQ(*maybe, std::int64_t{1} << 40);
  const auto pair = v.get<&Sample::pair>();
  EXPECT_EQ(pair.first(), U'\u00e9');
  ASSERT_EQ(pair.second().size(), 3u);
  EXPECT_EQ(pair.second()[1], -2);
  const auto triple = v.get<&Sample::triple>();
  EXPECT_EQ(get<0>(triple), ~std::uint64_t{0});
  EXPECT_EQ(get<1>(triple), U"third");
  EXPECT_FALSE(get<2>(triple));
  // Position 0 must give the same value as &Sample::number above.
  EXPECT_EQ(v.field<0>(), -42);
}

TEST(Views, EmptyAndAbsentParts) {
  const auto c =
      compact(std::make_tuple(Kiln::Text(), std::string(), std::vector<Kiln::Text>(),
                              Kiln::List<int>(), std::optional<int>(), std::shared_ptr<const int>(),
                              std::vector<bool>{true, false, true}, Kiln::Unit{}, std::tuple<>()));
  const auto v = *getCompact(c);
  EXPECT_TRUE(get<0>(v).empty());
  EXPECT_TRUE(get<1>(v).empty());
  EXPECT_TRUE(get<2>(v).empty());
  EXPECT_TRUE(get<3>(v).empty());
  EXPECT_EQ(get<3>(v).size(), 0u);
  // An empty optional and a null shared_ptr both read back as false.
  EXPECT_FALSE(get<4>(v));
  EXPECT_FALSE(get<5>(v));
  const auto bits = get<6>(v);
  EXPECT_EQ(std::vector<bool>(bits.begin(), bits.end()), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(get<7>(v), Kiln::unit);
}

TEST(Views, ScalarRootsAndNestedContainers) {
  const auto byte = compact(std::uint8_t{200});
  // 200 is above 127, so a byte read as signed would give -56.
  EXPECT_EQ(*getCompact(byte), 200);
  const auto single = compact(-0.5f);
  EXPECT_EQ(*getCompact(single), -0.5f);
  const std::vector<std::vector<Kiln::Text>> nested{{U"a", U"b"}, {}, {U"c"}};
  const auto nestedCopy = compact(nested);
  const auto v = *getCompact(nestedCopy);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0][1], U"b");
  // The empty list sits between filled ones, so a misplaced boundary would also disturb v[2].
  EXPECT_TRUE(v[1].empty());
  EXPECT_EQ(v[2].front(), U"c");
  const std::optional<std::vector<std::optional<Kiln::Text>>> opt{{U"x", std::nullopt}};
  const auto optCopy = compact(opt);
  const auto o = *getCompact(optCopy);
  ASSERT_TRUE(o);
  // The outer star opens the element's optional, the inner one the optional around the vector.
  EXPECT_EQ(*(*o)[0], U"x");
  EXPECT_FALSE((*o)[1]);
}

} // namespace

} // namespace ViewsTest
