// The generic default, at arity zero and at arity one.
#include "Probe.hpp"

#include <Control/Skelder.hpp>

#include <Kiln/Lazy.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace GenericTest {

using L = Kiln::Lazy<int>;

// A sum type: a constructor without fields and one with three fields.
struct Empty {};
struct Full {
  L first;
  int plain;
  std::vector<L> rest;
};
struct Shape {
  std::variant<Empty, Full> alt;
};

// A chain that contains itself (through a thunk), so it is not terminal: its
// fields take tasks of their own. Mixed puts one between two thunks.
struct Chain {
  L value;
  Kiln::Lazy<std::optional<Chain>> next;
};
struct Mixed {
  L first;
  Chain middle;
  L last;
};

// Arity one: the parameter, a fixed field, G applied to the parameter and a
// composition (a thunk of an optional parameter).
template <class A> struct Tagged {
  A value;
  L tag;
  std::vector<A> many;
  Kiln::Lazy<std::optional<A>> maybe;
};

} // namespace GenericTest

SKELDER_GENERIC(GenericTest::Chain, value, next);
template <>
struct Control::Skelder::NFData<GenericTest::Chain>
    : Control::Skelder::NFDataGeneric<GenericTest::Chain> {};
SKELDER_GENERIC(GenericTest::Mixed, first, middle, last);
template <>
struct Control::Skelder::NFData<GenericTest::Mixed>
    : Control::Skelder::NFDataGeneric<GenericTest::Mixed> {};
SKELDER_GENERIC(GenericTest::Empty);
SKELDER_GENERIC(GenericTest::Full, first, plain, rest);
SKELDER_GENERIC_SUM(GenericTest::Shape, alt);
template <>
struct Control::Skelder::NFData<GenericTest::Shape>
    : Control::Skelder::NFDataGeneric<GenericTest::Shape> {};
template <>
struct Control::Skelder::NFData<GenericTest::Full>
    : Control::Skelder::NFDataGeneric<GenericTest::Full> {};

template <> struct Control::Skelder::Generic1<Control::Skelder::Con<GenericTest::Tagged>> {
  template <class A> static auto from1(const GenericTest::Tagged<A> &t) {
    namespace S = Control::Skelder;
    return S::datatype(
        S::constructor(S::param(t.value), S::fixed(t.tag), S::rec<S::Con<std::vector>>(t.many),
                       S::composed<S::Con<Kiln::Lazy>, S::Con<std::optional>>(t.maybe)));
  }
};
template <>
struct Control::Skelder::NFData1<Control::Skelder::Con<GenericTest::Tagged>>
    : Control::Skelder::NFData1Generic<Control::Skelder::Con<GenericTest::Tagged>> {};
template <class A>
struct Control::Skelder::NFData<GenericTest::Tagged<A>>
    : Control::Skelder::Via1<Control::Skelder::Con<GenericTest::Tagged>, A> {};

namespace GenericTest {

namespace {

namespace S = Control::Skelder;
using SkelderTest::failureOf;
using SkelderTest::Log;
using SkelderTest::Probe;

TEST(Generic, OnlyTheFieldsOfThePresentConstructorLeftToRight) {
  Probe p;
  S::rnf(Shape{Full{p.value("first"), 7, {p.value("r1"), p.value("r2")}}});
  EXPECT_EQ(p.log(), (Log{"first", "r1", "r2"}));

  Probe q;
  const Full bad{q.failing("first"), 0, {q.value("r1")}};
  EXPECT_EQ(failureOf([&] { S::rnf(bad); }), "first");
  EXPECT_FALSE(bad.rest[0].isEvaluated());
}

// Fields that are terminal and come first are evaluated at once, the others
// through the worklist; either way in field order, and a failure stops the
// walk where it happens.
TEST(Generic, TerminalAndWorklistFieldsInOrder) {
  static_assert(S::Terminal<Full> && S::Terminal<Shape>);
  static_assert(!S::Terminal<Chain> && !S::Terminal<Mixed>);
  using Tuple = std::tuple<L, Chain, L>;
  const auto chain = [](const Probe &p, L head) {
    return Chain{std::move(head),
                 p.lazy("next", std::optional<Chain>(Chain{
                                    p.value("c2"), Kiln::Lazy<std::optional<Chain>>::ready({})}))};
  };
  struct Case {
    std::string what;
    std::function<void(const Probe &)> run;
  };
  const std::vector<Case> cases = {
      {"record",
       [&](const Probe &p) {
         S::rnf(Mixed{p.value("a"), chain(p, p.value("c1")), p.value("z")});
       }},
      {"tuple",
       [&](const Probe &p) {
         S::rnf(Tuple{p.value("a"), chain(p, p.value("c1")), p.value("z")});
       }},
  };
  for (const Case &c : cases) {
    Probe p;
    c.run(p);
    EXPECT_EQ(p.log(), (Log{"a", "c1", "next", "c2", "z"})) << c.what;
  }

  // A failure in the leading field, inside the middle one, in the last.
  const auto fails = [&](const Probe &p, int at) {
    return Mixed{at == 0 ? p.failing("a") : p.value("a"),
                 chain(p, at == 1 ? p.failing("c1") : p.value("c1")),
                 at == 2 ? p.failing("z") : p.value("z")};
  };
  const std::vector<Log> upTo = {{"a"}, {"a", "c1"}, {"a", "c1", "next", "c2", "z"}};
  for (int at = 0; at < 3; ++at) {
    Probe p;
    const Mixed m = fails(p, at);
    EXPECT_EQ(failureOf([&] { S::rnf(m); }), upTo[at].back()) << at;
    EXPECT_EQ(p.log(), upTo[at]) << at;
  }
}

TEST(Generic, AConstructorWithoutFieldsIsEvaluatedToItselfOnly) {
  Probe p;
  const auto boxed = p.lazy("shape", Shape{Empty{}});
  EXPECT_EQ(S::rnf(boxed), Kiln::unit);
  EXPECT_EQ(S::rnf(Shape{Empty{}}), Kiln::unit);
  EXPECT_EQ(p.log(), (Log{"shape"}));
}

TEST(Generic, TheRepresentationShapes) {
  const Full f{L::ready(1), 2, {}};
  const auto rep = S::Generic<Full>::from(f);
  // One constructor of three fields: data(constructor(a :*: (b :*: c))).
  using Rep = std::remove_const_t<decltype(rep)>;
  static_assert(
      std::is_same_v<
          Rep,
          S::M1<S::DataMeta,
                S::M1<S::ConsMeta, S::Times<S::M1<S::SelMeta, S::K1<L>>,
                                            S::Times<S::M1<S::SelMeta, S::URec<int>>,
                                                     S::M1<S::SelMeta, S::K1<std::vector<L>>>>>>>>);
  EXPECT_EQ(rep.unM1.unM1.left.unM1.unK1, &f.first);
  EXPECT_EQ(rep.unM1.unM1.right.left.unM1.uRec, 2);
  const auto sum = S::Generic<Shape>::from(Shape{Empty{}});
  EXPECT_EQ(sum.unM1.alternative.index(), 0u);
}

TEST(Generic, GrnfOnARepresentationValue) {
  Probe p;
  const Full f{p.value("a"), 0, {p.value("b")}};
  EXPECT_EQ(S::grnf(S::rnfArgs0, S::Generic<Full>::from(f)), Kiln::unit);
  EXPECT_EQ(p.log(), (Log{"a", "b"}));

  // Arity one: the bundle's function is applied to the parameter.
  Probe q;
  const L x = q.value("x");
  std::vector<std::string> seen;
  const auto r = [&](const L &v) {
    seen.push_back("r");
    v.force();
  };
  const S::M1<S::SelMeta, S::Par1<L>> field{S::Par1<L>{&x}};
  S::grnf(S::RnfArgs1<decltype(r)>{r}, field);
  EXPECT_EQ(seen, (std::vector<std::string>{"r"}));
  EXPECT_TRUE(x.isEvaluated());
}

// liftRnf of the arity-one default calls r on the parameter wherever it
// occurs, and evaluates the fixed field with its own instance, in field order.
TEST(Generic, ArityOneTellsTheParameterFromTheFixedFields) {
  Probe p;
  const Tagged<L> t{p.value("value"),
                    p.value("tag"),
                    {p.value("m1"), p.value("m2")},
                    p.lazy("maybe", std::optional<L>(p.value("inside")))};
  S::liftRnf<S::Con<Tagged>>(
      [&](const L &x) {
        p.note("r");
        x.force();
      },
      t);
  EXPECT_EQ(p.log(), (Log{"r", "value", "tag", "r", "m1", "r", "m2", "maybe", "r", "inside"}));
}

TEST(Generic, ArityOneNFDataIsLiftRnfWithTheElementRnf) {
  // The parameter is itself a thunk of a list: rnf goes all the way down.
  using Elem = Kiln::Lazy<std::vector<L>>;
  const auto make = [](const Probe &p) {
    return Tagged<Elem>{p.lazy("value", std::vector<L>{p.value("deep")}),
                        p.value("tag"),
                        {},
                        p.lazy("maybe", std::optional<Elem>())};
  };
  Probe a;
  S::rnf(make(a));
  Probe b;
  S::rnf1<S::Con<Tagged>, Elem>()(make(b));
  EXPECT_EQ(a.log(), (Log{"value", "deep", "tag", "maybe"}));
  EXPECT_EQ(b.log(), a.log());
}

} // namespace

} // namespace GenericTest
