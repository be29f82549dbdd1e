/*
 * Applies the POSIX _pstr literal to text with an embedded NUL.
 */
#include <System/OsPath/Posix.hpp>

using System::OsPath::Posix::operator""_pstr;

auto path = U"a\0b"_pstr;
