/*
 * Applies the Windows _pstr literal to a high surrogate without its partner.
 */
#include <System/OsPath/Windows.hpp>

using System::OsPath::Windows::operator""_pstr;

auto path = U"\xD800"_pstr;
