// The key-debugging tool: which key pelorin believes it received.
//
//   debugTerminalKeys()   opens an input context on the default back end
//                         (standard input) with defaultSettings, writes
//                         "Press any keys to debug Pelorin's input, or ctrl-c
//                         to exit:" and then, for every key, the key's text
//                         form (after decoding and after the preferences
//                         file's "bind" lines), one per row under a fresh
//                         "> ", until the program is stopped. No key ends it
//                         (Enter and ctrl-d included); ctrl-c stops the
//                         program as the interrupt signal does (the terminal
//                         is put back first). Without a terminal it raises
//                         ErrorCall "debugTerminalKeys: not run in terminal
//                         mode" after the opening text. It never returns.
//
// The program pelorin-keys runs it.
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/Command.hpp>
#include <System/Console/Pelorin/LineState.hpp>

#include <Kiln/Unit.hpp>

namespace System::Console::Pelorin::Internal {

[[noreturn]] PELORIN_EXPORT void debugTerminalKeys();

// The tool's key map: every key is consumed and shown on a row of its own,
// and the line is empty again for the next key. The map never ends.
PELORIN_EXPORT const Command::KeyCommand<LineState::InsertMode, Kiln::Unit> &debugKeyCommands();

} // namespace System::Console::Pelorin::Internal
