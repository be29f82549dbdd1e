// The UTF-8 decoding step shared by the UTF-8 codecs and the encodings built
// on them (private to the library).
#pragma once

#include <Kiln/Text.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace Kiln::detail {

// "0x9F": a byte as it appears in decoding failures.
inline std::string hexByte(unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

// A Unicode scalar value: a code point that is not a surrogate.
inline bool isScalar(char32_t c) {
  return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// The result of decoding one sequence: on success the code point and its
// length; on failure the offset of the offending byte (the size of the input
// when the input ends inside the sequence) and a reason.
struct Utf8Step {
  bool ok;
  char32_t c;
  std::size_t length;
  std::size_t badOffset;
  const char *reason;
};

inline Utf8Step decodeUtf8Step(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80)
    return {true, b0, 1, 0, nullptr};
  std::size_t need;
  char32_t c;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
  } else if (b0 >= 0x80 && b0 <= 0xBF) {
    return {false, 0, 0, i, "unexpected continuation byte"};
  } else if (b0 == 0xC0 || b0 == 0xC1) {
    return {false, 0, 0, i, "over-long encoding"};
  } else {
    return {false, 0, 0, i, "invalid lead byte"};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size())
      return {false, 0, 0, s.size(), "truncated sequence"};
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80)
      return {false, 0, 0, i + k, "expected continuation byte"};
    c = (c << 6) | (b & 0x3F);
    // Over-long forms, surrogates and values above U+10FFFF show in the
    // first two bytes; the second byte is then the offending one.
    if (k == 1) {
      if (need == 2 && c < (0x800 >> 6))
        return {false, 0, 0, i + 1, "over-long encoding"};
      if (need == 3 && c < (0x10000 >> 12))
        return {false, 0, 0, i + 1, "over-long encoding"};
      if (need == 2 && c >= (0xD800 >> 6) && c <= (0xDFFF >> 6))
        return {false, 0, 0, i + 1, "encoded surrogate"};
      if (need == 3 && c > (0x10FFFF >> 12))
        return {false, 0, 0, i + 1, "code point above U+10FFFF"};
    }
  }
  return {true, c, need + 1, 0, nullptr};
}

// Copies the run of ASCII bytes that starts at p[i] (of n) to dst, eight
// bytes at a time; gives the index after the run and advances dst.
inline std::size_t copyAsciiRun(const unsigned char *p, std::size_t i, std::size_t n,
                                char32_t *&dst) {
  while (i + 8 <= n) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull)
      break;
    for (int k = 0; k < 8; ++k)
      dst[k] = p[i + k];
    dst += 8;
    i += 8;
  }
  while (i < n && p[i] < 0x80)
    *dst++ = p[i++];
  return i;
}

// Decodes s onto the end of out, never failing: each byte that cannot start
// or continue a valid sequence becomes replace(byte).
template <class Replace> void decodeUtf8Replacing(std::string_view s, Text &out, Replace replace) {
  const std::size_t n = s.size();
  const std::size_t base = out.size();
  out.resize(base + n); // at most one character per byte
  char32_t *const start = out.data() + base;
  char32_t *dst = start;
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  std::size_t i = 0;
  while (i < n) {
    i = copyAsciiRun(p, i, n, dst);
    if (i >= n)
      break;
    const Utf8Step st = decodeUtf8Step(s, i);
    if (st.ok) {
      *dst++ = st.c;
      i += st.length;
    } else {
      // Every byte before the offending one is undecodable.
      const std::size_t bad = st.badOffset > i ? st.badOffset : i + 1;
      for (; i < bad; ++i)
        *dst++ = replace(p[i]);
    }
  }
  out.resize(base + static_cast<std::size_t>(dst - start));
}

} // namespace Kiln::detail
