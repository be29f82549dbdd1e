// Text encodings of platform paths.
//
//   Utf8        strict UTF-8: a lone surrogate cannot be encoded and malformed
//               bytes cannot be decoded
//   Utf16le     strict UTF-16, low byte first
//   FileSystem  the file-system encoding of the process (Kiln::fileSystemEncoding,
//               from the locale; UTF-8 in a UTF-8 locale), in its round-trip
//               form: every byte that does not decode stands for the lone
//               surrogate U+DC00 plus the byte, so any byte string decodes and
//               encodes back to the same bytes
//
// Failures are Kiln::EncodeError and Kiln::DecodeError.
#pragma once

#include <Kiln/Utf8.hpp>

namespace System::OsPath::Encoding {

enum class TextEncoding { Utf8, Utf16le, FileSystem };

using Kiln::DecodeError;
using Kiln::EncodeError;

} // namespace System::OsPath::Encoding
