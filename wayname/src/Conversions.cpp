/*
 * Converts between Kiln text and OsPath, which holds bytes here. The plain functions let Kiln's
 * encoding and decoding errors propagate, whereas encodeWith and decodeWith catch them and return
 * them as the first alternative of a variant. The byte-level functions copy their input as it
 * stands, with no check that it is valid in an encoding.
 */
#include <System/OsPath/Internal.hpp>

#include <Kiln/Encoding.hpp>

#include <Kiln/Exception.hpp>

namespace System::OsPath::Internal {
namespace {

std::string encodeBytes(TextEncoding encoding, Kiln::TextView text) {
  switch (encoding) {
  case TextEncoding::Utf8:
    return Kiln::encodeUtf8(text);
  case TextEncoding::Utf16le:
    return Kiln::encodeUtf16le(text);
  case TextEncoding::FileSystem:
    return Kiln::encodeFS(text);
  }
  // Reached only when the enum holds a value outside the three cases.
  return Kiln::encodeUtf8(text);
}

Kiln::Text decodeBytes(TextEncoding encoding, std::string_view bytes) {
  switch (encoding) {
  case TextEncoding::Utf8:
    return Kiln::decodeUtf8(bytes);
  case TextEncoding::Utf16le:
    return Kiln::decodeUtf16le(bytes);
  case TextEncoding::FileSystem:
    return Kiln::decodeFS(bytes);
  }
  return Kiln::decodeUtf8(bytes);
}

} // namespace

OsPath encodeUtf(Kiln::TextView text) {
  return OsPath(Kiln::encodeUtf8(text));
}

// An encoding failure leaves here as Kiln::ErrorCall, so a handler for EncodeError around this
// call does not see it.
OsPath unsafeEncodeUtf(Kiln::TextView text) {
  try {
    return OsPath(Kiln::encodeUtf8(text));
  } catch (const Kiln::EncodeError &e) {
    throw Kiln::ErrorCall(e.show());
  }
}

// Only the first encoding is used; the second parameter is unnamed and has no effect on the
// result.
std::variant<Kiln::EncodeError, OsPath> encodeWith(TextEncoding forPosix, TextEncoding,
                                                   Kiln::TextView text) {
  try {
    return OsPath(encodeBytes(forPosix, text));
  } catch (const Kiln::EncodeError &e) {
    return e;
  }
}

OsPath encodeFS(Kiln::TextView text) {
  return OsPath(Kiln::encodeFS(text));
}

Kiln::Text decodeUtf(const OsPath &path) {
  return Kiln::decodeUtf8(path.view());
}

std::variant<Kiln::DecodeError, Kiln::Text> decodeWith(TextEncoding forPosix, TextEncoding,
                                                       const OsPath &path) {
  try {
    return decodeBytes(forPosix, path.view());
  } catch (const Kiln::DecodeError &e) {
    return e;
  }
}

Kiln::Text decodeFS(const OsPath &path) {
  return Kiln::decodeFS(path.view());
}

OsPath fromBytes(std::string_view bytes) {
  return OsPath(bytes);
}

OsPath pack(const std::vector<char> &units) {
  return OsPath(std::string(units.begin(), units.end()));
}

std::vector<char> unpack(const OsPath &path) {
  return std::vector<char>(path.bytes().begin(), path.bytes().end());
}

} // namespace System::OsPath::Internal
