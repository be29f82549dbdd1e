/*
 * Applies the Windows _pstr literal to non-ASCII text ending in an asterisk.
 */
#include <System/OsPath/Windows.hpp>

using System::OsPath::Windows::operator""_pstr;

auto path = U"a\u00e9*"_pstr;
