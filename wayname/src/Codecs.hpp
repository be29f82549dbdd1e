// The codecs that platform paths need beyond Kiln's UTF-8: strict UTF-16LE and
// the file-system encoding (UTF-8 with undecodable bytes carried as the lone
// surrogates U+DC80 to U+DCFF).
#pragma once

#include <Kiln/Text.hpp>

#include <string>
#include <string_view>

namespace System::OsPath::Detail {

std::string encodeUtf16le(Kiln::TextView text);      // throws Kiln::EncodeError
Kiln::Text decodeUtf16le(std::string_view bytes);    // throws Kiln::DecodeError
std::string encodeFileSystem(Kiln::TextView text);   // throws Kiln::EncodeError
Kiln::Text decodeFileSystem(std::string_view bytes); // never throws

} // namespace System::OsPath::Detail
