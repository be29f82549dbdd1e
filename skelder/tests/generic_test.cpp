// The generic default, at arity zero and at arity one.
#include "Probe.hpp"

#include <Control/Skelder.hpp>

#include <Kiln/Lazy.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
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

// Arity one: the parameter, a fixed field, G applied to the parameter and a
// composition (a thunk of an optional parameter).
template <class A> struct Tagged {
  A value;
  L tag;
  std::vector<A> many;
  Kiln::Lazy<std::optional<A>> maybe;
};

} // namespace GenericTest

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
