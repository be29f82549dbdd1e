// The instance table: how far and in which order each kind of type is
// evaluated.
#include "Probe.hpp"

#include <Control/Skelder.hpp>

#include <Kiln/IORef.hpp>
#include <Kiln/Lazy.hpp>
#include <Kiln/List.hpp>
#include <Kiln/MVar.hpp>

#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace InstancesTest {

namespace {

namespace S = Control::Skelder;
using Kiln::Lazy;
using SkelderTest::failureOf;
using SkelderTest::Log;
using SkelderTest::Probe;

using L = Lazy<int>;

// An element function that logs which function saw which element.
std::function<void(const L &)> tagged(const Probe &p, std::string tag) {
  // The probe is captured by value, yet the tests read these notes from their own p, so a copied
  // probe must write to the log of the one it was copied from.
  return [p, tag](const L &x) {
    // The tag goes in before the force, so a logged pair such as "r1", "left" reads as function
    // first, then cell. A cell reached through its own instance leaves its name without a tag in
    // front, which is how the tests tell the two routes apart.
    p.note(tag);
    x.force();
  };
}

// All the holders that have something in them lead to the same failing cell. One look inside would
// raise "held" and also put it in the log, so the empty log at the end covers the rnf calls and
// the liftRnf calls together.
TEST(Instances, CellsMailboxesPointersAndProxiesAreNotLookedInto) {
  Probe p;
  const L bad = p.failing("held");
  const auto ref = Kiln::newIORef(bad);
  const auto box = Kiln::newMVar(bad);
  const L *ptr = &bad;
  // Calling this function would force the failing cell, so the unit result below shows that rnf
  // does not call it.
  const std::function<int(int)> fn = [&](int) { return bad.force(); };
  EXPECT_EQ(S::rnf(ref), Kiln::unit);
  EXPECT_EQ(S::rnf(box), Kiln::unit);
  EXPECT_EQ(S::rnf(Kiln::newEmptyMVar<L>()), Kiln::unit);
  EXPECT_EQ(S::rnf(ptr), Kiln::unit);
  EXPECT_EQ(S::rnf(fn), Kiln::unit);
  EXPECT_EQ(S::rnf(S::Proxy<L>{}), Kiln::unit);

  int calls = 0;
  // Counting rather than forcing makes a call visible even if the element it is given would have
  // been left alone.
  const auto count = [&](const L &) { ++calls; };
  S::liftRnf<S::Con<Kiln::IORef>>(count, ref);
  S::liftRnf<S::Con<Kiln::MVar>>(count, box);
  // A raw pointer type is not a class template that S::Con could name, so it has a tag of its own.
  S::liftRnf<S::PtrCon>(count, ptr);
  S::liftRnf<S::Con<S::Proxy>>(count, S::Proxy<L>{});
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(p.log().empty());
}

TEST(Instances, ScalarsAndOtherValuesNeedNothing) {
  EXPECT_EQ(S::rnf(42), Kiln::unit);
  EXPECT_EQ(S::rnf(U'x'), Kiln::unit);
  EXPECT_EQ(S::rnf(true), Kiln::unit);
  EXPECT_EQ(S::rnf(2.5), Kiln::unit);
  EXPECT_EQ(S::rnf(Kiln::unit), Kiln::unit);
  EXPECT_EQ(S::rnf(Kiln::MaskingState::Unmasked), Kiln::unit);
  EXPECT_EQ(S::rnf(std::strong_ordering::less), Kiln::unit);
  EXPECT_EQ(S::rnf(Kiln::Text(U"text")), Kiln::unit);
  EXPECT_EQ(S::rnf(std::complex<double>(1, 2)), Kiln::unit);
  EXPECT_EQ(S::rnf(S::All{true}), Kiln::unit);
  // These two are checked at compile time. Nesting does not matter as long as the parts are plain,
  // as in the tuple of an int, an optional and an Identity; an optional of a thunk does not
  // qualify.
  static_assert(S::Inert<std::tuple<int, std::optional<char>, S::Identity<double>>>);
  static_assert(!S::Inert<std::optional<L>>);
}

TEST(Instances, OptionalValues) {
  Probe p;
  EXPECT_EQ(S::rnf(std::optional<L>()), Kiln::unit);
  // A failing cell logs its name before it raises, so "inside" turns up both as the failure and in
  // the log.
  EXPECT_EQ(failureOf([&] { S::rnf(std::optional<L>(p.failing("inside"))); }), "inside");
  EXPECT_EQ(failureOf([&] { S::rnf(S::OptionalFirst<L>{p.failing("first")}); }), "first");
  // An absent value has no cell to visit, which is why the log below holds two names for four
  // calls.
  S::rnf(S::OptionalLast<L>{std::nullopt});
  EXPECT_EQ(p.log(), (Log{"inside", "first"}));
}

// A left value uses the left instance (or r1) only; the right function is
// never called.
TEST(Instances, EitherValuesEvaluateThePresentSide) {
  Probe p;
  using Either = std::variant<L, L>;
  // Both alternatives have the same type, so the side has to be chosen by index; building the
  // variant from a bare L would be ambiguous.
  const Either left{std::in_place_index<0>, p.value("left")};
  S::liftRnf2<S::Con<std::variant>>(tagged(p, "r1"), tagged(p, "r2"), left);
  // With the left type fixed, r belongs to the right alternative and must stay silent here. The
  // cell was already forced one line earlier, so visiting it again through its own instance adds
  // nothing, and the log remains "r1", "left".
  S::liftRnf<S::Con<std::variant, L>>(tagged(p, "r"), left);
  EXPECT_EQ(p.log(), (Log{"r1", "left"}));

  Probe q;
  const Either right{std::in_place_index<1>, q.value("right")};
  // The same table with the right side present: now the open parameter is the one that holds the
  // value, so r is called.
  S::liftRnf<S::Con<std::variant, L>>(tagged(q, "r"), right);
  EXPECT_EQ(q.log(), (Log{"r", "right"}));
  EXPECT_EQ(failureOf([&] { S::rnf(std::variant<int, L>(q.failing("alt"))); }), "alt");
}

TEST(Instances, TuplesFromTheFirstToTheLastComponent) {
  Probe p;
  S::rnf(std::make_tuple(p.value("a"), 1, p.value("b"), p.value("c")));
  // A tuple of one component takes the same path and adds its single name at the end of the log.
  S::rnf(std::tuple<L>(p.value("solo")));
  EXPECT_EQ(p.log(), (Log{"a", "b", "c", "solo"}));

  // Under NFData1 the last component takes r, under NFData2 the last two.
  Probe q;
  const auto t = std::make_tuple(q.value("x"), q.value("y"), q.value("z"));
  // Two types are fixed, so x and y go through their own instances and leave bare names; z is the
  // open parameter and gets r in front.
  S::liftRnf<S::Con<std::tuple, L, L>>(tagged(q, "r"), t);
  EXPECT_EQ(q.log(), (Log{"x", "y", "r", "z"}));
  Probe u;
  const auto t2 = std::make_tuple(u.value("x"), u.value("y"), u.value("z"));
  // Fixing one type fewer moves the boundary: x keeps its own instance, y goes to r1 and z to r2.
  S::liftRnf2<S::Con<std::tuple, L>>(tagged(u, "r1"), tagged(u, "r2"), t2);
  EXPECT_EQ(u.log(), (Log{"x", "r1", "y", "r2", "z"}));

  Probe v;
  const auto bad = std::make_tuple(v.value("a"), v.failing("b"), v.value("c"));
  EXPECT_EQ(failureOf([&] { S::rnf(bad); }), "b");
  // The failure in the middle ends the walk, so the component after it is still a pending thunk.
  EXPECT_FALSE(std::get<2>(bad).isEvaluated());
}

// The cells carry different names and share one log, so a wrapper that stopped the walk would show
// up as the one missing name in the final comparison.
TEST(Instances, PassThroughWrappers) {
  Probe p;
  S::rnf(S::Identity<L>{p.value("identity")});
  S::rnf(S::Down<L>{p.value("down")});
  S::rnf(S::Dual<L>{p.value("dual")});
  S::rnf(S::Sum<L>{p.value("sum")});
  S::rnf(S::Product<L>{p.value("product")});
  S::rnf(S::Min<L>{p.value("min")});
  S::rnf(S::Max<L>{p.value("max")});
  S::rnf(S::First<L>{p.value("first")});
  S::rnf(S::Last<L>{p.value("last")});
  S::rnf(S::WrappedMonoid<L>{p.value("monoid")});
  // Lifting differs from rnf in who handles the content: here r is called on the cell, hence "r"
  // before "lifted".
  S::liftRnf<S::Con<S::Identity>>(tagged(p, "r"), S::Identity<L>{p.value("lifted")});
  EXPECT_EQ(p.log(), (Log{"identity", "down", "dual", "sum", "product", "min", "max", "first",
                          "last", "monoid", "r", "lifted"}));
}

TEST(Instances, ConstNeverCallsTheFunctionOfItsPhantom) {
  Probe p;
  const S::Const<L, L> c{p.value("wrapped")};
  // The first parameter is the wrapped value and goes to r1. The second has no value behind it, so
  // there is nothing r2 could be applied to.
  S::liftRnf2<S::Con<S::Const>>(tagged(p, "r1"), tagged(p, "r2"), c);
  // Once the first type is fixed, the open parameter is the phantom, so r stays out of the log.
  // The wrapped cell was evaluated by the line above and does not log a second time.
  S::liftRnf<S::Con<S::Const, L>>(tagged(p, "r"), c);
  EXPECT_EQ(p.log(), (Log{"r1", "wrapped"}));
  Probe q;
  // S::Void as the phantom changes nothing, since the instance needs no value of that type.
  EXPECT_EQ(failureOf([&] { S::rnf(S::Const<L, S::Void>{q.failing("const")}); }), "const");
}

TEST(Instances, ComposeLiftsThroughBothLayers) {
  using C = S::Compose<S::Con<std::vector>, S::Con<std::optional>, L>;
  Probe p;
  // The outer layer is the vector, the inner one the optional. Of the three slots the middle one
  // is empty, so r is called twice, on a and on b.
  const C c{{std::optional<L>(p.value("a")), std::nullopt, std::optional<L>(p.value("b"))}};
  S::liftRnf<S::Con<S::Compose, S::Con<std::vector>, S::Con<std::optional>>>(tagged(p, "r"), c);
  EXPECT_EQ(p.log(), (Log{"r", "a", "r", "b"}));
  Probe q;
  const C d{{std::optional<L>(q.value("x")), std::optional<L>(q.failing("y"))}};
  // Without a lifted function the elements use their own instance, and the failure of y comes
  // through both layers unchanged.
  EXPECT_EQ(failureOf([&] { S::rnf(d); }), "y");
  EXPECT_EQ(q.log(), (Log{"x", "y"}));
}

TEST(Instances, FunctorSumAndProduct) {
  using Sum = S::FunctorSum<S::Con<std::optional>, S::Con<std::vector>, L>;
  using Prod = S::FunctorProduct<S::Con<std::optional>, S::Con<std::vector>, L>;
  Probe p;
  // The type of the payload selects the side: a vector belongs to the second functor, an optional
  // to the first.
  S::rnf(Sum{std::vector<L>{p.value("inR")}});
  S::rnf(Prod{std::optional<L>(p.value("first")), std::vector<L>{p.value("second")}});
  S::liftRnf<S::Con<S::FunctorSum, S::Con<std::optional>, S::Con<std::vector>>>(
      tagged(p, "r"), Sum{std::optional<L>(p.value("inL"))});
  // One function serves both halves of the product, so "r" is logged twice, before f from the
  // optional and before g from the vector.
  S::liftRnf<S::Con<S::FunctorProduct, S::Con<std::optional>, S::Con<std::vector>>>(
      tagged(p, "r"), Prod{std::optional<L>(p.value("f")), std::vector<L>{p.value("g")}});
  EXPECT_EQ(p.log(), (Log{"inR", "first", "second", "r", "inL", "r", "f", "r", "g"}));
}

TEST(Instances, ArgAndRatioInFieldOrder) {
  Probe p;
  S::rnf(S::Arg<L, L>{p.value("key"), p.value("value")});
  // The first type is fixed, so k is evaluated by its own instance and r sees v alone. In the call
  // after this one both types are open and each cell has its tag in front.
  S::liftRnf<S::Con<S::Arg, L>>(tagged(p, "r"), S::Arg<L, L>{p.value("k"), p.value("v")});
  S::liftRnf2<S::Con<S::Arg>>(tagged(p, "r1"), tagged(p, "r2"),
                              S::Arg<L, L>{p.value("k2"), p.value("v2")});
  S::rnf(S::Ratio<L>{p.value("numerator"), p.value("denominator")});
  EXPECT_EQ(p.log(), (Log{"key", "value", "k", "r", "v", "r1", "k2", "r2", "v2", "numerator",
                          "denominator"}));
}

TEST(Instances, ArraysWalkTheirBoundsThenTheStoredElements) {
  Probe p;
  // No elements are stored, yet the bounds are fields of their own and are still evaluated, lower
  // before upper.
  const S::Array<L, L> empty{p.value("lower"), p.value("upper"), {}};
  S::rnf(empty);
  EXPECT_EQ(p.log(), (Log{"lower", "upper"}));

  // The bounds claim a thousand positions; two are stored, and only those
  // two are read.
  Probe q;
  const S::Array<int, L> two{0, 999, {q.value("at0"), q.value("at1")}};
  S::rnf(two);
  EXPECT_EQ(q.log(), (Log{"at0", "at1"}));

  Probe u;
  const S::Array<L, L> arr{u.value("lo"), u.value("hi"), {u.value("e0")}};
  // r1 takes the index type, so it is called once for each bound; r2 takes the element type and
  // follows after both bounds.
  S::liftRnf2<S::Con<S::Array>>(tagged(u, "r1"), tagged(u, "r2"), arr);
  EXPECT_EQ(u.log(), (Log{"r1", "lo", "r1", "hi", "r2", "e0"}));
}

TEST(Instances, ExitCodes) {
  Probe p;
  // Success carries no field, so this adds nothing to the log; the two failure codes below account
  // for both of its entries.
  EXPECT_EQ(S::rnf(S::ExitCode{S::ExitSuccess{}}), Kiln::unit);
  EXPECT_EQ(failureOf([&] { S::rnf(S::ExitCode{S::ExitFailure{p.failing("code")}}); }), "code");
  S::rnf(S::ExitCode{S::ExitFailure{p.value("fine", 3)}});
  EXPECT_EQ(p.log(), (Log{"code", "fine"}));
}

// The tag is put in front of each field name, so a location nested in a larger value can be told
// apart in the log: "f." gives "f.startLine". Building the location evaluates none of its fields.
S::SrcLoc location(const Probe &p, const std::string &tag) {
  return S::SrcLoc{p.lazy<Kiln::Text>(tag + "package", U"pkg"),
                   p.lazy<Kiln::Text>(tag + "module", U"Main"),
                   p.lazy<Kiln::Text>(tag + "file", U"main.cpp"),
                   p.value(tag + "startLine"),
                   p.value(tag + "startCol"),
                   p.value(tag + "endLine"),
                   p.value(tag + "endCol")};
}

// The fields are listed in location with the three names first, but the walk takes the four
// positions first. Code that relies on which failure surfaces depends on this order.
TEST(Instances, SrcLocEvaluatesItsPositionsBeforeItsNames) {
  Probe p;
  S::rnf(location(p, ""));
  EXPECT_EQ(p.log(),
            (Log{"startLine", "startCol", "endLine", "endCol", "package", "module", "file"}));

  Probe q;
  S::SrcLoc bad = location(q, "");
  // Two fields fail, on either side of the boundary between positions and names. Whichever the
  // walk reaches first is the one reported, so "startLine" wins and the file name stays pending.
  bad.srcLocStartLine = q.failing("startLine");
  bad.srcLocFile = q.failing<Kiln::Text>("file");
  EXPECT_EQ(failureOf([&] { S::rnf(bad); }), "startLine");
  EXPECT_FALSE(bad.srcLocFile.isEvaluated());
}

TEST(Instances, ACallStackIsWalkedEntryByEntry) {
  Probe p;
  // The end of the stack is a thunk too, so reaching it leaves a trace, and the log can show that
  // the walk went past the pushed entry.
  const auto empty = p.lazy("empty", S::CallStack{S::EmptyCallStack{}});
  const S::CallStack pushed{
      S::PushCallStack{p.lazy<Kiln::Text>("function", U"f"), location(p, "f."), empty}};
  // Freezing adds one more thunk around the stack. The walk forces "stack", then the function
  // name, then the seven location fields in their own order, and last the rest of the stack,
  // "empty".
  const S::CallStack frozen{S::FreezeCallStack{p.lazy("stack", pushed)}};
  S::rnf(frozen);
  EXPECT_EQ(p.log(), (Log{"stack", "function", "f.startLine", "f.startCol", "f.endLine", "f.endCol",
                          "f.package", "f.module", "f.file", "empty"}));
}

// A Void can only come from something that fails to give one.
TEST(Instances, AVoidEndsOnlyByTheFailureOfItsEvaluation) {
  Probe p;
  // The thunk can have this type although no value is produced, because its evaluation raises
  // instead of returning.
  const auto never = p.failing<S::Void>("void");
  EXPECT_EQ(failureOf([&] { S::rnf(never); }), "void");
  // The same thunk has already failed above; as a vector element it raises that failure again.
  EXPECT_EQ(failureOf([&] { S::rnf(std::vector<Lazy<S::Void>>{never}); }), "void");
}

// The whole-value entry of F's table is the instance of F a; that of P's
// table is the NFData1 table of P a.
static_assert(std::is_same_v<S::Whole1<S::Con<std::optional>, L>, S::NFData<std::optional<L>>>);
// Fixing the pair's first type leaves a table with one open parameter, which the next assertion
// then closes with L.
static_assert(
    std::is_same_v<S::Whole2<S::Con<std::pair>, int>, S::NFData1<S::Con<std::pair, int>>>);
static_assert(std::is_same_v<S::Whole1<S::Con<std::pair, int>, L>, S::NFData<std::pair<int, L>>>);
// A newly fixed type is appended after those already fixed: int stays first, L becomes second, and
// the tuple's last component remains open.
static_assert(
    std::is_same_v<S::Whole2<S::Con<std::tuple, int>, L>, S::NFData1<S::Con<std::tuple, int, L>>>);

TEST(Instances, ALazyValueIsForcedThenItsValueEvaluated) {
  Probe p;
  const auto x = p.lazy("outer", std::vector<L>{p.value("inner")});
  S::rnf(x);
  EXPECT_EQ(p.log(), (Log{"outer", "inner"}));
  // The instance forces "box" itself, then hands the inner thunk to r still unevaluated; "content"
  // follows "r" because tagged does the forcing.
  S::liftRnf<S::Con<Lazy>>(tagged(p, "r"), p.lazy("box", p.value("content")));
  // The log is not cleared between the two calls, so the first two names come from the rnf above.
  EXPECT_EQ(p.log(), (Log{"outer", "inner", "box", "r", "content"}));
}

} // namespace

} // namespace InstancesTest
