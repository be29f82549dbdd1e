// Random edits of an insert-mode line for the renderers' differential tests:
// moves, deletions, typing, pastes, a line recalled whole (new nodes) or
// partly replaced, transpositions and overwrites.
#pragma once

#include <System/Console/Pelorin/LineState.hpp>

#include <Kiln/List.hpp>

#include <cstdint>
#include <random>
#include <vector>

namespace EditScripts {

namespace LS = System::Console::Pelorin::LineState;

// n graphemes from newGrapheme().
template <class G> LS::GraphemeList randomGraphemes(std::size_t n, G &&newGrapheme) {
  std::vector<LS::Grapheme> gs;
  for (std::size_t i = 0; i < n; ++i)
    gs.push_back(newGrapheme());
  return LS::listFromVector(gs);
}

// The same graphemes in new nodes: a line recalled whole shares nothing.
inline LS::GraphemeList copied(const LS::GraphemeList &gs) {
  return LS::listFromVector(LS::toVector(gs));
}

// One random edit; new graphemes come from newGrapheme(), pastes have up to
// maxPaste of them.
template <class G>
LS::InsertMode randomEdit(const LS::InsertMode &s, std::mt19937 &rng, G &&newGrapheme,
                          std::uint32_t maxPaste = 12) {
  switch (rng() % 14) {
  case 0:
  case 1:
    return LS::goLeft(s);
  case 2:
    return LS::goRight(s);
  case 3:
    return LS::deletePrev(s);
  case 4:
    return LS::deleteNext(s);
  case 5:
    return rng() % 4 == 0 ? LS::moveToStart(s) : LS::moveToEnd(s);
  case 6: // a paste
    return LS::insertGraphemes(randomGraphemes(1 + rng() % maxPaste, newGrapheme), s);
  case 7: // the same line recalled, or its start kept and the rest new
    if (rng() % 2 == 0)
      return LS::InsertMode{copied(s.before), copied(s.after)};
    return LS::InsertMode{LS::drop(rng() % 4, s.before), randomGraphemes(rng() % 5, newGrapheme)};
  case 8: // a transposition or a grapheme overwritten
    return rng() % 2 == 0 ? LS::transposeChars(s) : LS::replaceCharIM(U'q', s);
  default:
    return LS::InsertMode{cons(newGrapheme(), s.before), s.after};
  }
}

} // namespace EditScripts
