// Copies read back through their views.
#include "Fixtures.hpp"

#include <Kiln/Compact.hpp>

#include <gtest/gtest.h>

namespace {

using namespace Kiln::Compact;
using Fixtures::Sample;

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
  EXPECT_EQ(points[2].get<&Fixtures::Point::y>(), 1e300);
  std::vector<Kiln::Text> words;
  for (auto w : v.get<&Sample::words>())
    words.emplace_back(w);
  EXPECT_EQ(words, (std::vector<Kiln::Text>{U"one", U"two", U"", U"three"}));
  const auto maybe = v.get<&Sample::maybe>();
  ASSERT_TRUE(maybe);
  EXPECT_EQ(*maybe, std::int64_t{1} << 40);
  const auto pair = v.get<&Sample::pair>();
  EXPECT_EQ(pair.first(), U'\u00e9');
  ASSERT_EQ(pair.second().size(), 3u);
  EXPECT_EQ(pair.second()[1], -2);
  const auto triple = v.get<&Sample::triple>();
  EXPECT_EQ(get<0>(triple), ~std::uint64_t{0});
  EXPECT_EQ(get<1>(triple), U"third");
  EXPECT_FALSE(get<2>(triple));
}

} // namespace
