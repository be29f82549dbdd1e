// Text encodings at the edges of the program: UTF-16LE, the locale's
// encoding, the file-system encoding, and any encoding the system's iconv
// knows by name.
//
// A TextEncoding is a small value naming an encoding. Four conversions work
// with every encoding:
//   decode       bytes -> Text, throws DecodeError naming the byte offset
//   decodeLossy  bytes -> Text, never throws: each undecodable byte becomes
//                U+FFFD
//   encode       Text -> bytes, throws EncodeError naming the index
//   encodeLossy  Text -> bytes, never throws: each unencodable character
//                becomes "?", or is dropped when "?" cannot be encoded either
//
// UTF-16LE: an odd final byte and an unpaired surrogate unit are errors of
// decode (at the offset of the odd byte or of the unit's first byte) and
// U+FFFD for decodeLossy (one per odd byte or unpaired unit). Lone surrogates
// and values above U+10FFFF cannot be encoded.
//
// Round-trip encodings ("NAME//ROUNDTRIP"; the file-system encoding is one)
// decode every byte sequence and give the same bytes back when encoded:
// an undecodable byte b of 0x80 or above decodes to the lone surrogate
// U+DC00+b (U+DC80..U+DCFF), and encoding turns each of those surrogates back
// into its byte; an undecodable byte below 0x80 stands for itself. A byte
// sequence that decodes but whose characters encode to other bytes (BIG5
// has several sequences for one character) is undecodable in this sense:
// its first byte is escaped. So for all bytes b, encode(fs, decode(fs, b))
// == b, for every encoding in which each ASCII byte stands for its own
// character wherever it appears, as in every locale encoding of the system;
// not for UTF-7 or ISO-2022-KR, say. (Round-trip UTF-16LE keeps unpaired
// surrogate units as lone surrogates; an odd final byte is still
// undecodable.)
//
// The locale's encoding is the character set of LC_CTYPE as the environment
// sets it (LC_ALL, then LC_CTYPE, then LANG); it is found without changing the
// program's own locale. When the environment names no locale the system has,
// it is ASCII ("ANSI_X3.4-1968").
#pragma once

#include "kiln_export.h"

#include <Kiln/Show.hpp>
#include <Kiln/Text.hpp>
#include <Kiln/Utf8.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace Kiln {

class KILN_EXPORT TextEncoding {
public:
  enum class Kind : std::uint8_t { Utf8, Utf16LE, Ascii, Iconv };

  // The encoding's name as given to mkTextEncoding, with "//ROUNDTRIP"
  // appended for a round-trip encoding.
  std::string name() const;
  // The name of the character set alone.
  const std::string &charset() const noexcept { return charset_; }
  Kind kind() const noexcept { return kind_; }
  bool roundTrip() const noexcept { return roundTrip_; }
  // The same character set with the round-trip rule for undecodable bytes.
  TextEncoding withRoundTrip() const;

  friend bool operator==(const TextEncoding &, const TextEncoding &) = default;

private:
  TextEncoding(std::string charset, Kind kind, bool roundTrip)
      : charset_(std::move(charset)), kind_(kind), roundTrip_(roundTrip) {}
  friend KILN_EXPORT TextEncoding mkTextEncoding(std::string_view name);

  std::string charset_;
  Kind kind_;
  bool roundTrip_;
};

// The encoding of a name: "UTF-8", "UTF-16LE", "ASCII" and their spellings are
// built in, anything else is looked up in iconv (case does not matter there).
// A "//ROUNDTRIP" suffix makes a round-trip encoding. Throws IOError
// NoSuchThing "mkTextEncoding" for a name that iconv does not know.
KILN_EXPORT TextEncoding mkTextEncoding(std::string_view name);

KILN_EXPORT extern const TextEncoding &utf8Encoding;
KILN_EXPORT extern const TextEncoding &utf16leEncoding;
KILN_EXPORT extern const TextEncoding &asciiEncoding; // named "ANSI_X3.4-1968"

KILN_EXPORT Text decode(const TextEncoding &enc, std::string_view bytes);
KILN_EXPORT Text decodeLossy(const TextEncoding &enc, std::string_view bytes);
KILN_EXPORT std::string encode(const TextEncoding &enc, TextView text);
KILN_EXPORT std::string encodeLossy(const TextEncoding &enc, TextView text);

// UTF-16LE directly.
KILN_EXPORT Text decodeUtf16le(std::string_view bytes);      // throws DecodeError
KILN_EXPORT Text decodeUtf16leLossy(std::string_view bytes); // never throws
KILN_EXPORT std::string encodeUtf16le(TextView text);        // throws EncodeError
KILN_EXPORT std::string encodeUtf16leLossy(TextView text);   // "?" for unencodable

// The locale's encoding as the environment sets it now (read on every call).
KILN_EXPORT TextEncoding environmentLocaleEncoding();
// The locale's encoding as the process first determined it; the same value
// for the life of the process, whatever setLocaleEncoding does later.
KILN_EXPORT const TextEncoding &initialLocaleEncoding();
// The process's default encoding for text at its edges: initially
// initialLocaleEncoding(), changed by setLocaleEncoding.
KILN_EXPORT TextEncoding localeEncoding();
KILN_EXPORT void setLocaleEncoding(const TextEncoding &enc);
// The process's encoding for file names, environment values and other
// platform strings: initially the round-trip form of initialLocaleEncoding(),
// changed by setFileSystemEncoding.
KILN_EXPORT TextEncoding fileSystemEncoding();
KILN_EXPORT void setFileSystemEncoding(const TextEncoding &enc);

// Platform strings through the file-system encoding (never fails for a
// round-trip encoding).
inline Text decodeFS(std::string_view bytes) {
  return decode(fileSystemEncoding(), bytes);
}
inline std::string encodeFS(TextView text) {
  return encode(fileSystemEncoding(), text);
}

template <> struct Show<TextEncoding> {
  static std::string showsPrec(int, const TextEncoding &e) { return e.name(); }
};

} // namespace Kiln
