#include <System/Wayname/Internal.hpp>
#include <System/Wayname/Posix.hpp>
#include <System/Wayname/Windows.hpp>

#include "Owned.hpp"
#include <Kiln/Encoding.hpp>

#include <Kiln/Exception.hpp>

#include <cstdlib>

namespace System::Wayname {
namespace {

// The value of PATH as text; an unset PATH is the lookup's does-not-exist error.
Wayname readSearchPath() {
  const char *value = std::getenv("PATH");
  if (value == nullptr)
    throw Kiln::IOError(Kiln::IOErrorType::NoSuchThing, "getSearchPath", "no environment variable",
                        std::nullopt, "PATH");
  return Kiln::decodeFS(value);
}

} // namespace

namespace Posix {
namespace {
using R = Internal::Rules<char32_t, Internal::PosixRules>;
using Detail::owned;
} // namespace
#include "TextFlavour.inc"
} // namespace Posix

namespace Windows {
namespace {
using R = Internal::Rules<char32_t, Internal::WindowsRules>;
using Detail::owned;
} // namespace
#include "TextFlavour.inc"
} // namespace Windows

} // namespace System::Wayname
