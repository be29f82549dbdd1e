/*
 * Applies the _osp literal to text with a NUL between two letters.
 */
#include <System/OsPath/Internal.hpp>

using System::OsPath::Internal::operator""_osp;

auto path = U"a\0b"_osp;
