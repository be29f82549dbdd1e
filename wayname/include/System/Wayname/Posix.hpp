// Text paths (Wayname) under POSIX rules.
//
// Operators and the functions that spell them:
//   </>   combine, also operator/ on two Waynames; bring it into scope with
//         `using System::Wayname::Posix::operator/;` (Wayname is Kiln::Text,
//         so argument-dependent lookup cannot find it)
//   <.>   addExtension
//   -<.>  replaceExtension
//
// Every operation is pure and total; only getSearchPath reads the
// environment. The "./" of splitFileName, dropFileName and takeDirectory
// stands for an empty directory part.
#pragma once

#include "wayname_export.h"

#include <Kiln/Text.hpp>

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace System::Wayname {
using Wayname = Kiln::Text;
}

namespace System::Wayname::Posix {

using Wayname = System::Wayname::Wayname;
using View = std::u32string_view;

// Separators and search paths.
inline constexpr char32_t pathSeparator = U'/';
inline constexpr std::array<char32_t, 1> pathSeparators = {U'/'};
inline constexpr char32_t searchPathSeparator = U':';
inline constexpr char32_t extSeparator = U'.';
inline constexpr char32_t _underscore = U'_';
constexpr bool isPathSeparator(char32_t c) {
  return c == U'/';
}
constexpr bool isSearchPathSeparator(char32_t c) {
  return c == U':';
}
constexpr bool isExtSeparator(char32_t c) {
  return c == U'.';
}
// Entries of a search path; an empty entry is ".".
WAYNAME_EXPORT std::vector<Wayname> splitSearchPath(View x);
// splitSearchPath of PATH; throws Kiln::IOError (NoSuchThing) when PATH is unset.
WAYNAME_EXPORT std::vector<Wayname> getSearchPath();

// Drives: the leading run of slashes.
WAYNAME_EXPORT std::pair<Wayname, Wayname> splitDrive(View x);
WAYNAME_EXPORT Wayname takeDrive(View x);
WAYNAME_EXPORT Wayname dropDrive(View x);
WAYNAME_EXPORT bool hasDrive(View x);
WAYNAME_EXPORT bool isDrive(View x);
WAYNAME_EXPORT Wayname joinDrive(View a, View b);
WAYNAME_EXPORT bool isRelative(View x);
WAYNAME_EXPORT bool isAbsolute(View x);

// Extensions; an extension argument may be given with or without its ".".
WAYNAME_EXPORT std::pair<Wayname, Wayname> splitExtension(View x);
WAYNAME_EXPORT Wayname takeExtension(View x);
WAYNAME_EXPORT Wayname dropExtension(View x);
WAYNAME_EXPORT Wayname addExtension(View x, View ext);
WAYNAME_EXPORT Wayname replaceExtension(View x, View ext);
WAYNAME_EXPORT bool hasExtension(View x);
WAYNAME_EXPORT std::pair<Wayname, Wayname> splitExtensions(View x);
WAYNAME_EXPORT Wayname takeExtensions(View x);
WAYNAME_EXPORT Wayname dropExtensions(View x);
WAYNAME_EXPORT Wayname replaceExtensions(View x, View ext);
WAYNAME_EXPORT bool isExtensionOf(View ext, View x);
WAYNAME_EXPORT std::optional<Wayname> stripExtension(View ext, View x);

// File names and base names.
WAYNAME_EXPORT std::pair<Wayname, Wayname> splitFileName(View x);
WAYNAME_EXPORT std::pair<Wayname, Wayname> splitFileName_(View x);
WAYNAME_EXPORT Wayname takeFileName(View x);
WAYNAME_EXPORT Wayname dropFileName(View x);
WAYNAME_EXPORT Wayname replaceFileName(View x, View name);
WAYNAME_EXPORT Wayname takeBaseName(View x);
WAYNAME_EXPORT Wayname replaceBaseName(View x, View base);

// Directories, combining, splitting and joining.
WAYNAME_EXPORT bool hasTrailingPathSeparator(View x);
WAYNAME_EXPORT Wayname addTrailingPathSeparator(View x);
WAYNAME_EXPORT Wayname dropTrailingPathSeparator(View x);
WAYNAME_EXPORT Wayname takeDirectory(View x);
WAYNAME_EXPORT Wayname replaceDirectory(View x, View dir);
WAYNAME_EXPORT Wayname combine(View a, View b);
WAYNAME_EXPORT Wayname operator/(const Wayname &a, const Wayname &b);
WAYNAME_EXPORT std::vector<Wayname> splitPath(View x);
WAYNAME_EXPORT std::vector<Wayname> splitDirectories(View x);
WAYNAME_EXPORT Wayname joinPath(const std::vector<Wayname> &xs);

// Normalisation, equality and relative paths.
WAYNAME_EXPORT Wayname normalise(View x);
WAYNAME_EXPORT bool equalWayname(View a, View b);
WAYNAME_EXPORT Wayname makeRelative(View root, View x);

// Validity: not empty and no NUL; makeValid replaces each NUL by "_".
WAYNAME_EXPORT bool isValid(View x);
WAYNAME_EXPORT Wayname makeValid(View x);

} // namespace System::Wayname::Posix
