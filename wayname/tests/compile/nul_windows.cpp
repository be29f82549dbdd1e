/*
 * Applies the Windows _pstr literal to text with an embedded NUL.
 */
#include <System/OsPath/Windows.hpp>

using System::OsPath::Windows::operator""_pstr;

auto path = U"a\0b"_pstr;
