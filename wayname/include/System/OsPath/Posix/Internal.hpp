// The platform POSIX flavour: every path operation under POSIX rules on
// PosixString, unit for unit the same as System/Wayname/Posix on text.
// System/OsPath/Posix offers these operations to callers; `</>` is
// operator/ on two PosixStrings (Types.hpp).
#pragma once

#include "wayname_export.h"

#include <System/OsPath/Types.hpp>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace System::OsPath::Posix::Internal {

inline constexpr char pathSeparator = '/';
inline constexpr std::array<char, 1> pathSeparators = {'/'};
inline constexpr char searchPathSeparator = ':';
inline constexpr char extSeparator = '.';
inline constexpr char _underscore = '_';
constexpr bool isPathSeparator(char c) {
  return c == '/';
}
constexpr bool isSearchPathSeparator(char c) {
  return c == ':';
}
constexpr bool isExtSeparator(char c) {
  return c == '.';
}
WAYNAME_EXPORT std::vector<PosixString> splitSearchPath(const PosixString &x);

// Drives: the leading run of slashes.
WAYNAME_EXPORT std::pair<PosixString, PosixString> splitDrive(const PosixString &x);
WAYNAME_EXPORT PosixString takeDrive(const PosixString &x);
WAYNAME_EXPORT PosixString dropDrive(const PosixString &x);
WAYNAME_EXPORT bool hasDrive(const PosixString &x);
WAYNAME_EXPORT bool isDrive(const PosixString &x);
WAYNAME_EXPORT PosixString joinDrive(const PosixString &a, const PosixString &b);
WAYNAME_EXPORT bool isRelative(const PosixString &x);
WAYNAME_EXPORT bool isAbsolute(const PosixString &x);

// Extensions; an extension argument may be given with or without its ".".
WAYNAME_EXPORT std::pair<PosixString, PosixString> splitExtension(const PosixString &x);
WAYNAME_EXPORT PosixString takeExtension(const PosixString &x);
WAYNAME_EXPORT PosixString dropExtension(const PosixString &x);
WAYNAME_EXPORT PosixString addExtension(const PosixString &x, const PosixString &ext);
WAYNAME_EXPORT PosixString replaceExtension(const PosixString &x, const PosixString &ext);
WAYNAME_EXPORT bool hasExtension(const PosixString &x);
WAYNAME_EXPORT std::pair<PosixString, PosixString> splitExtensions(const PosixString &x);
WAYNAME_EXPORT PosixString takeExtensions(const PosixString &x);
WAYNAME_EXPORT PosixString dropExtensions(const PosixString &x);
WAYNAME_EXPORT PosixString replaceExtensions(const PosixString &x, const PosixString &ext);
WAYNAME_EXPORT bool isExtensionOf(const PosixString &ext, const PosixString &x);
WAYNAME_EXPORT std::optional<PosixString> stripExtension(const PosixString &ext,
                                                         const PosixString &x);

// File names and base names.
WAYNAME_EXPORT std::pair<PosixString, PosixString> splitFileName(const PosixString &x);
WAYNAME_EXPORT std::pair<PosixString, PosixString> splitFileName_(const PosixString &x);
WAYNAME_EXPORT PosixString takeFileName(const PosixString &x);
WAYNAME_EXPORT PosixString dropFileName(const PosixString &x);
WAYNAME_EXPORT PosixString replaceFileName(const PosixString &x, const PosixString &name);
WAYNAME_EXPORT PosixString takeBaseName(const PosixString &x);
WAYNAME_EXPORT PosixString replaceBaseName(const PosixString &x, const PosixString &base);

// Directories, combining, splitting and joining.
WAYNAME_EXPORT bool hasTrailingPathSeparator(const PosixString &x);
WAYNAME_EXPORT PosixString addTrailingPathSeparator(const PosixString &x);
WAYNAME_EXPORT PosixString dropTrailingPathSeparator(const PosixString &x);
WAYNAME_EXPORT PosixString takeDirectory(const PosixString &x);
WAYNAME_EXPORT PosixString replaceDirectory(const PosixString &x, const PosixString &dir);
WAYNAME_EXPORT PosixString combine(const PosixString &a, const PosixString &b);
WAYNAME_EXPORT std::vector<PosixString> splitPath(const PosixString &x);
WAYNAME_EXPORT std::vector<PosixString> splitDirectories(const PosixString &x);
WAYNAME_EXPORT PosixString joinPath(const std::vector<PosixString> &xs);

// Normalisation, equality and relative paths.
WAYNAME_EXPORT PosixString normalise(const PosixString &x);
WAYNAME_EXPORT bool equalWayname(const PosixString &a, const PosixString &b);
WAYNAME_EXPORT PosixString makeRelative(const PosixString &root, const PosixString &x);

// Validity: not empty and no NUL; makeValid replaces each NUL by "_".
WAYNAME_EXPORT bool isValid(const PosixString &x);
WAYNAME_EXPORT PosixString makeValid(const PosixString &x);

} // namespace System::OsPath::Posix::Internal
