// Command trees and key maps: consumption, precedence, the character map,
// the optional key, the simple commands, and laziness.
#include "CommandInterpreter.hpp"
#include "LineHelpers.hpp"

#include <System/Console/Pelorin/Command.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace CommandTreeTest {

namespace {

using namespace System::Console::Pelorin::Command;
using namespace System::Console::Pelorin::Key;
using LineHelpers::describe;
using LineHelpers::im;
using PelorinTest::End;
using PelorinTest::interpret;
using PelorinTest::runCommand;
using System::Console::Pelorin::LineState::insertChar;
using System::Console::Pelorin::LineState::InsertMode;
using Lines = std::vector<std::string>;

using IC = Command<InsertMode, InsertMode>;
using IKC = KeyCommand<InsertMode, InsertMode>;

// A command that appends c to the line.
IC appendChar(char32_t c) {
  // The character goes in at the cursor, so on a|b a Y gives aY|b. setState makes the step visible
  // as one LineChange effect, which the tests use to count and order the steps.
  return IC([c](const InsertMode &s) { return setState(insertChar(c, s)); });
}

TEST(CommandTree, SequencingThroughGetKeyKeepsConsumptionKinds) {
  const Key a = simpleChar(U'a');
  const Key b = simpleChar(U'b');
  // Two kinds of binding in one map: bindKey consumes its key, while the handwritten map answers b
  // without consuming it. Wrapping the tree in bindCmd must preserve that difference.
  const KeyMap<CmdM<int>> km = choiceCmd<CmdM<int>>({
      bindKey(a, pure(1)),
      KeyMap<CmdM<int>>([b](const Key &k) -> std::optional<KeyConsumed<CmdM<int>>> {
        if (k == b)
          return NotConsumed(pure(2));
        // No value means that the key is unbound, so a choice goes on to its next map.
        return std::nullopt;
      }),
  });
  // The function is applied to the result of whichever binding matched, so 1 becomes 10 and 2
  // becomes 20.
  const CmdM<int> t = bindCmd(getKey(km), [](const int &x) { return pure(x * 10); });

  auto ra = interpret(t, {}, {a, b});
  EXPECT_EQ(ra.result, 10);
  EXPECT_EQ(ra.unused, std::vector<Key>{b}); // a consumed

  auto rb = interpret(t, {}, {b, a});
  EXPECT_EQ(rb.result, 20);
  EXPECT_EQ(rb.unused, (std::vector<Key>{b, a})); // b not consumed

  auto rc = interpret(t, {}, {simpleChar(U'c')});
  EXPECT_EQ(rc.end, End::UnboundKey); // an unbound key stays unbound
}

TEST(CommandTree, ChoiceCmdFirstMapDecidesEvenWithoutConsuming) {
  // Both maps bind x, so only their order decides. The first one binds each key, leaves the line
  // alone and does not consume.
  const IKC later = bindKey(simpleChar(U'x'), appendChar(U'L'));
  const IKC first = withoutConsuming(IC([](const InsertMode &s) { return pure(s); }));
  // The choice stops at the first map that gives an answer. That this answer consumes nothing does
  // not make it try the later map, so no L is added and the x is still there.
  auto r = runCommand(keyCommand(choiceCmd({first, later})), im(U"ab"), {simpleChar(U'x')});
  EXPECT_EQ(r.end, End::Finished);
  EXPECT_EQ(describe(*r.result), "ab|");
  EXPECT_EQ(r.unused, std::vector<Key>{simpleChar(U'x')});
  EXPECT_TRUE(r.effects.empty());

  // The other order: the consuming binding wins.
  auto r2 = runCommand(keyCommand(choiceCmd({later, first})), im(U"ab"), {simpleChar(U'x')});
  EXPECT_EQ(describe(*r2.result), "abL|");
  EXPECT_TRUE(r2.unused.empty());
}

TEST(CommandTree, EmptyChoiceBindsNothing) {
  const IKC none = choiceCmd(std::vector<IKC>{});
  // With no maps to ask, the lookup finds nothing, for a character as well as for a special key.
  EXPECT_FALSE(none.lookupKM(simpleChar(U'a')));
  EXPECT_FALSE(none.lookupKM(simpleKey(LeftKey)));
  // The tree made from an empty choice can still be run; it stops at the first key it is given.
  auto r = runCommand(keyChoiceCmd(std::vector<IKC>{}), im(U""), {simpleChar(U'a')});
  EXPECT_EQ(r.end, End::UnboundKey);
}

TEST(CommandTree, UseCharBindsOnlyPlainPrintableCharacters) {
  const IKC kc = changeFromChar(insertChar);
  struct Row {
    Key key;
    bool bound;
  };
  // A key must be a character, carry no modifier flag and be printable. The raw code 0x01 fails on
  // the character itself, while ctrlKey on a plain a fails on the flag.
  const Row rows[] = {
      {simpleChar(U'a'), true},
      {simpleChar(U' '), true},
      {simpleChar(U'\u00e9'), true},
      {simpleChar(U'\u4e2d'), true},
      {simpleChar(U'\t'), false},                                // tab
      {simpleChar(U'\n'), false},                                // enter
      {simpleChar(U'\r'), false},                                // carriage return
      {simpleChar(0x1b), false},                                 // escape
      {simpleChar(0x7f), false},                                 // delete
      {simpleChar(0x01), false},                                 // ctrl-a
      {simpleChar(U'\u2028'), false},                            // line separator
      {simpleChar(U'\u2029'), false},                            // paragraph separator
      {simpleChar(U'\u200b'), false},                            // format
      {simpleChar(U'\ue000'), false},                            // private use
      {metaChar(U'a'), false},                                   // meta
      {Key{Modifier{false, false, true}, KeyChar(U'a')}, false}, // shift
      {ctrlKey(simpleChar(U'a')), false},                        // control flag
      {simpleKey(LeftKey), false},
      {simpleKey(FunKey(1)), false},
  };
  for (const Row &row : rows) {
    auto r = runCommand(keyCommand(kc), im(U"x"), {row.key});
    // An unbound key ends the run instead of being skipped, so the end alone tells whether the map
    // took it.
    EXPECT_EQ(r.end == End::Finished, row.bound) << Kiln::show(row.key);
    if (row.bound) {
      // A bound character causes exactly one redraw and is consumed.
      EXPECT_EQ(r.effects.size(), 1u);
      EXPECT_TRUE(r.unused.empty());
    }
  }
}

TEST(CommandTree, BindKeyComparesAllFlags) {
  // ctrlChar gives the control code with no flag set, so the lookups below differ from it either
  // in the character or in a flag, and each such difference is enough to miss.
  const IKC kc = bindKey(ctrlChar(U'a'), appendChar(U'!'));
  EXPECT_TRUE(kc.lookupKM(ctrlChar(U'a')));
  EXPECT_FALSE(kc.lookupKM(metaKey(ctrlChar(U'a'))));
  EXPECT_FALSE(kc.lookupKM(simpleChar(U'a')));
  EXPECT_FALSE(kc.lookupKM(ctrlKey(simpleChar(U'a')))); // the flag, not the control code
}

TEST(CommandTree, TryOnAnUnboundKeyGivesTheStateAndLeavesTheKey) {
  const IC t = tryCmd(bindKey(simpleChar(U'y'), appendChar(U'Y')));
  // n is not bound, so the optional step gives back a|b without a redraw. Both keys stay in the
  // input, the one that was looked at included.
  auto unbound = runCommand(t, im(U"a", U"b"), {simpleChar(U'n'), simpleChar(U'm')});
  EXPECT_EQ(unbound.end, End::Finished);
  EXPECT_EQ(describe(*unbound.result), "a|b");
  EXPECT_TRUE(unbound.effects.empty());
  EXPECT_EQ(unbound.unused, (std::vector<Key>{simpleChar(U'n'), simpleChar(U'm')}));

  // When the key is bound, the inner command runs as if it had not been optional: it consumes the
  // key and redraws.
  auto bound = runCommand(t, im(U"a", U"b"), {simpleChar(U'y')});
  EXPECT_EQ(describe(*bound.result), "aY|b");
  EXPECT_EQ(bound.effects, Lines{"LineChange aY|b"});
  EXPECT_TRUE(bound.unused.empty());
}

TEST(CommandTree, TryLetsTheKeyReachTheNextMap) {
  // try (y -> Y) then a key command binding n: the n reaches the second map.
  const IC c = seqCmd(tryCmd(bindKey(simpleChar(U'y'), appendChar(U'Y'))),
                      keyCommand(bindKey(simpleChar(U'n'), appendChar(U'N'))));
  // The optional step looks at n and leaves it, and the second map then reads that same n. The key
  // therefore counts once, although two maps saw it.
  auto r = runCommand(c, im(U""), {simpleChar(U'n')});
  EXPECT_EQ(describe(*r.result), "N|");
  EXPECT_EQ(r.keysUsed, 1u);
}

TEST(CommandTree, WithoutConsumingBindsEveryKey) {
  const IKC kc = withoutConsuming(appendChar(U'+'));
  for (const Key &k : {simpleChar(0), simpleChar(U'a'), simpleKey(KillLine),
                       metaKey(simpleKey(UpKey)), simpleKey(FunKey(12))}) {
    // The keys are picked to differ in kind: a zero character, a plain one, and special keys with
    // and without a modifier. The lookup must answer each of them and report that the key was not
    // consumed.
    auto r = kc.lookupKM(k);
    ASSERT_TRUE(r) << Kiln::show(k);
    EXPECT_EQ(r->consumption, Consumption::NotConsumed);
  }
}

TEST(CommandTree, SimpleCommandEffectOrNewState) {
  // A Left is an effect to show, and the line passes through unchanged: one bell and no
  // LineChange.
  const IC bell = simpleCommand([](const InsertMode &, Ctx) -> EffectOr<InsertMode> {
    return Control::Monad::Catch::Left<Effect>{RingBell{}};
  });
  auto rb = runCommand(bell, im(U"ab"), {});
  EXPECT_EQ(rb.effects, Lines{"RingBell"});
  EXPECT_EQ(describe(*rb.result), "ab|");
  // The function runs as one action of the tree, when the interpreter reaches it.
  EXPECT_EQ(rb.actions, 1u);

  // A Right is a new line. The command draws it itself, so the function only has to return the
  // state.
  const IC edit = simpleCommand([](const InsertMode &s, Ctx) -> EffectOr<InsertMode> {
    return Control::Monad::Catch::Right<InsertMode>{insertChar(U'c', s)};
  });
  auto re = runCommand(edit, im(U"ab"), {});
  EXPECT_EQ(re.effects, Lines{"LineChange abc|"});
  EXPECT_EQ(describe(*re.result), "abc|");
}

TEST(CommandTree, CharCommandAndKeyChoiceOfTrees) {
  // charCommand: a bell for digits, an insertion otherwise.
  const IKC kc = charCommand([](char32_t c, const InsertMode &s, Ctx) -> EffectOr<InsertMode> {
    if (c >= U'0' && c <= U'9')
      return Control::Monad::Catch::Left<Effect>{RingBell{}};
    return Control::Monad::Catch::Right<InsertMode>{insertChar(c, s)};
  });
  auto digit = runCommand(keyCommand(kc), im(U"a"), {simpleChar(U'7')});
  EXPECT_EQ(digit.effects, Lines{"RingBell"});
  EXPECT_EQ(describe(*digit.result), "a|");
  auto letter = runCommand(keyCommand(kc), im(U"a"), {simpleChar(U'b')});
  EXPECT_EQ(letter.effects, Lines{"LineChange ab|"});
  // Binds characters as changeFromChar does, so one with the meta flag never reaches the function.
  EXPECT_FALSE(kc.lookupKM(metaChar(U'b')));

  // keyChoiceCmdM: maps of ready trees, the first binding map wins.
  const CmdM<int> t =
      keyChoiceCmdM<int>({bindKey(simpleChar(U'a'), pure(1)), bindKey(simpleChar(U'a'), pure(2)),
                          bindKey(simpleChar(U'b'), pure(3))});
  // Two maps bind a and the earlier one gives 1. For b both of those have no answer, so the third
  // map gives 3.
  EXPECT_EQ(interpret(t, {}, {simpleChar(U'a')}).result, 1);
  EXPECT_EQ(interpret(t, {}, {simpleChar(U'b')}).result, 3);
  EXPECT_EQ(interpret(t, {}, {simpleChar(U'c')}).end, End::UnboundKey);
}

TEST(CommandTree, SetStateOnAnUnchangedStateStillDraws) {
  // Nothing is compared with an earlier line, so the redraw comes in any case. The prefix "> " is
  // passed to the interpreter and appears in front of the line; it does not become part of the
  // result.
  auto r = interpret(setState(im(U"ab", U"c")), {}, {}, LineHelpers::gs(U"> "));
  EXPECT_EQ(r.effects, Lines{"LineChange > ab|c"});
  EXPECT_EQ(describe(*r.result), "ab|c");
}

TEST(CommandTree, FinishAndFail) {
  auto f = interpret(finish(im(U"ab", U"c")), {}, {});
  // The result is optional twice: the outer level says that the tree ran to its end, and the inner
  // one holds the line. The text from both sides of the cursor is joined, so ab|c gives "abc".
  EXPECT_EQ(f.result, std::optional<std::optional<Kiln::Text>>(Kiln::Text(U"abc")));
  auto n = interpret(failCmd(im(U"ab", U"c")), {}, {});
  // The outer value must be present before the inner one is read. Failing is an ordinary end of
  // the tree with no line in it.
  ASSERT_TRUE(n.result);
  EXPECT_FALSE(*n.result);
  auto cs = interpret(clearScreenCmd(im(U"x")), {}, {});
  EXPECT_EQ(cs.effects, Lines{"ClearScreen"});
  auto e = interpret(effect(PrintLines{{U"one", U"two"}}), {}, {});
  EXPECT_EQ(e.effects, Lines{"PrintLines [\"one\",\"two\"]"});
}

TEST(CommandTree, AndThenAndDoBeforeWrapEveryBinding) {
  // One consuming and one non-consuming binding, so that the wrappers can be checked on both.
  const IKC kc = choiceCmd({bindKey(simpleChar(U'a'), appendChar(U'a')),
                            withoutConsuming(IC([](const InsertMode &s) { return pure(s); }))});
  const IKC after = andThen(kc, appendChar(U'!'));
  // The bound command runs first and the added one continues from its line: a| and then a!|.
  auto r1 = runCommand(keyCommand(after), im(U""), {simpleChar(U'a')});
  EXPECT_EQ(r1.effects, (Lines{"LineChange a|", "LineChange a!|"}));
  // z reaches the second binding, which returns the line without drawing, so the only redraw comes
  // from the added command.
  auto r2 = runCommand(keyCommand(after), im(U""), {simpleChar(U'z')});
  EXPECT_EQ(r2.effects, Lines{"LineChange !|"});
  EXPECT_EQ(r2.unused, std::vector<Key>{simpleChar(U'z')}); // still not consumed

  // The other way round: the added command changes the line before the binding sees it, so a is
  // inserted after the < and not in front of it.
  const IKC before = doBefore(appendChar(U'<'), kc);
  auto r3 = runCommand(keyCommand(before), im(U""), {simpleChar(U'a')});
  EXPECT_EQ(r3.effects, (Lines{"LineChange <|", "LineChange <a|"}));
}

TEST(CommandTree, ApplicativeRunsLeftThenRight) {
  // Each tree prints its letter before it gives its number, so the order of the effects shows the
  // order in which the trees ran.
  const CmdM<int> a = seqRight(effect(PrintLines{{U"a"}}), pure(2));
  const CmdM<int> b = seqRight(effect(PrintLines{{U"b"}}), pure(3));
  // The function makes the operands' places visible too: 2 * 10 + 3 is 23, while swapped operands
  // would give 32.
  auto r = interpret(liftA2([](int x, int y) { return x * 10 + y; }, a, b), {}, {});
  EXPECT_EQ(r.result, 23);
  EXPECT_EQ(r.effects, (Lines{"PrintLines [\"a\"]", "PrintLines [\"b\"]"}));

  // Keeps the left result, but the right tree runs as well, so both effects appear.
  auto l = interpret(seqLeft(a, b), {}, {});
  EXPECT_EQ(l.result, 2);
  EXPECT_EQ(l.effects.size(), 2u);

  // The function comes out of a tree with an effect of its own. That effect must appear before the
  // argument's, and the function then turns 2 into -2.
  const CmdM<std::function<int(int)>> tf =
      seqRight(effect(PrintLines{{U"f"}}), pure(std::function<int(int)>([](int x) { return -x; })));
  auto ap1 = interpret(ap(tf, a), {}, {});
  EXPECT_EQ(ap1.result, -2);
  EXPECT_EQ(ap1.effects, (Lines{"PrintLines [\"f\"]", "PrintLines [\"a\"]"}));

  // Both work on the result of b, which is 3: the first gives 4, and the second puts "k" in its
  // place.
  EXPECT_EQ(interpret(fmap([](int x) { return x + 1; }, b), {}, {}).result, 4);
  EXPECT_EQ(interpret(replaceResult(std::string("k"), b), {}, {}).result, "k");
}

TEST(CommandTree, LiftRunsTheActionOnTheContext) {
  // Counts how often the action runs, to tell the building of a tree from its running.
  int runs = 0;
  const CmdM<int> t =
      bindCmd(lift([&runs](Ctx) { return ++runs; }), [](const int &x) { return pure(x + 100); });
  EXPECT_EQ(runs, 0); // nothing runs while the tree is built
  auto r = interpret(t, {}, {});
  // The action returns the raised counter, 1, and the bound function adds 100.
  EXPECT_EQ(r.result, 101);
  EXPECT_EQ(r.actions, 1u);
  // An action that returns nothing still needs a result for the tree, and gets the unit value.
  auto u = interpret(lift([&runs](Ctx) { runs = 7; }), {}, {});
  EXPECT_EQ(u.result, Kiln::unit);
  EXPECT_EQ(runs, 7);
}

TEST(CommandTree, RestOfAnEffectIsBuiltWhenReached) {
  int built = 0;
  const CmdM<int> t = doEffectThen(RingBell{}, [&built] {
    ++built;
    return getKey(bindKey(simpleChar(U'a'), pure(1)));
  });
  // Making the effect must not call the function yet. A tree that repeats itself could not be
  // built if each effect built its rest at once.
  EXPECT_EQ(built, 0);
  // No keys are given, so the run passes the bell, builds the rest once and stops where that rest
  // asks for a key.
  auto r = interpret(t, {}, {});
  EXPECT_EQ(built, 1);
  EXPECT_EQ(r.end, End::WaitingForKey);
}

TEST(CommandTree, TypedViewShowsTheFourAlternatives) {
  // Steps through the tree by hand, without the interpreter, so it shows what an interpreter has
  // to handle: an effect with a rest, an action, a result and a request for a key.
  const CmdM<int> t = doEffect(RingBell{}, cmdM([](Ctx) { return pure(5); }));
  auto v = t.view();
  // Each alternative is asserted before std::get takes it, since std::get throws on the wrong one.
  ASSERT_TRUE(std::holds_alternative<CmdM<int>::DoEffect>(v));
  auto rest = std::get<CmdM<int>::DoEffect>(v).rest().view();
  ASSERT_TRUE(std::holds_alternative<CmdM<int>::Action>(rest));
  // Running the action gives the next tree, not the value itself, so it has to be viewed once more
  // to reach the result 5.
  auto done = std::get<CmdM<int>::Action>(rest).run({}).view();
  ASSERT_TRUE(std::holds_alternative<CmdM<int>::Result>(done));
  EXPECT_EQ(std::get<CmdM<int>::Result>(done).value, 5);
  // Viewing a key request does not read a key. It only hands out the map, and choosing a key to
  // look up is left to the caller.
  auto gk = getKey(bindKey(simpleChar(U'q'), pure(9))).view();
  ASSERT_TRUE(std::holds_alternative<CmdM<int>::GetKey>(gk));
  EXPECT_TRUE(std::get<CmdM<int>::GetKey>(gk).keyMap.lookupKM(simpleChar(U'q')));
}

} // namespace

} // namespace CommandTreeTest
