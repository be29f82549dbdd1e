// How the use step of a generalBracket ended, as its release step learns it:
// with a value, with an exception, or without either (a layer ended early).
#pragma once

#include "safehold_export.h"

#include <Kiln/Exception.hpp>
#include <Kiln/Show.hpp>

#include <string>
#include <utility>
#include <variant>

namespace Control::Monad::Catch {

template <class B> struct ExitCaseSuccess { B value; };
template <class B> ExitCaseSuccess(B) -> ExitCaseSuccess<B>;

struct ExitCaseException {
  Kiln::SomeException exception;
};

struct ExitCaseAbort {
  friend constexpr bool operator==(ExitCaseAbort, ExitCaseAbort) noexcept { return true; }
};
inline constexpr ExitCaseAbort exitCaseAbort{};

template <class B>
using ExitCase = std::variant<ExitCaseSuccess<B>, ExitCaseException, ExitCaseAbort>;

// Text form of the exception alternative at precedence d.
SAFEHOLD_EXPORT std::string showExitCaseException(int d, const ExitCaseException &e);

} // namespace Control::Monad::Catch

namespace Kiln {
template <Showable B>
struct Show<
    std::variant<Control::Monad::Catch::ExitCaseSuccess<B>,
                 Control::Monad::Catch::ExitCaseException, Control::Monad::Catch::ExitCaseAbort>> {
  static std::string showsPrec(int d, const Control::Monad::Catch::ExitCase<B> &c) {
    switch (c.index()) {
    case 0:
      return showCon(d, "ExitCaseSuccess", std::get<0>(c).value);
    case 1:
      return Control::Monad::Catch::showExitCaseException(d, std::get<1>(c));
    default:
      return "ExitCaseAbort";
    }
  }
};
} // namespace Kiln
