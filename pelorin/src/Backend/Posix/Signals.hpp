// The part of withTerminalSignals that wrapTerminalOps uses (internal).
#pragma once

#include <functional>

namespace System::Console::Pelorin::Backend::Posix {

// body with the terminal's settings on fd, as they are now (the key-reading
// settings), known to the handlers of withTerminalSignals: a continue after
// a stop sets them again. Nothing unless the calling thread holds the guard
// for the same descriptor.
void withReadingSettingsOnSignals(int fd, const std::function<void()> &body);

} // namespace System::Console::Pelorin::Backend::Posix
