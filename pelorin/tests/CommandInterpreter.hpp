// A small interpreter of command trees for tests: feeds a list of keys to a
// tree, runs its actions on a test context and records every effect, the
// result and the keys it did not use.
//
//   auto r = PelorinTest::runCommand(keyCommand(kc), im("ab"), {simpleChar(U'c')});
//   r.effects   {"LineChange abc|"}    (each LineChange drawn with the prompt)
//   r.result    the finished value, if the tree finished
//   r.unused    the keys left: after the result, or from the unbound key on
//   r.end       Finished, WaitingForKey (keys ran out) or UnboundKey
//
// Unlike the command loop it draws every line change (none is collapsed) and
// stops at an unbound key instead of ringing the bell.
#pragma once

#include <System/Console/Pelorin/Command.hpp>

#include "LineHelpers.hpp"

#include <Kiln/Show.hpp>
#include <Kiln/Utf8.hpp>

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace PelorinTest {

namespace Cmd = System::Console::Pelorin::Command;
namespace LS = System::Console::Pelorin::LineState;
using System::Console::Pelorin::Key::Key;
using System::Console::Pelorin::Monads::Ctx;

// "ab|c" for the pair (left, right).
inline std::string describeChars(const LS::LineChars &lc) {
  return LineHelpers::text(lc.first) + "|" + LineHelpers::text(lc.second);
}

inline std::string describeEffect(const Cmd::Effect &e, const LS::Prefix &prompt) {
  switch (e.index()) {
  case 0:
    return "LineChange " + describeChars(std::get<Cmd::LineChange>(e).change(prompt));
  case 1:
    return "PrintLines " + Kiln::show(std::get<Cmd::PrintLines>(e).lines);
  case 2:
    return "ClearScreen";
  default:
    return "RingBell";
  }
}

enum class End { Finished, WaitingForKey, UnboundKey };

template <class A> struct Run {
  std::vector<std::string> effects;
  std::optional<A> result;
  std::vector<Key> unused;
  End end = End::WaitingForKey;
  std::size_t effectCount = 0; // effects met, described or not
  std::size_t actions = 0;     // action nodes run
  std::size_t keysUsed = 0;    // keys consumed
};

// What interpret records of each effect.
enum class Record { Effects, CountsOnly };

template <class A>
Run<A> interpret(const Cmd::CmdM<A> &tree, Ctx ctx, std::vector<Key> keys,
                 const LS::Prefix &prompt = {}, Record record = Record::Effects) {
  namespace D = Cmd::detail;
  Run<A> r;
  std::deque<Key> pending(keys.begin(), keys.end());
  D::Tree t = tree.tree();
  for (;;) {
    D::ViewU v = D::view(t);
    if (auto *g = std::get_if<D::GetKeyU>(&v)) {
      if (pending.empty()) {
        r.end = End::WaitingForKey;
        return r;
      }
      auto found = g->keyMap.lookupKM(pending.front());
      if (!found) {
        r.end = End::UnboundKey;
        r.unused.assign(pending.begin(), pending.end());
        return r;
      }
      if (found->consumption == Cmd::Consumption::Consumed) {
        pending.pop_front();
        ++r.keysUsed;
      }
      t = std::move(found->value);
    } else if (auto *d = std::get_if<D::DoEffectU>(&v)) {
      ++r.effectCount;
      if (record == Record::Effects)
        r.effects.push_back(describeEffect(d->effect, prompt));
      t = d->rest.force();
    } else if (auto *a = std::get_if<D::ActionU>(&v)) {
      ++r.actions;
      t = a->action(ctx);
    } else {
      r.result = D::valueAs<A>(std::get<D::PureU>(v).value);
      r.unused.assign(pending.begin(), pending.end());
      r.end = End::Finished;
      return r;
    }
  }
}

template <class S, class A>
Run<A> runCommand(const Cmd::Command<S, A> &c, const S &s, std::vector<Key> keys, Ctx ctx = {},
                  const LS::Prefix &prompt = {}) {
  return interpret(c(s), ctx, std::move(keys), prompt);
}

// The character keys of a text, one plain key per character.
inline std::vector<Key> charKeys(Kiln::TextView t) {
  std::vector<Key> ks;
  for (char32_t c : t)
    ks.push_back(System::Console::Pelorin::Key::simpleChar(c));
  return ks;
}

} // namespace PelorinTest
