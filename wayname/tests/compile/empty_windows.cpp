/*
 * Applies the Windows _pstr literal to a text without characters.
 */
#include <System/OsPath/Windows.hpp>

using System::OsPath::Windows::operator""_pstr;

auto path = U""_pstr;
