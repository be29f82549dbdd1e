// The history search of command mode: the entry after '/' or '?', and the
// search step that 'n' and 'N' repeat.
#include <System/Console/Pelorin/Vi.hpp>

namespace System::Console::Pelorin::Vi {

namespace LS = LineState;
namespace H = Cmd::History;
using Cmd::CmdM;
using Cmd::Command;
using Cmd::KeyCommand;
using Key::simpleChar;
using Key::simpleKey;

// The text before the cursor is held nearest grapheme first, so it is reversed onto the text after
// it: "ba" before and "c" after give "abc". Where the cursor stands in the entry does not affect
// the term.
GraphemeList searchText(const SearchEntry &se) {
  return LS::reverseOnto(se.entryState.before, se.entryState.after);
}

// The search runs as an action, so lastSearch is read when the command runs, not when it is built.
// An empty text takes the last term; a search that fails yields its effect and puts cm back.
CmdM<CommandMode> viSearchHist(H::Direction d, const GraphemeList &text, const CommandMode &cm) {
  return Cmd::cmdM([d, text, cm](Ctx c) -> CmdM<CommandMode> {
    const GraphemeList term = text.empty() ? Monads::get<ViState>(c).lastSearch : text;
    const Cmd::EffectOr<H::SearchMode> found =
        H::doSearch(false, H::SearchMode{term, LS::save(cm), d}, c);
    if (found.isLeft())
      return Cmd::doEffect(found.left(), Cmd::setState(cm));
    // Stored only after a hit, so a failed search leaves the earlier term for the next empty one.
    Monads::modify<ViState>(c, [&](ViState v) {
      v.lastSearch = term;
      return v;
    });
    return Cmd::setState(LS::restore<CommandMode>(found.right().foundHistory));
  });
}

Command<CommandMode, CommandMode> viEnterSearch(char32_t ch, H::Direction d) {
  using SE = SearchEntry;
  using IM = InsertMode;
  // The editing keys of the entry, as edits of its text.
  const auto edit = [](const Key::Key &k, IM (*f)(const IM &)) {
    return Cmd::bindKey(k, Command<SE, SE>([f](const SE &se) {
                          return Cmd::setState(SE{f(se.entryState), se.searchChar});
                        }));
  };
  const KeyCommand<SE, SE> edits = Cmd::choiceCmd<Command<SE, SE>>(
      {Cmd::useChar([](char32_t c) {
         return Command<SE, SE>([c](const SE &se) {
           return Cmd::setState(SE{LS::insertChar(c, se.entryState), se.searchChar});
         });
       }),
       edit(simpleKey(Key::LeftKey), LS::goLeft), edit(simpleKey(Key::RightKey), LS::goRight),
       edit(simpleKey(Key::Backspace), LS::deletePrev),
       edit(simpleKey(Key::Delete), LS::deleteNext)});
  return Command<CommandMode, CommandMode>([ch, d, edits](const CommandMode &s) {
    // Newline searches from s, the line as it stood before the entry. The last binding takes any
    // key the others leave, goes back to s and leaves that key for the next binding.
    const KeyCommand<SE, CommandMode> done = Cmd::choiceCmd<Command<SE, CommandMode>>(
        {Cmd::bindKey(simpleChar(U'\n'), Command<SE, CommandMode>([d, s](const SE &se) {
                        return viSearchHist(d, searchText(se), s);
                      })),
         Cmd::withoutConsuming(
             Command<SE, CommandMode>([s](const SE &) { return Cmd::setState(s); }))});
    // self is this same map, so after each edit the next key meets the edits first and then done.
    const Command<SE, CommandMode> loop =
        Cmd::keyCommand(Cmd::fixKeyMap<Command<SE, CommandMode>>([edits, done](const auto &self) {
          return Cmd::choiceCmd<Command<SE, CommandMode>>(
              {Cmd::andThen(edits, Cmd::keyCommand(self)), done});
        }));
    return Cmd::bindCmd(Cmd::setState(SE{LS::emptyIM, ch}), loop);
  });
}

} // namespace System::Console::Pelorin::Vi
