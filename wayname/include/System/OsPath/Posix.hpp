// Platform paths under POSIX rules: every path operation on PosixString
// (the operations of System/OsPath/Posix/Internal) and the literal _pstr.
//
// Operators and the functions that spell them: `</>` is combine and
// operator/ on two PosixStrings; `<.>` is addExtension; `-<.>` is
// replaceExtension.
//
// U"..."_pstr is a PosixString literal: the text is encoded as UTF-8 and must
// be valid under POSIX rules (not empty, no NUL), or the build stops with
// "wayname not valid: " and the display form (see System/OsPath/Common.hpp).
// Bring it into scope with `using System::OsPath::Posix::operator""_pstr;`.
#pragma once

#include <System/OsPath/Common.hpp>
#include <System/OsPath/Posix/Internal.hpp>
#include <System/OsPath/Types.hpp>

#include <string_view>
#include <utility>

namespace System::OsPath::Posix {

using System::OsPath::PosixString;

using Internal::_underscore;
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

template <Common::LiteralText L> PosixString operator""_pstr() {
  static constexpr auto r =
      Common::checkLiteral<Wayname::Internal::Rules<char, Wayname::Internal::PosixRules>>(L);
  if constexpr (!r.ok) {
    static_assert(Common::rejectLiteral<r.message>(std::make_index_sequence<r.message.size>()));
    return PosixString();
  } else {
    return PosixString(std::string_view(r.units, r.size));
  }
}

} // namespace System::OsPath::Posix
