// The emacs edit mode: one key map over the insert-mode line.
//
//   emacsCommands()   the whole mode: every editing key edits the line and
//                     waits for the next key with emacsCommands again; Enter
//                     ends the request with the line, ctrl-d on an empty line
//                     with none (end of input). It is the choice of
//                       simpleActions() then controlActions(), each binding
//                         followed by a wait with emacsCommands, and
//                       enders().
//   simpleActions()   Left, Right, Backspace, Delete, printable characters,
//                     Tab (completion), Up, Down, SearchReverse,
//                     SearchForward, and ctrl-r, ctrl-s, meta-k, meta-j (the
//                     history searches)
//   controlActions()  ctrl-a, ctrl-e, ctrl-b, ctrl-f, ctrl-l, meta-f, meta-b,
//                     ctrl-Left, ctrl-Right, meta-c, meta-l, meta-u, ctrl-_,
//                     ctrl-x (then ctrl-u: undo), ctrl-t, ctrl-p, ctrl-n,
//                     meta-<, meta->, Home, End, ctrl-w, meta-Backspace,
//                     meta-d, ctrl-k, KillLine, ctrl-y (then meta-y: rotate)
//   enders()          Enter, ctrl-d
//
// A key no map binds makes the command loop ring the bell. Digits are
// characters (no binding takes a count), and bindings match whole keys:
// meta-F, shift-Left, PageUp and function keys are not bound. Only the kills
// and Tab save the line for undo, so the first undo of a request goes back
// to the empty line.
//
// ctrl-d on a non-empty line deletes forwards and enters the delete state,
// in which ctrl-d only deletes (it never ends input, also on a line it
// emptied); the first other key is handled by emacsCommands. ctrl-x waits
// for one more key: ctrl-u undoes, any other key is handled as if ctrl-x had
// not been pressed. ctrl-y pastes the newest kill; meta-y right after it
// replaces the paste by the kill before, and so on round the ring, which is
// rotated only in a private copy (the kill ring itself never changes).
//
// The maps are built once, on first use, and refer to themselves only
// through lookups: a key reaches only what it needs. They run in a request's
// command context (InputT::runInputCmdT): the commands read and write the
// Undo and HistLog states and the kill-ring cell, and Tab calls the
// context's completion function.
//
// The mode's own line operations (pure; tests look at base characters only,
// combining marks are kept as they are):
//   wordRight    to the end of the word at or after the cursor
//   wordLeft     to the start of the word at or before the cursor
//   bigWordLeft  to the start of the blank-delimited word before the cursor
//   modifyWord(f, s)  skips non-word graphemes, then replaces the word part
//                after the cursor by f of it, cursor after it
//   capitalize   the first grapheme upper-cased (simple mapping), the rest
//                as it was
//   lowerCaseWord, upperCaseWord   every base character lower- or
//                upper-cased (simple mappings)
// A word is a run of letters and digits (Unicode); blanks are Unicode white
// space.
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/LineState.hpp>

#include <Kiln/Text.hpp>

#include <functional>
#include <optional>

namespace System::Console::Pelorin::Emacs {

using LineState::GraphemeList;
using LineState::InsertMode;

// What a request's key map ends with: the line, or none at end of input.
using Line = std::optional<Kiln::Text>;

PELORIN_EXPORT const Command::KeyCommand<InsertMode, Line> &emacsCommands();
PELORIN_EXPORT const Command::KeyCommand<InsertMode, InsertMode> &simpleActions();
PELORIN_EXPORT const Command::KeyCommand<InsertMode, InsertMode> &controlActions();
PELORIN_EXPORT const Command::KeyCommand<InsertMode, Line> &enders();

// ctrl-d: end of input on an empty line; else deletes forwards and waits in
// the delete state.
PELORIN_EXPORT Command::CmdM<Line> deleteCharOrEOF(const InsertMode &s);
// The delete state's map: ctrl-d deletes forwards and waits here again;
// every other key is emacsCommands'.
PELORIN_EXPORT const Command::KeyCommand<InsertMode, Line> &justDelete();

// ctrl-y: pastes the newest kill, then meta-y rotates a copy of the ring;
// nothing at all on an empty ring.
PELORIN_EXPORT Command::CmdM<InsertMode> rotatePaste(const InsertMode &s);

PELORIN_EXPORT InsertMode wordRight(const InsertMode &s);
PELORIN_EXPORT InsertMode wordLeft(const InsertMode &s);
PELORIN_EXPORT InsertMode bigWordLeft(const InsertMode &s);

using WordChange = std::function<GraphemeList(const GraphemeList &)>;
PELORIN_EXPORT InsertMode modifyWord(const WordChange &f, const InsertMode &s);
PELORIN_EXPORT GraphemeList capitalize(const GraphemeList &word);
PELORIN_EXPORT GraphemeList lowerCaseWord(const GraphemeList &word);
PELORIN_EXPORT GraphemeList upperCaseWord(const GraphemeList &word);

} // namespace System::Console::Pelorin::Emacs
