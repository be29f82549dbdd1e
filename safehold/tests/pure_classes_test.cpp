// The pure exception context: folds, traversal, the fixed point, and the
// reader, state and writer operations of the context underneath.
#include <Control/Monad/Catch.hpp>
#include <Control/Monad/Catch/Pure.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace PureClassesTest {

namespace {

using namespace Control::Monad::Catch;
using namespace Control::Monad::Catch::Pure;
using Kiln::ErrorCall;

using C = CatchT<Identity>;

// Shared by the fold and traversal tests below; the declared type gives throwM its context and
// result type.
const Act<C, int> failure = throwM(ErrorCall("no value"));

// Runs the function and gives the message of the ErrorCall it raised. Exceptions of other types
// are not caught here and would fail the calling test.
std::string errorOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const ErrorCall &e) {
    return e.message();
  }
  return "no error";
}

TEST(CatchTFoldable, AFailureIsNoValue) {
  const Act<C, int> value = pure<C>(4);
  EXPECT_EQ(length(failure), 0u);
  EXPECT_EQ(length(value), 1u);
  EXPECT_TRUE(null(failure));
  EXPECT_FALSE(null(value));
  EXPECT_EQ(toList(value), std::vector<int>{4});
  EXPECT_EQ(toList(failure), std::vector<int>{});
  // With no value to visit, the folds give their neutral elements: 0 for the sum and 1 for the
  // product.
  EXPECT_EQ(sum(failure), 0);
  EXPECT_EQ(product(failure), 1);
  EXPECT_EQ(sum(value), 4);
  EXPECT_TRUE(elem(4, value));
  EXPECT_FALSE(elem(4, failure));
  // The function gets the element first and the accumulator second, so "4" is put in front of "z";
  // foldl below takes them the other way round.
  EXPECT_EQ(foldr([](int x, std::string acc) { return std::to_string(x) + acc; }, std::string("z"),
                  value),
            "4z");
  EXPECT_EQ(foldl([](std::string acc, int x) { return acc + std::to_string(x); }, std::string("z"),
                  failure),
            "z");
  EXPECT_EQ(foldMap([](int x) { return std::string(static_cast<std::size_t>(x), '*'); }, value),
            "****");
  EXPECT_EQ(maximum(value), 4);
  // With a single element there is nothing to combine, so the function is not applied and the
  // element itself comes back.
  EXPECT_EQ(foldr1([](int a, int b) { return a - b; }, value), 4);
}

TEST(CatchTFoldable, EmptyStructureMessages) {
  struct Row {
    const char *message;
    // Each fold is wrapped in a function so that it raises inside errorOf and not while the table
    // is being built.
    std::function<void()> fold;
  };
  const Row rows[] = {
      {"foldr1: empty structure",
       [] { (void)foldr1([](int a, int b) { return a + b; }, failure); }},
      {"foldl1: empty structure",
       [] { (void)foldl1([](int a, int b) { return a + b; }, failure); }},
      {"maximum: empty structure", [] { (void)maximum(failure); }},
      {"minimum: empty structure", [] { (void)minimum(failure); }},
  };
  for (const Row &row : rows)
    EXPECT_EQ(errorOf(row.fold), row.message);
}

// Over lists the fold visits the list's values in order, failures skipped.
TEST(CatchTFoldable, OverAListInOrder) {
  using CL = CatchT<List>;
  const Act<CL, int> several(std::vector<Either<SomeException, int>>{
      Right<int>{3}, Left<SomeException>{Kiln::toException(ErrorCall("x"))}, Right<int>{1},
      Right<int>{2}});
  EXPECT_EQ(toList(several), (std::vector<int>{3, 1, 2}));
  // Grouped from the left: 3 * 10 + 1 = 31, then 31 * 10 + 2 = 312. The right-hand grouping on the
  // next line gives 30 + 12 = 42, so the two cannot be mistaken for each other.
  EXPECT_EQ(foldl1([](int a, int b) { return a * 10 + b; }, several), 312);
  EXPECT_EQ(foldr1([](int a, int b) { return a * 10 + b; }, several), 3 * 10 + (1 * 10 + 2));
  EXPECT_EQ(minimum(several), 1);
  EXPECT_EQ(length(several), 3u);
}

TEST(CatchTTraversable, AFailureSkipsTheFunction) {
  int calls = 0;
  // The counter goes up when the function is called, not when the action it returns is run, so 0
  // means that traverse never called it.
  auto f = [&calls](int x) {
    ++calls;
    return io([x] { return x * 2; });
  };
  // The outer action still runs normally; the failure is carried inside its result and comes out
  // only through runCatch.
  const Act<IO, Act<C, int>> overFailure = traverse(f, failure);
  const Either<SomeException, int> r = runCatch(overFailure.run());
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(r.isLeft());
  EXPECT_EQ(r.left().show(), "no value");
  const Either<SomeException, int> v = runCatch(traverse(f, Act<C, int>(pure<C>(5))).run());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(v.right(), 10);
  // sequenceA and mapM follow traverse.
  const Act<C, Act<Maybe, int>> inside = pure<C>(Act<Maybe, int>(std::optional<int>(8)));
  // The two contexts have changed places: the optional is now outside and has to hold a value
  // before the inner action can be run.
  EXPECT_EQ(runCatch(sequenceA(inside).run().value()).right(), 8);
  // A failure gives a filled optional with the failure inside, not an empty optional, which is why
  // value() can be called on it.
  EXPECT_EQ(
      runCatch(mapM([](int x) { return pure<Maybe>(x + 1); }, failure).run().value()).isLeft(),
      true);
}

// ---------------------------------------------------------------------------
// fixed point

// The stand-for value, kept aside while the action runs, is its final value.
// (A value that holds its own stand-for value is a cycle of references,
// which reference counting never frees.)
TEST(CatchTFix, TheStandForValueIsTheFinalValue) {
  std::optional<Kiln::Lazy<int>> kept;
  // The action never forces its argument but computes 20 + 1 on its own; the copy put aside is
  // forced only after the run has finished.
  const auto r = runCatch(mfix<int>([&kept](const Kiln::Lazy<int> &self) {
    kept = self;
    return bind(pure<C>(20), [](int x) { return pure<C>(x + 1); });
  }));
  ASSERT_TRUE(r.isRight());
  EXPECT_EQ(r.right(), 21);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->force(), 21);
}

// Forcing it before the value is there is the identity context's error.
TEST(CatchTFix, ForcingTooEarlyIsAnError) {
  // The function forces its argument while the value is still being computed. The error is not
  // stored as a failure of the action but leaves runCatch, which is why errorOf can see it.
  EXPECT_EQ(errorOf([] {
              (void)runCatch(
                  mfix<int>([](const Kiln::Lazy<int> &self) { return pure<C>(self.force()); }));
            }),
            "<<loop>>");
}

TEST(CatchTFix, AFailureMakesTheStandForValueAnError) {
  std::optional<Kiln::Lazy<int>> kept;
  const auto r = runCatch(mfix<int>([&kept](const Kiln::Lazy<int> &self) {
    kept = self;
    return Act<C, int>(throwM(ErrorCall("failed")));
  }));
  ASSERT_TRUE(r.isLeft());
  ASSERT_TRUE(kept.has_value());
  // The failure itself is in the result above. The stand-for value has nothing to give, so forcing
  // it raises an error of its own with a different message.
  EXPECT_EQ(errorOf([&] { (void)kept->force(); }), "empty mfix argument");
}

// ---------------------------------------------------------------------------
// the operations of the context underneath

TEST(CatchTPassThrough, ReaderAndState) {
  using L = CatchT<StateT<int, ReaderT<int, IO>>>;
  // The environment is 10 and the state starts at 1, so modify leaves 1 + 10 = 11. Inside local
  // the environment is 10 * 100 = 1000, and asks adds one to give 1001.
  auto act = bind(ask<L>(), [](int env) {
    return then(modify<L>([env](int s) { return s + env; }),
                local([](int e) { return e * 100; }, asks<L>([](int e) { return e + 1; })));
  });
  const auto r = runReaderT(runStateT(runCatchT(act), 1), 10).run();
  EXPECT_EQ(r.first.right(), 1001);
  EXPECT_EQ(r.second, 11);
  // A failure keeps the state changes made before it, as the layer below
  // threads them.
  auto failing = then(put<L>(5), Act<L, int>(throwM(ErrorCall("after put"))));
  const auto f = runReaderT(runStateT(runCatchT(failing), 1), 10).run();
  EXPECT_TRUE(f.first.isLeft());
  EXPECT_EQ(f.second, 5);
}

TEST(CatchTPassThrough, ListenAndPass) {
  using L = CatchT<WriterT<std::string, IO>>;
  auto writesThenFails = then(tell<L>("ab"), Act<L, int>(throwM(ErrorCall("x"))));
  // With a failure there is no value to pair the output with, so listen passes the failure on.
  const auto heard = runWriterT(runCatchT(listen(writesThenFails))).run();
  EXPECT_TRUE(heard.first.isLeft());
  EXPECT_EQ(heard.second, "ab"); // the output stays written below

  auto writesThenGives = then(tell<L>("cd"), pure<L>(3));
  // Listen reports only what its own action wrote: the "<" written before it is in the full output
  // but not in the pair.
  const auto heard2 = runWriterT(runCatchT(then(tell<L>("<"), listen(writesThenGives)))).run();
  EXPECT_EQ(heard2.first.right(), std::make_pair(3, std::string("cd")));
  EXPECT_EQ(heard2.second, "<cd");

  using F = std::function<std::string(std::string)>;
  auto upper = [](std::string w) {
    // The shift is right only for lowercase ASCII letters, which is all that this test writes.
    for (char &c : w)
      c = static_cast<char>(c - 'a' + 'A');
    return w;
  };
  // Pass takes the action's value as a pair, keeps the 4 and applies the function to that action's
  // output alone, so the "x" written before it stays lowercase.
  auto passed = pass(then(tell<L>("ef"), pure<L>(std::make_pair(4, F(upper)))));
  const auto p = runWriterT(runCatchT(then(tell<L>("x"), passed))).run();
  EXPECT_EQ(p.first.right(), 4);
  EXPECT_EQ(p.second, "xEF");
  // The action fails before it can give a function, so there is nothing to apply and "gh" stays as
  // written.
  auto passFails = pass(then(tell<L>("gh"), Act<L, std::pair<int, F>>(throwM(ErrorCall("y")))));
  const auto q = runWriterT(runCatchT(passFails)).run();
  EXPECT_TRUE(q.first.isLeft());
  EXPECT_EQ(q.second, "gh");
}

} // namespace

} // namespace PureClassesTest
