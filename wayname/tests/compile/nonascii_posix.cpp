/*
 * Applies the POSIX _pstr literal to a non-ASCII letter followed by NUL.
 */
#include <System/OsPath/Posix.hpp>

using System::OsPath::Posix::operator""_pstr;

auto path = U"\u00e9\0"_pstr;
