/*
 * Shows an ExitCaseException through Kiln::showCon, with the held exception as argument.
 */
#include <Control/Monad/Catch/ExitCase.hpp>

namespace Control::Monad::Catch {

std::string showExitCaseException(int d, const ExitCaseException &e) {
  return Kiln::showCon(d, "ExitCaseException", e.exception);
}

} // namespace Control::Monad::Catch
