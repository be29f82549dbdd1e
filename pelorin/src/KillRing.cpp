/*
 * Works out what a kill removes and the line it leaves, returned as a pair. A movement is run and
 * its start and end compared by deleteFromDiff_; any other helper supplies its own kill function.
 */
#include <System/Console/Pelorin/Command/KillRing.hpp>

namespace System::Console::Pelorin::Command::KillRing {

KillHelper killAll() {
  return GenericKill{[](const InsertMode &s) {
    return std::pair<GraphemeList, InsertMode>(LineState::reverseOnto(s.before, s.after),
                                               LineState::emptyIM);
  }};
}

// Compares only the cursor positions, so the movement must leave the text unchanged. Moving from 7
// back to 4 kills the first 3 graphemes after the new cursor; no movement kills nothing.
std::pair<GraphemeList, InsertMode> deleteFromDiff_(const InsertMode &oldState,
                                                    const InsertMode &newState) {
  const std::size_t before = oldState.before.size();
  const std::size_t after = newState.before.size();
  if (after < before) {
    auto killed = LineState::splitAt(before - after, newState.after).first;
    return {std::move(killed), InsertMode{newState.before, oldState.after}};
  }
  auto killed = LineState::splitAt(after - before, oldState.after).first;
  return {std::move(killed), InsertMode{oldState.before, newState.after}};
}

std::pair<GraphemeList, InsertMode> applyHelper(const KillHelper &h, const InsertMode &s) {
  if (const auto *m = std::get_if<SimpleMove>(&h))
    return deleteFromDiff_(s, m->move(s));
  return std::get<GenericKill>(h).kill(s);
}

std::pair<GraphemeList, InsertMode> applyArgHelper(const KillHelper &h,
                                                   const LineState::ArgMode<InsertMode> &a) {
  // The repeated movement is compared once, giving one killed piece; a GenericKill ignores the
  // count.
  if (const auto *m = std::get_if<SimpleMove>(&h))
    return deleteFromDiff_(a.argState, LineState::repeatN(a.arg, m->move, a.argState));
  return std::get<GenericKill>(h).kill(a.argState);
}

} // namespace System::Console::Pelorin::Command::KillRing
