// Text paths (Wayname) under Windows rules.
//
// Operators and the functions that spell them:
//   </>   combine, also operator/ on two Waynames; bring it into scope with
//         `using System::Wayname::Windows::operator/;` (Wayname is Kiln::Text,
//         so argument-dependent lookup cannot find it)
//   <.>   addExtension
//   -<.>  replaceExtension
//
// Both separators are accepted; the backslash is the one written. Every operation is
// pure and total; only getSearchPath reads the environment. The "./" of
// splitFileName, dropFileName and takeDirectory stands for an empty directory
// part under these rules too.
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

namespace System::Wayname::Windows {

using Wayname = System::Wayname::Wayname;
using View = std::u32string_view;

// Separators and search paths.
inline constexpr char32_t pathSeparator = U'\\';
inline constexpr std::array<char32_t, 2> pathSeparators = {U'\\', U'/'};
inline constexpr char32_t searchPathSeparator = U';';
inline constexpr char32_t extSeparator = U'.';
constexpr bool isPathSeparator(char32_t c) {
  return c == U'/' || c == U'\\';
}
constexpr bool isSearchPathSeparator(char32_t c) {
  return c == U';';
}
constexpr bool isExtSeparator(char32_t c) {
  return c == U'.';
}
// Entries of a search path; empty entries are dropped and one pair of
// enclosing double quotes is removed from an entry.
WAYNAME_EXPORT std::vector<Wayname> splitSearchPath(View x);
// splitSearchPath of PATH; throws Kiln::IOError (NoSuchThing) when PATH is unset.
WAYNAME_EXPORT std::vector<Wayname> getSearchPath();

// Drives: a letter drive ("c:" and the separators after it), a long UNC or
// long letter drive, or a share drive with its server name and separators.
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

// Validity: no NUL, no forbidden character after the drive, no reserved
// device name as an element, a share drive with a server name and a long
// drive that ends with a separator. makeValid repairs what it can; a NUL
// inside the drive stays, and such a path stays invalid.
WAYNAME_EXPORT bool isValid(View x);
WAYNAME_EXPORT Wayname makeValid(View x);

// The reserved device names, upper case, in their fixed order.
inline constexpr std::array<View, 23> badElements = {
    U"CON",  U"PRN",  U"AUX",  U"NUL",  U"CLOCK$", U"COM1", U"COM2", U"COM3",
    U"COM4", U"COM5", U"COM6", U"COM7", U"COM8",   U"COM9", U"LPT1", U"LPT2",
    U"LPT3", U"LPT4", U"LPT5", U"LPT6", U"LPT7",   U"LPT8", U"LPT9"};

} // namespace System::Wayname::Windows
