// The completion command (Tab in the emacs and vi insert key maps).
//
// On its key it records the line for undo, asks the context's completion
// function (Term::runCompletion) for candidates for the text around the
// cursor, takes the consumed text out of the line, and then:
//   - no candidate: rings the bell, the line stays;
//   - one: inserts it (and a space after a finished one);
//   - several, list completion: inserts their common prefix; when that adds
//     nothing, lists their displays in columns below the line (with
//     listCompletionsImmediately off, only on a second press of the key),
//     asking "Display all <n> possibilities? (y or n)" first when there are
//     more than completionPromptLimit, and through a pager ("----More----":
//     space a page, line feed or Down a line, q stops) when completionPaging
//     is on;
//   - several, menu completion: shows the first, each further press the
//     next; the last stays, and any other key ends the menu and acts on the
//     line shown.
// A key that ends a wait without being one of its answers either rings the
// bell (the question, the pager) or ends the command and acts on the line
// (the second-press wait, the menu). A failure of the completion function is
// not caught: it ends the request.
//
// It runs in any command context holding an Undo state and answering
// ask<Prefs>, ask<Term::Layout> and Term::runCompletion.
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/Key.hpp>
#include <System/Console/Pelorin/LineState.hpp>

namespace System::Console::Pelorin::Command::Completion {

// A key map binding exactly k, consuming it, to the completion command.
PELORIN_EXPORT KeyCommand<LineState::InsertMode, LineState::InsertMode> completionCmd(const Key &k);

} // namespace System::Console::Pelorin::Command::Completion
