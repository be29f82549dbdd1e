// UTF-8 codecs.
//
// Strict decoding rejects malformed input (bad lead or continuation bytes,
// truncated sequences, over-long forms, surrogates, values above U+10FFFF)
// with a DecodeError naming the offset of the offending byte (for input that
// ends inside a sequence: the offset of the sequence's first byte). A NUL
// byte is the character U+0000. Lossy decoding never fails: each byte that
// cannot start or continue a valid sequence becomes U+FFFD. Strict encoding
// rejects lone surrogates and values above U+10FFFF; lossy encoding writes
// "?" for them.
//
// DecodeError and EncodeError are input/output errors (kind InvalidArgument),
// so a handler for IOError sees a file that does not decode like any other
// failure to read it.
#pragma once

#include "kiln_export.h"

#include <Kiln/Exception.hpp>
#include <Kiln/Text.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace Kiln {

inline constexpr char32_t replacementChar = 0xFFFD;

class KILN_EXPORT DecodeError : public IOError {
public:
  DecodeError(std::string encoding, std::size_t offset, std::string reason);
  // "invalid UTF-8 at byte 3: unexpected continuation byte 0x80", after
  // "file: " when the error names a file.
  std::string showsPrec(int d) const override;
  std::string encoding;
  std::size_t offset;
  std::string reason;
};

class KILN_EXPORT EncodeError : public IOError {
public:
  EncodeError(std::string encoding, std::size_t index, char32_t c);
  // "cannot encode '\55296' at index 0 in UTF-8", after "file: " when the
  // error names a file.
  std::string showsPrec(int d) const override;
  std::string encoding;
  std::size_t index;
  char32_t character;
};

KILN_EXPORT Text decodeUtf8(std::string_view bytes);      // throws DecodeError
KILN_EXPORT Text decodeUtf8Lossy(std::string_view bytes); // never throws
KILN_EXPORT std::string encodeUtf8(TextView text);        // throws EncodeError
KILN_EXPORT std::string encodeUtf8Lossy(TextView text);   // "?" for unencodable

// Short forms for program edges and tests: lossy both ways.
inline Text fromUtf8(std::string_view bytes) {
  return decodeUtf8Lossy(bytes);
}
inline std::string toUtf8(TextView text) {
  return encodeUtf8Lossy(text);
}

// Appends the UTF-8 form of c (which must be a scalar value).
KILN_EXPORT void appendUtf8(std::string &out, char32_t c);

} // namespace Kiln
