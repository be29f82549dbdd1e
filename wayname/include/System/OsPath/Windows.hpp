// Platform paths under Windows rules: every path operation on WindowsString
// (the operations of System/OsPath/Windows/Internal) and the literal _pstr.
// Every operation that reads the units of a WindowsString of odd byte length
// throws UnevenLengthError.
//
// Operators and the functions that spell them: `</>` is combine and
// operator/ on two WindowsStrings; `<.>` is addExtension; `-<.>` is
// replaceExtension.
//
// U"..."_pstr is a WindowsString literal: the text is encoded as UTF-16LE and
// must be valid under Windows rules, or the build stops with "wayname not
// valid: " and the display form (see System/OsPath/Common.hpp). Bring it into
// scope with `using System::OsPath::Windows::operator""_pstr;`.
#pragma once

#include <System/OsPath/Common.hpp>
#include <System/OsPath/Types.hpp>
#include <System/OsPath/Windows/Internal.hpp>

#include <string_view>
#include <utility>

namespace System::OsPath::Windows {

using System::OsPath::WindowsString;

using Internal::addExtension;
using Internal::addTrailingPathSeparator;
using Internal::combine;
using Internal::dropDrive;
using Internal::dropExtension;
using Internal::dropExtensions;
using Internal::dropFileName;
using Internal::dropTrailingPathSeparator;
using Internal::equalWayname;
using Internal::extSeparator;
using Internal::hasDrive;
using Internal::hasExtension;
using Internal::hasTrailingPathSeparator;
using Internal::isAbsolute;
using Internal::isDrive;
using Internal::isExtensionOf;
using Internal::isExtSeparator;
using Internal::isPathSeparator;
using Internal::isRelative;
using Internal::isSearchPathSeparator;
using Internal::isValid;
using Internal::joinDrive;
using Internal::joinPath;
using Internal::makeRelative;
using Internal::makeValid;
using Internal::normalise;
using Internal::pathSeparator;
using Internal::pathSeparators;
using Internal::replaceBaseName;
using Internal::replaceDirectory;
using Internal::replaceExtension;
using Internal::replaceExtensions;
using Internal::replaceFileName;
using Internal::searchPathSeparator;
using Internal::splitDirectories;
using Internal::splitDrive;
using Internal::splitExtension;
using Internal::splitExtensions;
using Internal::splitFileName;
using Internal::splitFileName_;
using Internal::splitPath;
using Internal::splitSearchPath;
using Internal::stripExtension;
using Internal::takeBaseName;
using Internal::takeDirectory;
using Internal::takeDrive;
using Internal::takeExtension;
using Internal::takeExtensions;
using Internal::takeFileName;

template <Common::LiteralText L> WindowsString operator""_pstr() {
  static constexpr auto r =
      Common::checkLiteral<Wayname::Internal::Rules<char16_t, Wayname::Internal::WindowsRules>>(L);
  if constexpr (!r.ok) {
    static_assert(Common::rejectLiteral<r.message>(std::make_index_sequence<r.message.size>()));
    return WindowsString();
  } else {
    return WindowsString::fromUnits(std::u16string_view(r.units, r.size));
  }
}

} // namespace System::OsPath::Windows
