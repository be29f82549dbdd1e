// The History value: adding under the three duplicate policies, limits, and
// the text form.
#include <System/Console/Pelorin/History.hpp>

#include <Kiln/Utf8.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace HistoryTest {

namespace {

using namespace System::Console::Pelorin::History;

using Limit = std::optional<std::int64_t>;

// A history of the given lines (newest first) and limit, built the way the
// library builds one: the lines as read from a file, then the limit set.
History hist(const std::vector<std::u32string> &lines, Limit limit = std::nullopt) {
  // The limit is tested for presence, not value, so a limit of 0 or -1 still goes through
  // stifleHistory. Stifling also cuts the lines: hist({b, a}, 1) would hold only b. A caller that
  // wants every line it passes to survive must give a limit at least as large as the list.
  History h{Lines::fromNewestFirst(lines), std::nullopt};
  return limit ? stifleHistory(limit, h) : h;
}

// Kiln::show prints the lines and leaves the limit out, so the limit is appended here; comparing
// two descriptions then checks both, and a failure prints them readably. Lines c and b under a
// limit of 2 give ["c","b"] limit 2.
std::string describe(const History &h) {
  std::string s = Kiln::show(h);
  s += " limit ";
  s += h.stifleAmt ? std::to_string(*h.stifleAmt) : "none";
  return s;
}

enum class Op { Add, UnlessDupe, RemovingDupes };

// One row of the table: op applied to line and the history built from before and limit must give
// after. Both lists are newest first, and the limit is expected to come through the add unchanged.
struct AddCase {
  const char *name;
  Op op;
  std::vector<std::u32string> before;
  Limit limit;
  std::u32string line;
  std::vector<std::u32string> after;
};

class AddTable : public testing::TestWithParam<AddCase> {};

TEST_P(AddTable, LinesAndLimit) {
  const AddCase &c = GetParam();
  const History h = hist(c.before, c.limit);
  History got;
  switch (c.op) {
  case Op::Add:
    got = addHistory(c.line, h);
    break;
  case Op::UnlessDupe:
    got = addHistoryUnlessConsecutiveDupe(c.line, h);
    break;
  case Op::RemovingDupes:
    got = addHistoryRemovingAllDupes(c.line, h);
    break;
  }
  // The expected value is built directly rather than through hist, so its lines are not cut to the
  // limit. A row whose after list is too long therefore fails instead of being quietly shortened
  // to match.
  EXPECT_EQ(describe(got), describe(History{Lines::fromNewestFirst(c.after), c.limit}));
}

// In AddUnderLimit2, c goes in front of b and a, and the limit of 2 then drops a. A limit of -3
// keeps no lines but stays -3 in the result. UnlessDupe looks only at the newest line, so in
// UnlessDupeOlder the a behind b does not stop a second a. RemovingDupesKeepsLimitRoom takes the
// old c out before the limit counts, so b and a both stay. Row names become test names and must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    History, AddTable,
    testing::Values(
        AddCase{"AddUnderLimit2", Op::Add, {U"b", U"a"}, 2, U"c", {U"c", U"b"}},
        AddCase{"AddNoLimit", Op::Add, {U"b", U"a"}, std::nullopt, U"c", {U"c", U"b", U"a"}},
        AddCase{"AddLimit0", Op::Add, {U"b", U"a"}, 0, U"c", {}},
        AddCase{"AddNegativeLimit", Op::Add, {}, -3, U"c", {}},
        AddCase{"AddBelowLimit", Op::Add, {U"a"}, 5, U"b", {U"b", U"a"}},
        AddCase{"AddToEmpty", Op::Add, {}, std::nullopt, U"", {U""}},
        AddCase{"UnlessDupeSame", Op::UnlessDupe, {U"a", U"b"}, std::nullopt, U"a", {U"a", U"b"}},
        AddCase{"UnlessDupeOlder",
                Op::UnlessDupe,
                {U"b", U"a"},
                std::nullopt,
                U"a",
                {U"a", U"b", U"a"}},
        AddCase{"UnlessDupeEmpty", Op::UnlessDupe, {}, std::nullopt, U"a", {U"a"}},
        AddCase{"UnlessDupeCase", Op::UnlessDupe, {U"A"}, std::nullopt, U"a", {U"a", U"A"}},
        AddCase{"UnlessDupeLimit0", Op::UnlessDupe, {}, 0, U"a", {}},
        AddCase{"RemovingDupes",
                Op::RemovingDupes,
                {U"b", U"a", U"c", U"a"},
                std::nullopt,
                U"a",
                {U"a", U"b", U"c"}},
        AddCase{"RemovingDupesThenLimit",
                Op::RemovingDupes,
                {U"b", U"a", U"c"},
                3,
                U"d",
                {U"d", U"b", U"a"}},
        AddCase{"RemovingDupesKeepsLimitRoom",
                Op::RemovingDupes,
                {U"b", U"a", U"c"},
                3,
                U"c",
                {U"c", U"b", U"a"}}),
    [](const auto &row) { return std::string(row.param.name); });

// Every row stifles the same five lines, 5 down to 1, so it needs only the new limit and the lines
// that remain.
struct StifleCase {
  const char *name;
  Limit limit;
  std::vector<std::u32string> after;
};

class StifleTable : public testing::TestWithParam<StifleCase> {};

TEST_P(StifleTable, CutsAndSetsTheLimit) {
  const StifleCase &c = GetParam();
  // The starting limit of 7 is above the five lines, so nothing is cut here. It differs from every
  // limit in the table, so the Absent row shows that stifling with no value clears an earlier
  // limit instead of keeping it.
  const History five = hist({U"5", U"4", U"3", U"2", U"1"}, 7);
  const History got = stifleHistory(c.limit, five);
  EXPECT_EQ(historyLines(got), c.after);
  EXPECT_EQ(stifleAmount(got), c.limit);
}

INSTANTIATE_TEST_SUITE_P(
    History, StifleTable,
    testing::Values(StifleCase{"Three", 3, {U"5", U"4", U"3"}},
                    StifleCase{"Ten", 10, {U"5", U"4", U"3", U"2", U"1"}},
                    StifleCase{"Five", 5, {U"5", U"4", U"3", U"2", U"1"}},
                    StifleCase{"Absent", std::nullopt, {U"5", U"4", U"3", U"2", U"1"}},
                    StifleCase{"Zero", 0, {}}, StifleCase{"MinusOne", -1, {}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(History, EmptyHistoryHasNoLinesAndNoLimit) {
  EXPECT_TRUE(historyLines(emptyHistory).empty());
  EXPECT_EQ(stifleAmount(emptyHistory), std::nullopt);
}

// A long run of adds under a limit keeps exactly the newest lines, whatever
// mix of new lines and previously built lines the sequence holds.
TEST(History, LimitHoldsOverManyAddsAndStifles) {
  // Three lines under a limit of 4 leave room for one: adding 0 drops nothing, and adding 1 is the
  // first to push out a line, r1.
  History h = stifleHistory(4, hist({U"r3", U"r2", U"r1"}));
  std::vector<std::u32string> expect = {U"r3", U"r2", U"r1"};
  for (int i = 0; i < 50; ++i) {
    const std::u32string line = Kiln::fromUtf8(std::to_string(i));
    h = addHistory(line, h);
    expect.insert(expect.begin(), line);
    if (expect.size() > 4)
      expect.pop_back();
    // After the add at 20 the history holds 20, 19, 18 and 17. Stifling to 2 leaves 20 and 19, and
    // raising the limit to 4 again must not bring the cut lines back, so the model is shortened as
    // well. Later adds fill the room up again.
    if (i == 20) {
      h = stifleHistory(2, h);
      h = stifleHistory(4, h);
      expect.resize(2);
    }
    ASSERT_EQ(historyLines(h), expect) << "after adding " << i;
  }
}

// An older value stays valid after newer ones dropped lines from a shared
// representation.
TEST(History, OldValuesKeepTheirLines) {
  // The base is already full at its limit of 3, so each add below must drop the oldest line of the
  // value it starts from.
  const History base = stifleHistory(3, hist({U"c", U"b", U"a"}));
  const History one = addHistory(U"d", base);
  const History two = addHistory(U"e", one);
  // A second add to the same value makes two histories that share d and c. Neither may show the
  // other's newest line.
  const History branch = addHistory(U"x", one);
  EXPECT_EQ(historyLines(base), (std::vector<std::u32string>{U"c", U"b", U"a"}));
  EXPECT_EQ(historyLines(one), (std::vector<std::u32string>{U"d", U"c", U"b"}));
  EXPECT_EQ(historyLines(two), (std::vector<std::u32string>{U"e", U"d", U"c"}));
  EXPECT_EQ(historyLines(branch), (std::vector<std::u32string>{U"x", U"d", U"c"}));
}

TEST(History, TextFormIsTheLineListAtAnyPrecedence) {
  const History h = hist({U"b", U"a\"q"}, 3);
  // The limit of 3 has no place in the text, and a quote inside a line is escaped.
  EXPECT_EQ(Kiln::show(h), "[\"b\",\"a\\\"q\"]");
  EXPECT_EQ(Kiln::showsPrec(11, h), Kiln::show(h));
  EXPECT_EQ(Kiln::show(emptyHistory), "[]");
}

} // namespace

} // namespace HistoryTest
