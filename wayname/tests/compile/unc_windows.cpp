/*
 * Applies the Windows _pstr literal to a long drive lacking its closing separator.
 */
#include <System/OsPath/Windows.hpp>

using System::OsPath::Windows::operator""_pstr;

auto path = U"\\\\?\\D:file"_pstr;
