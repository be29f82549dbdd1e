// Text paths under the rules of the host, which are the POSIX rules on the
// systems this library is built for. See System/Wayname/Posix.hpp.
#pragma once

#include <System/Wayname/Posix.hpp>

namespace System::Wayname {

using Posix::_underscore;
using Posix::addExtension;
using Posix::addTrailingPathSeparator;
using Posix::combine;
using Posix::dropDrive;
using Posix::dropExtension;
using Posix::dropExtensions;
using Posix::dropFileName;
using Posix::dropTrailingPathSeparator;
using Posix::equalWayname;
using Posix::extSeparator;
using Posix::getSearchPath;
using Posix::hasDrive;
using Posix::hasExtension;
using Posix::hasTrailingPathSeparator;
using Posix::isAbsolute;
using Posix::isDrive;
using Posix::isExtensionOf;
using Posix::isExtSeparator;
using Posix::isPathSeparator;
using Posix::isRelative;
using Posix::isSearchPathSeparator;
using Posix::isValid;
using Posix::joinDrive;
using Posix::joinPath;
using Posix::makeRelative;
using Posix::makeValid;
using Posix::normalise;
using Posix::operator/;
using Posix::pathSeparator;
using Posix::pathSeparators;
using Posix::replaceBaseName;
using Posix::replaceDirectory;
using Posix::replaceExtension;
using Posix::replaceExtensions;
using Posix::replaceFileName;
using Posix::searchPathSeparator;
using Posix::splitDirectories;
using Posix::splitDrive;
using Posix::splitExtension;
using Posix::splitExtensions;
using Posix::splitFileName;
using Posix::splitPath;
using Posix::splitSearchPath;
using Posix::stripExtension;
using Posix::takeBaseName;
using Posix::takeDirectory;
using Posix::takeDrive;
using Posix::takeExtension;
using Posix::takeExtensions;
using Posix::takeFileName;

} // namespace System::Wayname
