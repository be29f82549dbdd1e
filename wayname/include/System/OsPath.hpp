// Native platform paths (OsPath, which is PosixString on this system) with
// every path operation under the host's rules, the POSIX rules: the same
// operations as System/OsPath/Posix. Conversions between text and OsPath and
// the literal _osp are in System/OsPath/Internal.
#pragma once

#include <System/OsPath/Internal.hpp>
#include <System/OsPath/Posix/Internal.hpp>
#include <System/OsPath/Types.hpp>

namespace System::OsPath {

using Posix::Internal::_underscore;
using Posix::Internal::addExtension;
using Posix::Internal::addTrailingPathSeparator;
using Posix::Internal::combine;
using Posix::Internal::dropDrive;
using Posix::Internal::dropExtension;
using Posix::Internal::dropExtensions;
using Posix::Internal::dropFileName;
using Posix::Internal::dropTrailingPathSeparator;
using Posix::Internal::equalWayname;
using Posix::Internal::extSeparator;
using Posix::Internal::hasDrive;
using Posix::Internal::hasExtension;
using Posix::Internal::hasTrailingPathSeparator;
using Posix::Internal::isAbsolute;
using Posix::Internal::isDrive;
using Posix::Internal::isExtensionOf;
using Posix::Internal::isExtSeparator;
using Posix::Internal::isPathSeparator;
using Posix::Internal::isRelative;
using Posix::Internal::isSearchPathSeparator;
using Posix::Internal::isValid;
using Posix::Internal::joinDrive;
using Posix::Internal::joinPath;
using Posix::Internal::makeRelative;
using Posix::Internal::makeValid;
using Posix::Internal::normalise;
using Posix::Internal::pathSeparator;
using Posix::Internal::pathSeparators;
using Posix::Internal::replaceBaseName;
using Posix::Internal::replaceDirectory;
using Posix::Internal::replaceExtension;
using Posix::Internal::replaceExtensions;
using Posix::Internal::replaceFileName;
using Posix::Internal::searchPathSeparator;
using Posix::Internal::splitDirectories;
using Posix::Internal::splitDrive;
using Posix::Internal::splitExtension;
using Posix::Internal::splitExtensions;
using Posix::Internal::splitFileName;
using Posix::Internal::splitFileName_;
using Posix::Internal::splitPath;
using Posix::Internal::splitSearchPath;
using Posix::Internal::stripExtension;
using Posix::Internal::takeBaseName;
using Posix::Internal::takeDirectory;
using Posix::Internal::takeDrive;
using Posix::Internal::takeExtension;
using Posix::Internal::takeExtensions;
using Posix::Internal::takeFileName;

} // namespace System::OsPath
