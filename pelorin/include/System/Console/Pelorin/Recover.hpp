// Lossy recovery for text encodings.
//
// transliterateFailure(enc) is enc with the recovery step of every decoder
// and encoder it makes replaced, so that text never fails to convert:
//   decoding  each byte at which conversion fails becomes one U+FFFD, and
//             the bytes after it are decoded afresh
//   encoding  a character that cannot be encoded is rewritten as "?" and
//             converted again; when "?" cannot be encoded either, it is
//             dropped
// The name stays that of enc.
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/Backend/Codec.hpp>

namespace System::Console::Pelorin::Recover {

using Backend::Codec::ByteBuffer;
using Backend::Codec::CharBuffer;
using Backend::Codec::TextEncoding;

PELORIN_EXPORT TextEncoding transliterateFailure(const TextEncoding &enc);

// The two recovery steps on their own.
PELORIN_EXPORT void recoverDecode(ByteBuffer &in, CharBuffer &out);
PELORIN_EXPORT void recoverEncode(CharBuffer &in, ByteBuffer &out);

} // namespace System::Console::Pelorin::Recover
