// The UTF-8 decoding step shared by the UTF-8 codecs and the encodings built
// on them (private to the library).
#pragma once

#include <Kiln/Text.hpp>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Writes the eight bytes at src to dst as eight characters.
inline void widen8(const unsigned char *src, char32_t *dst) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src));
  const __m128i units = _mm_unpacklo_epi8(bytes, zero);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_unpacklo_epi16(units, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 4), _mm_unpackhi_epi16(units, zero));
#else
  for (int k = 0; k < 8; ++k)
    dst[k] = src[k];
#endif
}

// Bit k set when src[k] is not ASCII, for the 64 bytes at src.
inline std::uint64_t nonAscii64(const unsigned char *src) {
#if defined(__SSE2__)
  std::uint64_t high = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16 * k));
    high |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(bytes))) << (16 * k);
  }
  return high;
#else
  std::uint64_t high = 0;
  for (int k = 0; k < 64; ++k)
    high |= std::uint64_t(src[k] >> 7) << k;
  return high;
#endif
}

// Decodes the multi-byte sequence at s (s[0] >= 0x80, four bytes readable)
// into c; gives its length, or 0 when it is not well formed (c is then of
// no use). Each continuation byte b is tested as b ^ 0x80 < 0x40, all of a
// sequence's in one comparison; the value is the sum of the bytes, shifted,
// less their fixed bits, and is tested against the range of its length,
// which rules out over-long forms, surrogates, values above U+10FFFF and
// the leads above 0xF4 together.
inline std::size_t decodeSequence(const unsigned char *s, char32_t &c) {
  const unsigned b0 = s[0];
  const unsigned b1 = s[1];
  if (b0 < 0xE0) {
    // 110xxxxx 10xxxxxx: U+0080 to U+07FF; the leads 0xC0 and 0xC1 give
    // over-long forms, and one below 0xC0 is a stray continuation byte.
    c = (b0 << 6) + b1 - 0x3080;
    return (b0 - 0xC2 < 0x1E) & ((b1 ^ 0x80) < 0x40) ? 2 : 0;
  }
  const unsigned b2 = s[2];
  if (b0 < 0xF0) {
    // 1110xxxx 10xxxxxx 10xxxxxx: U+0800 to U+FFFF but the surrogates.
    c = (b0 << 12) + (b1 << 6) + b2 - 0xE2080;
    return (((b1 ^ 0x80) | (b2 ^ 0x80)) < 0x40) & (c >= 0x800) & (c - 0xD800 >= 0x800) ? 3 : 0;
  }
  // 11110xxx and three continuation bytes: U+10000 to U+10FFFF.
  const unsigned b3 = s[3];
  c = (b0 << 18) + (b1 << 12) + (b2 << 6) + b3 - 0x3C82080;
  return (((b1 ^ 0x80) | (b2 ^ 0x80) | (b3 ^ 0x80)) < 0x40) & (c - 0x10000 <= 0xFFFFF) ? 4 : 0;
}

// Decodes s to dst, which has room for one character per byte, and gives
// the end of what it wrote. irregular(i, dst) takes the sequence at s[i]
// that is not well formed, or any sequence among the last bytes, writes
// what it stands for (or throws) and gives the index after what it took.
//
// Text is taken 64 bytes at a time while 72 bytes are left (a block reads
// up to seven bytes past it, and three past a sequence that starts at its
// end). In a block, the bit mask of its non-ASCII bytes gives where each
// multi-byte sequence starts; the ASCII bytes before it are widened eight at
// a time, which may write up to eight characters past them (those places are
// written again with their right characters, in order, and the room is never
// passed), and the sequence is decoded on its own. Finding the next sequence
// takes a few operations on the mask, not a test of each byte on the way.
template <class Irregular>
char32_t *decodeUtf8Into(std::string_view s, char32_t *dst, Irregular irregular) {
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  for (; i + 72 <= n;) {
    const unsigned char *block = p + i;
    std::uint64_t high = nonAscii64(block);
    std::size_t done = 0; // bytes of the block decoded
    while (high != 0) {
      const auto start = static_cast<std::size_t>(std::countr_zero(high));
      // Most gaps between sequences are shorter than eight bytes: the first
      // eight are widened without a test.
      widen8(block + done, dst);
      for (std::size_t k = done + 8; k < start; k += 8)
        widen8(block + k, dst + (k - done));
      dst += start - done;
      if (const std::size_t length = decodeSequence(block + start, *dst); length != 0) [[likely]] {
        ++dst;
        done = start + length;
      } else {
        // Through a copy, so that dst itself never has its address taken
        // and stays in a register.
        char32_t *at = dst;
        done = irregular(i + start, at) - i;
        dst = at;
      }
      high = done < 64 ? high & (~std::uint64_t{0} << done) : 0;
    }
    for (std::size_t k = done; k < 64; k += 8)
      widen8(block + k, dst + (k - done));
    if (done < 64) {
      dst += 64 - done;
      done = 64;
    }
    i += done;
  }
  while (i < n) {
    if (p[i] < 0x80)
      *dst++ = p[i++];
    else {
      char32_t *at = dst;
      i = irregular(i, at);
      dst = at;
    }
  }
  return dst;
}

// Decodes s onto the end of out, never failing: each byte that cannot start
// or continue a valid sequence becomes replace(byte).
template <class Replace> void decodeUtf8Replacing(std::string_view s, Text &out, Replace replace) {
  const std::size_t base = out.size();
  out.resize(base + s.size()); // at most one character per byte
  char32_t *const start = out.data() + base;
  const char32_t *const end = decodeUtf8Into(s, start, [&](std::size_t i, char32_t *&dst) {
    const Utf8Step st = decodeUtf8Step(s, i);
    if (st.ok) {
      *dst++ = st.c;
      return i + st.length;
    }
    // Every byte before the offending one is undecodable.
    const std::size_t bad = st.badOffset > i ? st.badOffset : i + 1;
    for (; i < bad; ++i)
      *dst++ = replace(static_cast<unsigned char>(s[i]));
    return i;
  });
  out.resize(base + static_cast<std::size_t>(end - start));
}

} // namespace Kiln::detail
