// Signal handlers that run their action in a new lightweight thread.
//
//   installHandler(sig, action)  from now on, each delivery of sig starts a
//                                new thread (forkIO) that runs action; gives
//                                the handler that was in place before
//   restoreHandler(previous)     puts that handler back: the action installed
//                                before, or the process's own disposition
//                                (default, ignore or a C handler) exactly as
//                                it was
//
// The C-level handler only writes the signal number to a pipe; one runtime
// thread reads the pipe and starts the actions. Signals of one kind that
// arrive faster than they are handled may be merged by the system. Install
// and restore in nested (last in, first out) order, e.g. through a bracket.
#pragma once

#include "kiln_export.h"

#include <functional>
#include <memory>
#include <signal.h>

namespace Kiln {

namespace detail {
struct SignalAccess;
}

// The handler of a signal before an installHandler.
class PreviousHandler {
public:
  int signal() const noexcept { return signal_; }

private:
  friend struct detail::SignalAccess;
  PreviousHandler() = default;
  int signal_ = 0;
  // The runtime action that was installed, if any; otherwise the process's
  // disposition is restored.
  std::shared_ptr<const std::function<void()>> action_;
  struct sigaction disposition_ {};
};

[[nodiscard]] KILN_EXPORT PreviousHandler installHandler(int signal, std::function<void()> action);
KILN_EXPORT void restoreHandler(const PreviousHandler &previous);

} // namespace Kiln
