// The platform Windows flavour: every path operation under Windows rules on
// WindowsString, unit for unit the same as System/Wayname/Windows on text.
// Every operation that reads the units of a WindowsString of odd byte length
// throws UnevenLengthError; an argument that an operation passes on whole
// without reading it is not checked (joinDrive of an empty path and x gives
// x as it is). System/OsPath/Windows offers these operations to callers;
// `</>` is operator/ on two WindowsStrings (Types.hpp).
#pragma once

#include "wayname_export.h"

#include <System/OsPath/Types.hpp>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace System::OsPath::Windows::Internal {

inline constexpr char16_t pathSeparator = u'\\';
inline constexpr std::array<char16_t, 2> pathSeparators = {u'\\', u'/'};
inline constexpr char16_t searchPathSeparator = u';';
inline constexpr char16_t extSeparator = u'.';
constexpr bool isPathSeparator(char16_t c) {
  return c == u'/' || c == u'\\';
}
constexpr bool isSearchPathSeparator(char16_t c) {
  return c == u';';
}
constexpr bool isExtSeparator(char16_t c) {
  return c == u'.';
}
// The simple case mappings of a unit taken as a code point, low 16 bits kept.
WAYNAME_EXPORT char16_t toLower(char16_t c);
WAYNAME_EXPORT std::vector<WindowsString> splitSearchPath(const WindowsString &x);

// Drives as under the Windows rules of System/Wayname/Windows.hpp.
WAYNAME_EXPORT std::pair<WindowsString, WindowsString> splitDrive(const WindowsString &x);
WAYNAME_EXPORT WindowsString takeDrive(const WindowsString &x);
WAYNAME_EXPORT WindowsString dropDrive(const WindowsString &x);
WAYNAME_EXPORT bool hasDrive(const WindowsString &x);
WAYNAME_EXPORT bool isDrive(const WindowsString &x);
WAYNAME_EXPORT WindowsString joinDrive(const WindowsString &a, const WindowsString &b);
WAYNAME_EXPORT bool isRelative(const WindowsString &x);
WAYNAME_EXPORT bool isAbsolute(const WindowsString &x);

// Extensions; an extension argument may be given with or without its ".".
WAYNAME_EXPORT std::pair<WindowsString, WindowsString> splitExtension(const WindowsString &x);
WAYNAME_EXPORT WindowsString takeExtension(const WindowsString &x);
WAYNAME_EXPORT WindowsString dropExtension(const WindowsString &x);
WAYNAME_EXPORT WindowsString addExtension(const WindowsString &x, const WindowsString &ext);
WAYNAME_EXPORT WindowsString replaceExtension(const WindowsString &x, const WindowsString &ext);
WAYNAME_EXPORT bool hasExtension(const WindowsString &x);
WAYNAME_EXPORT std::pair<WindowsString, WindowsString> splitExtensions(const WindowsString &x);
WAYNAME_EXPORT WindowsString takeExtensions(const WindowsString &x);
WAYNAME_EXPORT WindowsString dropExtensions(const WindowsString &x);
WAYNAME_EXPORT WindowsString replaceExtensions(const WindowsString &x, const WindowsString &ext);
WAYNAME_EXPORT bool isExtensionOf(const WindowsString &ext, const WindowsString &x);
WAYNAME_EXPORT std::optional<WindowsString> stripExtension(const WindowsString &ext,
                                                           const WindowsString &x);

// File names and base names.
WAYNAME_EXPORT std::pair<WindowsString, WindowsString> splitFileName(const WindowsString &x);
WAYNAME_EXPORT std::pair<WindowsString, WindowsString> splitFileName_(const WindowsString &x);
WAYNAME_EXPORT WindowsString takeFileName(const WindowsString &x);
WAYNAME_EXPORT WindowsString dropFileName(const WindowsString &x);
WAYNAME_EXPORT WindowsString replaceFileName(const WindowsString &x, const WindowsString &name);
WAYNAME_EXPORT WindowsString takeBaseName(const WindowsString &x);
WAYNAME_EXPORT WindowsString replaceBaseName(const WindowsString &x, const WindowsString &base);

// Directories, combining, splitting and joining.
WAYNAME_EXPORT bool hasTrailingPathSeparator(const WindowsString &x);
WAYNAME_EXPORT WindowsString addTrailingPathSeparator(const WindowsString &x);
WAYNAME_EXPORT WindowsString dropTrailingPathSeparator(const WindowsString &x);
WAYNAME_EXPORT WindowsString takeDirectory(const WindowsString &x);
WAYNAME_EXPORT WindowsString replaceDirectory(const WindowsString &x, const WindowsString &dir);
WAYNAME_EXPORT WindowsString combine(const WindowsString &a, const WindowsString &b);
WAYNAME_EXPORT std::vector<WindowsString> splitPath(const WindowsString &x);
WAYNAME_EXPORT std::vector<WindowsString> splitDirectories(const WindowsString &x);
WAYNAME_EXPORT WindowsString joinPath(const std::vector<WindowsString> &xs);

// Normalisation, equality and relative paths.
WAYNAME_EXPORT WindowsString normalise(const WindowsString &x);
WAYNAME_EXPORT bool equalWayname(const WindowsString &a, const WindowsString &b);
WAYNAME_EXPORT WindowsString makeRelative(const WindowsString &root, const WindowsString &x);

// Validity under the Windows rules (see System/Wayname/Windows.hpp).
WAYNAME_EXPORT bool isValid(const WindowsString &x);
WAYNAME_EXPORT WindowsString makeValid(const WindowsString &x);

} // namespace System::OsPath::Windows::Internal
