/*
 * Converts text to and from UTF-16LE bytes and file-system bytes. The UTF-16LE pair is strict:
 * encoding throws on every surrogate character and reports its character index, while decoding
 * throws on an unpaired surrogate unit and reports its byte offset. The file-system pair instead
 * carries each byte outside a well-formed UTF-8 sequence as a lone surrogate, so decoding and then
 * encoding gives the original bytes back.
 */
#include "Codecs.hpp"

#include <Kiln/Utf8.hpp>

#include <cstdint>

namespace System::OsPath::Detail {
namespace {

bool isSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// The length of the well-formed UTF-8 sequence at i, or 0 when none starts
// there (bad lead, bad or missing continuation, over-long form, surrogate,
// value above U+10FFFF).
std::size_t utf8SequenceLength(std::string_view s, std::size_t i, char32_t &out) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  std::size_t need;
  char32_t c;
  char32_t min;
  // Leads C0 and C1 could only start over-long forms, and leads from F5 up only values above
  // U+10FFFF, so both fall through to the 0 result.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, c = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + need >= s.size())
    return 0;
  for (std::size_t k = 1; k <= need; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80)
      return 0;
    c = (c << 6) | (b & 0x3F);
  }
  // The bytes E0 80 80 pass the continuation test but give 0, which is below the three-byte
  // minimum 0x800.
  if (c < min || c > 0x10FFFF || isSurrogate(c))
    return 0;
  out = c;
  return need + 1;
}

} // namespace

std::string encodeUtf16le(Kiln::TextView text) {
  std::string out;
  out.reserve(text.size() * 2);
  const auto put = [&](std::uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (isSurrogate(c) || c > 0x10FFFF)
      throw Kiln::EncodeError("UTF-16LE", i, c);
    if (c < 0x10000) {
      put(c);
    } else {
      // U+1F600 leaves 0xF600 after the subtraction: the top bits 0x3D give D83D and the low ten
      // bits 0x200 give DE00.
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

Kiln::Text decodeUtf16le(std::string_view bytes) {
  if (bytes.size() % 2 != 0)
    throw Kiln::DecodeError("UTF-16LE", bytes.size() - 1, "odd number of bytes");
  const auto unit = [&](std::size_t k) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                 static_cast<unsigned char>(bytes[2 * k + 1]) << 8);
  };
  Kiln::Text out;
  const std::size_t n = bytes.size() / 2;
  for (std::size_t k = 0; k < n; ++k) {
    const char32_t u = unit(k);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (k + 1 < n && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
        out += 0x10000 + ((u - 0xD800) << 10) + (unit(k + 1) - 0xDC00);
        ++k;
        continue;
      }
      throw Kiln::DecodeError("UTF-16LE", 2 * k, "unpaired high surrogate");
    }
    if (u >= 0xDC00 && u <= 0xDFFF)
      throw Kiln::DecodeError("UTF-16LE", 2 * k, "unpaired low surrogate");
    out += u;
  }
  return out;
}

std::string encodeFileSystem(Kiln::TextView text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    // Must come before the general surrogate test, which would reject these carriers; U+DCE9
    // becomes the single byte E9 again.
    if (c >= 0xDC80 && c <= 0xDCFF)
      out += static_cast<char>(c - 0xDC00);
    else if (isSurrogate(c) || c > 0x10FFFF)
      throw Kiln::EncodeError("UTF-8", i, c);
    else
      Kiln::appendUtf8(out, c);
  }
  return out;
}

Kiln::Text decodeFileSystem(std::string_view bytes) {
  Kiln::Text out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t c = 0;
    const std::size_t n = utf8SequenceLength(bytes, i, c);
    if (n == 0) {
      // Only the lead byte is consumed, so decoding resumes at the very next byte: E2 82 41 gives
      // U+DCE2, U+DC82 and then A.
      out += static_cast<char32_t>(0xDC00 + static_cast<unsigned char>(bytes[i]));
      ++i;
    } else {
      out += c;
      i += n;
    }
  }
  return out;
}

} // namespace System::OsPath::Detail
