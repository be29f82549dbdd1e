#include <Kiln/Utf8.hpp>

#include <cstdint>
#include <cstdio>

namespace Kiln {
namespace {

std::string hexByte(unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

bool isScalar(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

// Decodes one sequence at bytes[i]. On success stores the code point and its
// length; on failure stores the offset of the offending byte and a reason.
struct Step {
  bool ok;
  char32_t c;
  std::size_t length;     // bytes consumed on success
  std::size_t badOffset;  // offset of the offending byte on failure
  const char* reason;
};

Step decodeOne(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80)
    return {true, b0, 1, 0, nullptr};
  std::size_t need;
  char32_t c;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1; c = b0 & 0x1F; min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2; c = b0 & 0x0F; min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3; c = b0 & 0x07; min = 0x10000;
  } else if (b0 >= 0x80 && b0 <= 0xBF) {
    return {false, 0, 0, i, "unexpected continuation byte"};
  } else {
    return {false, 0, 0, i, "invalid lead byte"};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size())
      return {false, 0, 0, i + k, "truncated sequence"};
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80)
      return {false, 0, 0, i + k, "expected continuation byte"};
    c = (c << 6) | (b & 0x3F);
    // Reject over-long forms, surrogates and values above U+10FFFF as soon as
    // the second byte shows them, so the offending byte is the second one.
    if (k == 1) {
      const char32_t partialMin = min >> (6 * (need - 1));
      const char32_t partialMaxSurrogateLo = 0xD800 >> 6;
      if (c < partialMin)
        return {false, 0, 0, i + 1, "over-long encoding"};
      if (need == 2 && c >= partialMaxSurrogateLo && c <= (0xDFFF >> 6))
        return {false, 0, 0, i + 1, "encoded surrogate"};
      if (need == 3 && c > (0x10FFFF >> 12))
        return {false, 0, 0, i + 1, "code point above U+10FFFF"};
    }
  }
  return {true, c, need + 1, 0, nullptr};
}

} // namespace

std::string DecodeError::showsPrec(int) const {
  return "invalid " + encoding + " at byte " + std::to_string(offset) + ": " + reason;
}

std::string EncodeError::showsPrec(int) const {
  return "cannot encode " + showLitChar(character) + " at index " + std::to_string(index) +
         " in " + encoding;
}

void appendUtf8(std::string& out, char32_t c) {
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
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Step st = decodeOne(bytes, i);
    if (!st.ok)
      throw DecodeError("UTF-8", st.badOffset, std::string(st.reason) + " " +
                                                   hexByte(static_cast<unsigned char>(
                                                       st.badOffset < bytes.size()
                                                           ? bytes[st.badOffset]
                                                           : 0)));
    out += st.c;
    i += st.length;
  }
  return out;
}

Text decodeUtf8Lossy(std::string_view bytes) {
  Text out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    // Fast path for runs of ASCII.
    while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80)
      out += static_cast<char32_t>(bytes[i++]);
    if (i >= n)
      break;
    const Step st = decodeOne(bytes, i);
    if (st.ok) {
      out += st.c;
      i += st.length;
    } else {
      // Every byte before the offending one is undecodable: one U+FFFD each.
      const std::size_t bad = st.badOffset > i ? st.badOffset : i + 1;
      out.append(bad - i, replacementChar);
      i = bad;
    }
  }
  return out;
}

std::string encodeUtf8(TextView text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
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
