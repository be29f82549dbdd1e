/*
 * Converts between UTF-8 bytes and Text, each way in a strict form that throws at the first fault
 * and a lossy form that substitutes and goes on. Decoding hands the bytes to the shared block
 * decoder and supplies only a callback for the sequences it leaves aside. Encoding checks each
 * character with isScalar, then passes it to appendUtf8. The error constructors build their
 * message once, and showsPrec puts the file name in front when one is set.
 */
#include <Kiln/Utf8.hpp>

#include "Utf8Decode.hpp"

#include <cstdint>
#include <cstdio>

namespace Kiln {
namespace {

using detail::hexByte;
using detail::isScalar;

std::string decodeMessage(const std::string &encoding, std::size_t offset,
                          const std::string &reason) {
  return "invalid " + encoding + " at byte " + std::to_string(offset) + ": " + reason;
}

std::string encodeMessage(const std::string &encoding, std::size_t index, char32_t c) {
  return "cannot encode " + showLitChar(c) + " at index " + std::to_string(index) + " in " +
         encoding;
}

} // namespace

// The base class is initialised before the members, so decodeMessage reads both strings while they
// are still whole; the moves into the members come after it.
DecodeError::DecodeError(std::string encoding_, std::size_t offset_, std::string reason_)
    : IOError(IOErrorType::InvalidArgument, "decode", decodeMessage(encoding_, offset_, reason_)),
      encoding(std::move(encoding_)), offset(offset_), reason(std::move(reason_)) {}

std::string DecodeError::showsPrec(int) const {
  return filename ? *filename + ": " + description : description;
}

EncodeError::EncodeError(std::string encoding_, std::size_t index_, char32_t c)
    : IOError(IOErrorType::InvalidArgument, "encode", encodeMessage(encoding_, index_, c)),
      encoding(std::move(encoding_)), index(index_), character(c) {}

std::string EncodeError::showsPrec(int) const {
  return filename ? *filename + ": " + description : description;
}

// Does not check c: callers pass scalar values only, since a surrogate would come out as three
// ill-formed bytes. U+20AC takes the third branch: 0x2, 0x02 and 0x2C give E2 82 AC.
void appendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

Text decodeUtf8(std::string_view bytes) {
  Text out;
  out.resize(bytes.size()); // at most one character per byte
  char32_t *const start = out.data();
  const char32_t *const end =
      detail::decodeUtf8Into(bytes, start, [bytes](std::size_t i, char32_t *&dst) {
        const detail::Utf8Step st = detail::decodeUtf8Step(bytes, i);
        if (!st.ok) {
          const auto lead = static_cast<unsigned char>(bytes[i]);
          // No offending byte exists to print here, so the error names the start of the sequence
          // and its lead: "ab\xE2\x82" fails at byte 2 with 0xE2.
          if (st.badOffset >= bytes.size()) // the input ends inside the sequence at i
            throw DecodeError("UTF-8", i,
                              std::string(st.reason) + " " + hexByte(lead) + " at end of input");
          throw DecodeError("UTF-8", st.badOffset,
                            std::string(st.reason) + " " +
                                hexByte(static_cast<unsigned char>(bytes[st.badOffset])));
        }
        *dst++ = st.c;
        return i + st.length;
      });
  out.resize(static_cast<std::size_t>(end - start));
  return out;
}

Text decodeUtf8Lossy(std::string_view bytes) {
  Text out;
  detail::decodeUtf8Replacing(bytes, out, [](unsigned char) { return replacementChar; });
  return out;
}

std::string encodeUtf8(TextView text) {
  std::string out;
  // One byte per character is the least the result can need; it is exact for ASCII and the string
  // grows for the rest.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The reported index counts characters of text, not bytes already written.
    if (!isScalar(text[i]))
      throw EncodeError("UTF-8", i, text[i]);
    appendUtf8(out, text[i]);
  }
  return out;
}

std::string encodeUtf8Lossy(TextView text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    if (isScalar(c))
      appendUtf8(out, c);
    else
      out += '?';
  }
  return out;
}

} // namespace Kiln
