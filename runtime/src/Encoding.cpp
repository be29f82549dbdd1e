#include <Kiln/Encoding.hpp>

#include "Utf8Decode.hpp"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <optional>
#include <vector>

namespace Kiln {
namespace {

using detail::hexByte;
using detail::isScalar;

constexpr const char *roundTripSuffix = "//ROUNDTRIP";
constexpr const char *asciiName = "ANSI_X3.4-1968";

// The character an undecodable byte stands for under the round-trip rule.
char32_t escapeByte(unsigned char b) {
  return b < 0x80 ? char32_t(b) : char32_t(0xDC00 + b);
}
// The byte a character stands for under the round-trip rule, or -1.
int unescapeChar(char32_t c) {
  return c >= 0xDC80 && c <= 0xDCFF ? int(c - 0xDC00) : -1;
}

// Upper case without '-' and '_', for recognising the built-in names.
std::string normalisedName(std::string_view name) {
  std::string s;
  for (const char ch : name) {
    if (ch == '-' || ch == '_')
      continue;
    s += (ch >= 'a' && ch <= 'z') ? char(ch - 'a' + 'A') : ch;
  }
  return s;
}

// Conversion descriptors of this thread, kept for reuse: opening one costs
// far more than a short conversion. Each is reset before it is handed out.
class IconvCache {
public:
  IconvCache() = default;
  IconvCache(const IconvCache &) = delete;
  IconvCache &operator=(const IconvCache &) = delete;
  ~IconvCache() {
    for (const Entry &e : entries_)
      iconv_close(e.cd);
  }
  // A descriptor from `from` to `to`, or nullopt when iconv does not know one.
  std::optional<iconv_t> get(const std::string &to, const std::string &from) {
    for (const Entry &e : entries_) {
      if (e.to == to && e.from == from) {
        iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
        return e.cd;
      }
    }
    const iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
      return std::nullopt;
    if (entries_.size() >= maxEntries) {
      iconv_close(entries_.front().cd);
      entries_.erase(entries_.begin());
    }
    entries_.push_back({to, from, cd, std::nullopt});
    return cd;
  }

  // Whether the decoder cd (handed out by get) may keep a decoded character
  // back to see whether the next one combines with it, giving it out only
  // with the next character or when flushed. Tested once per descriptor;
  // the test resets cd.
  bool holdsCharacters(iconv_t cd) {
    for (Entry &e : entries_) {
      if (e.cd == cd) {
        if (!e.holds)
          e.holds = probeHolds(cd);
        return *e.holds;
      }
    }
    return probeHolds(cd);
  }

private:
  // A decoder holds characters when some single byte is consumed without
  // output and flushing then gives a character.
  static bool probeHolds(iconv_t cd) {
    bool holds = false;
    for (int b = 0; b < 256 && !holds; ++b) {
      char in[1] = {static_cast<char>(b)};
      char *ip = in;
      std::size_t inLeft = 1;
      char buf[64];
      char *o = buf;
      std::size_t oLeft = sizeof buf;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &ip, &inLeft, &o, &oLeft) != static_cast<std::size_t>(-1) && inLeft == 0 &&
          o == buf) {
        iconv(cd, nullptr, nullptr, &o, &oLeft);
        holds = o != buf;
      }
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return holds;
  }

  static constexpr std::size_t maxEntries = 8;
  struct Entry {
    std::string to, from;
    iconv_t cd;
    std::optional<bool> holds;
  };
  std::vector<Entry> entries_;
};

// An iconv descriptor of one's own, closed on destruction.
class OwnIconv {
public:
  OwnIconv(const std::string &to, const std::string &from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw IOError(IOErrorType::NoSuchThing, "iconv", "unknown encoding", std::nullopt, from);
  }
  OwnIconv(const OwnIconv &) = delete;
  OwnIconv &operator=(const OwnIconv &) = delete;
  ~OwnIconv() { iconv_close(cd_); }
  iconv_t get() const { return cd_; }

private:
  iconv_t cd_;
};

IconvCache &iconvCache() {
  thread_local IconvCache cache;
  return cache;
}

// The wide form iconv converts from and to: UTF-32 little-endian, no BOM.
constexpr const char *wideName = "UTF-32LE";

iconv_t iconvFor(const std::string &to, const std::string &from) {
  const auto cd = iconvCache().get(to, from);
  if (!cd)
    throw IOError(IOErrorType::NoSuchThing, "iconv", "unknown encoding", std::nullopt,
                  to == wideName ? from : to);
  return *cd;
}

void appendWide(Text &out, const char *p, std::size_t n) {
  for (std::size_t i = 0; i + 3 < n; i += 4) {
    const auto b = [&](std::size_t k) { return char32_t(static_cast<unsigned char>(p[i + k])); };
    out += b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
  }
}

void putWide(char *p, char32_t c) {
  p[0] = static_cast<char>(c & 0xFF);
  p[1] = static_cast<char>((c >> 8) & 0xFF);
  p[2] = static_cast<char>((c >> 16) & 0xFF);
  p[3] = static_cast<char>((c >> 24) & 0xFF);
}

// What to do with an undecodable byte: append a character for it or throw.
struct BadByte {
  enum class Mode { Strict, Replace, Escape } mode;
  const TextEncoding &enc;
  char32_t operator()(std::string_view bytes, std::size_t offset, const char *reason) const {
    const auto b = static_cast<unsigned char>(bytes[offset]);
    switch (mode) {
    case Mode::Strict:
      throw DecodeError(enc.name(), offset, std::string(reason) + " " + hexByte(b));
    case Mode::Replace:
      return replacementChar;
    case Mode::Escape:
      break;
    }
    return escapeByte(b);
  }
};

// Appends what the decoder cd still holds and returns it to its initial
// state.
void flushDecoder(iconv_t cd, Text &out) {
  char buf[256];
  char *o = buf;
  std::size_t oLeft = sizeof buf;
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  appendWide(out, buf, static_cast<std::size_t>(o - buf));
}

Text decodeIconv(const TextEncoding &enc, std::string_view bytes, const BadByte &bad) {
  const iconv_t cd = iconvFor(wideName, enc.charset());
  // Asked before converting: the test resets the decoder.
  const bool holds = iconvCache().holdsCharacters(cd);
  Text out;
  out.reserve(bytes.size());
  char *in = const_cast<char *>(bytes.data());
  std::size_t inLeft = bytes.size();
  char buf[4096];
  while (inLeft > 0) {
    char *o = buf;
    std::size_t oLeft = sizeof buf;
    const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    const int e = errno;
    appendWide(out, buf, static_cast<std::size_t>(o - buf));
    if (r != static_cast<std::size_t>(-1) || e == E2BIG)
      continue;
    if (e != EILSEQ && e != EINVAL)
      throw ioErrorFromErrno("iconv", e);
    // A character the decoder still holds came before the bad byte. (Only
    // a decoder that holds characters is flushed: flushing also ends a
    // shift state, which the bytes after the bad one may still be in.)
    if (holds)
      flushDecoder(cd, out);
    const char *reason = e == EILSEQ ? "invalid byte sequence" : "truncated sequence";
    if (inLeft == 0) {
      // The decoder consumed the bad sequence itself; its last byte stands
      // for it.
      out += bad(bytes, bytes.size() - 1, reason);
      break;
    }
    out += bad(bytes, static_cast<std::size_t>(in - bytes.data()), reason);
    ++in;
    --inLeft;
  }
  // The end of the input: what the decoder held comes out.
  flushDecoder(cd, out);
  return out;
}

// The bytes of text (scalar values) in a charset, converted from the initial
// state and flushed, or nullopt when some character has no bytes there.
std::optional<std::string> encodeAlone(iconv_t cd, TextView text) {
  std::string wide(text.size() * 4, '\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    putWide(&wide[i * 4], text[i]);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char *in = wide.data();
  std::size_t inLeft = wide.size();
  char buf[256];
  char *o = buf;
  std::size_t oLeft = sizeof buf;
  if (iconv(cd, &in, &inLeft, &o, &oLeft) == static_cast<std::size_t>(-1) ||
      iconv(cd, nullptr, nullptr, &o, &oLeft) == static_cast<std::size_t>(-1))
    return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(o - buf));
}

// The characters of one byte sequence, decoded from the initial state and
// flushed, or nullopt when the bytes are not (exactly) whole sequences.
std::optional<Text> decodeAlone(iconv_t cd, std::string_view bytes) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char *in = const_cast<char *>(bytes.data());
  std::size_t inLeft = bytes.size();
  char buf[256];
  char *o = buf;
  std::size_t oLeft = sizeof buf;
  if (iconv(cd, &in, &inLeft, &o, &oLeft) == static_cast<std::size_t>(-1) || inLeft != 0 ||
      iconv(cd, nullptr, nullptr, &o, &oLeft) == static_cast<std::size_t>(-1))
    return std::nullopt;
  Text t;
  appendWide(t, buf, static_cast<std::size_t>(o - buf));
  return t;
}

// Round-trip decoding for a charset where some byte sequences do not come
// back when their characters are encoded (several sequences for one
// character, or a sequence for several): each sequence is decoded alone and
// kept only when its characters encode to the same bytes; the first byte of
// any other is escaped, and decoding goes on after it.
Text decodeIconvBySequence(const TextEncoding &enc, std::string_view bytes) {
  constexpr std::size_t longestSequence = 8;
  const OwnIconv decoder(wideName, enc.charset());
  const OwnIconv encoder(enc.charset(), wideName);
  Text out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t length = 0;
    std::optional<Text> chars;
    for (std::size_t n = 1; n <= longestSequence && i + n <= bytes.size(); ++n) {
      chars = decodeAlone(decoder.get(), bytes.substr(i, n));
      if (chars) {
        length = n;
        break;
      }
    }
    if (chars && !chars->empty() && encodeAlone(encoder.get(), *chars) == bytes.substr(i, length)) {
      out += *chars;
      i += length;
    } else {
      out += escapeByte(static_cast<unsigned char>(bytes[i]));
      ++i;
    }
  }
  return out;
}

// What to do with an unencodable character: append bytes for it or throw.
struct BadChar {
  bool strict;
  const TextEncoding &enc;
  const std::string &question; // "?" in the encoding, empty when it has none
  void operator()(std::string &out, TextView text, std::size_t index) const {
    if (strict)
      throw EncodeError(enc.name(), index, text[index]);
    out += question;
  }
};

// Appends what the encoder cd still holds (a character kept back to see
// whether the next one combines with it) and the bytes that return it to its
// initial state. Bytes written past the encoder, escaped bytes and "?" for a
// bad character, must come after this, in the initial state.
void flushIconv(iconv_t cd, std::string &out) {
  char buf[64];
  char *o = buf;
  std::size_t oLeft = sizeof buf;
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  out.append(buf, static_cast<std::size_t>(o - buf));
}

// Encodes text[from, to) (scalar values only) with iconv; hands each
// character iconv cannot encode to bad.
void encodeIconvRun(iconv_t cd, std::string &out, TextView text, std::size_t from, std::size_t to,
                    const BadChar &bad) {
  std::string wide((to - from) * 4, '\0');
  for (std::size_t i = from; i < to; ++i)
    putWide(&wide[(i - from) * 4], text[i]);
  char *in = wide.data();
  std::size_t inLeft = wide.size();
  char buf[4096];
  while (inLeft > 0) {
    char *o = buf;
    std::size_t oLeft = sizeof buf;
    const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    const int e = errno;
    out.append(buf, static_cast<std::size_t>(o - buf));
    if (r != static_cast<std::size_t>(-1) || e == E2BIG)
      continue;
    if (e == EILSEQ || e == EINVAL) {
      flushIconv(cd, out);
      bad(out, text, from + static_cast<std::size_t>(in - wide.data()) / 4);
      in += 4;
      inLeft -= 4;
      continue;
    }
    throw ioErrorFromErrno("iconv", e);
  }
}

// "?" in an iconv encoding, or empty when it cannot be encoded.
std::string questionMark(const TextEncoding &enc) {
  if (enc.kind() != TextEncoding::Kind::Iconv)
    return enc.kind() == TextEncoding::Kind::Utf16LE ? std::string("?\0", 2) : std::string("?");
  const iconv_t cd = iconvFor(enc.charset(), wideName);
  char wide[4];
  putWide(wide, U'?');
  char *in = wide;
  std::size_t inLeft = 4;
  char buf[64];
  char *o = buf;
  std::size_t oLeft = sizeof buf;
  if (iconv(cd, &in, &inLeft, &o, &oLeft) == static_cast<std::size_t>(-1))
    return {};
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  return std::string(buf, static_cast<std::size_t>(o - buf));
}

std::string encodeWith(const TextEncoding &enc, TextView text, bool strict);

// Whether text encodes to exactly these bytes.
bool encodesBackTo(const TextEncoding &enc, TextView text, std::string_view bytes) {
  try {
    return encodeWith(enc, text, true) == bytes;
  } catch (const EncodeError &) {
    return false;
  }
}

Text decodeWith(const TextEncoding &enc, std::string_view bytes, BadByte::Mode requested) {
  const BadByte::Mode mode = enc.roundTrip() ? BadByte::Mode::Escape : requested;
  const BadByte bad{mode, enc};
  switch (enc.kind()) {
  case TextEncoding::Kind::Utf8: {
    if (mode == BadByte::Mode::Strict)
      return decodeUtf8(bytes);
    Text out;
    if (mode == BadByte::Mode::Replace)
      detail::decodeUtf8Replacing(bytes, out, [](unsigned char) { return replacementChar; });
    else
      detail::decodeUtf8Replacing(bytes, out, escapeByte);
    return out;
  }
  case TextEncoding::Kind::Utf16LE: {
    Text out;
    out.reserve(bytes.size() / 2);
    const auto unit = [&](std::size_t i) {
      return char32_t(static_cast<unsigned char>(bytes[i])) |
             char32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
      const char32_t u = unit(i);
      if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
          unit(i + 2) <= 0xDFFF) {
        out += 0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
        i += 2;
      } else if (u >= 0xD800 && u <= 0xDFFF) {
        // An unpaired surrogate unit: round-trip keeps it as the lone
        // surrogate it is, which encodes back to the same unit.
        if (mode == BadByte::Mode::Strict)
          throw DecodeError(enc.name(), i,
                            u <= 0xDBFF ? "unpaired high surrogate" : "unpaired low surrogate");
        out += mode == BadByte::Mode::Replace ? replacementChar : u;
      } else {
        out += u;
      }
    }
    if (i < bytes.size()) {
      // A lone byte is no unit at all, so even round-trip cannot keep it.
      if (requested == BadByte::Mode::Strict)
        throw DecodeError(enc.name(), i, "odd number of bytes");
      out += replacementChar;
    }
    return out;
  }
  case TextEncoding::Kind::Ascii: {
    Text out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      out += b < 0x80 ? char32_t(b) : bad(bytes, i, "byte outside ASCII");
    }
    return out;
  }
  case TextEncoding::Kind::Iconv: {
    Text out = decodeIconv(enc, bytes, bad);
    if (mode != BadByte::Mode::Escape || encodesBackTo(enc, out, bytes))
      return out;
    out = decodeIconvBySequence(enc, bytes);
    if (encodesBackTo(enc, out, bytes))
      return out;
    // Sequences that come back alone but not side by side (an encoder
    // that combines them): every byte escaped, which comes back wherever
    // ASCII bytes stand for themselves.
    out.clear();
    for (const char b : bytes)
      out += escapeByte(static_cast<unsigned char>(b));
    return out;
  }
  }
  return {};
}

std::string encodeWith(const TextEncoding &enc, TextView text, bool strict) {
  std::string out;
  out.reserve(text.size());
  if (enc.kind() == TextEncoding::Kind::Utf8 && strict && !enc.roundTrip())
    return encodeUtf8(text);
  const std::string question = strict ? std::string() : questionMark(enc);
  const BadChar bad{strict, enc, question};
  const bool roundTrip = enc.roundTrip();
  switch (enc.kind()) {
  case TextEncoding::Kind::Utf8:
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char32_t c = text[i];
      if (isScalar(c))
        appendUtf8(out, c);
      else if (const int b = unescapeChar(c); roundTrip && b >= 0)
        out += static_cast<char>(b);
      else
        bad(out, text, i);
    }
    return out;
  case TextEncoding::Kind::Utf16LE:
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char32_t c = text[i];
      const auto put = [&](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
      };
      if (c < 0x10000 && (isScalar(c) || roundTrip)) {
        put(c);
      } else if (isScalar(c)) {
        put(0xD800 + ((c - 0x10000) >> 10));
        put(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        bad(out, text, i);
      }
    }
    return out;
  case TextEncoding::Kind::Ascii:
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char32_t c = text[i];
      if (c < 0x80)
        out += static_cast<char>(c);
      else if (const int b = unescapeChar(c); roundTrip && b >= 0)
        out += static_cast<char>(b);
      else
        bad(out, text, i);
    }
    return out;
  case TextEncoding::Kind::Iconv: {
    const iconv_t cd = iconvFor(enc.charset(), wideName);
    // Runs of scalar values go through iconv; escaped bytes and characters
    // that no encoding has are handled between the runs.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && isScalar(text[i]))
        continue;
      if (start < i) {
        encodeIconvRun(cd, out, text, start, i, bad);
        flushIconv(cd, out);
      }
      if (i < text.size()) {
        if (const int b = unescapeChar(text[i]); roundTrip && b >= 0)
          out += static_cast<char>(b);
        else
          bad(out, text, i);
      }
      start = i + 1;
    }
    return out;
  }
  }
  return out;
}

struct Defaults {
  std::mutex m;
  std::optional<TextEncoding> locale;
  std::optional<TextEncoding> fileSystem;
};

// Never destroyed, like every runtime object that detached threads may use
// while the process exits.
Defaults &defaults() {
  static Defaults *const d = new Defaults;
  return *d;
}

} // namespace

std::string TextEncoding::name() const {
  return roundTrip_ ? charset_ + roundTripSuffix : charset_;
}

TextEncoding TextEncoding::withRoundTrip() const {
  return TextEncoding(charset_, kind_, true);
}

TextEncoding mkTextEncoding(std::string_view name) {
  bool roundTrip = false;
  if (const auto pos = name.find("//"); pos != std::string_view::npos) {
    if (name.substr(pos) != roundTripSuffix)
      throw IOError(IOErrorType::NoSuchThing, "mkTextEncoding", "unknown encoding suffix",
                    std::nullopt, std::string(name));
    roundTrip = true;
    name = name.substr(0, pos);
  }
  const std::string norm = normalisedName(name);
  if (norm == "UTF8")
    return TextEncoding("UTF-8", TextEncoding::Kind::Utf8, roundTrip);
  if (norm == "UTF16LE")
    return TextEncoding("UTF-16LE", TextEncoding::Kind::Utf16LE, roundTrip);
  if (norm == "ASCII" || norm == "USASCII" || norm == "ANSIX3.41968" || norm == "646")
    return TextEncoding(std::string(name), TextEncoding::Kind::Ascii, roundTrip);
  const std::string charset(name);
  if (charset.empty() || !iconvCache().get(wideName, charset) ||
      !iconvCache().get(charset, wideName))
    throw IOError(IOErrorType::NoSuchThing, "mkTextEncoding", "unknown encoding", std::nullopt,
                  charset);
  return TextEncoding(charset, TextEncoding::Kind::Iconv, roundTrip);
}

// Never destroyed (see defaults()).
const TextEncoding &utf8Encoding = *new TextEncoding(mkTextEncoding("UTF-8"));
const TextEncoding &utf16leEncoding = *new TextEncoding(mkTextEncoding("UTF-16LE"));
const TextEncoding &asciiEncoding = *new TextEncoding(mkTextEncoding(asciiName));

Text decode(const TextEncoding &enc, std::string_view bytes) {
  return decodeWith(enc, bytes, BadByte::Mode::Strict);
}
Text decodeLossy(const TextEncoding &enc, std::string_view bytes) {
  return decodeWith(enc, bytes, BadByte::Mode::Replace);
}
std::string encode(const TextEncoding &enc, TextView text) {
  return encodeWith(enc, text, true);
}
std::string encodeLossy(const TextEncoding &enc, TextView text) {
  return encodeWith(enc, text, false);
}

Text decodeUtf16le(std::string_view bytes) {
  return decode(utf16leEncoding, bytes);
}
Text decodeUtf16leLossy(std::string_view bytes) {
  return decodeLossy(utf16leEncoding, bytes);
}
std::string encodeUtf16le(TextView text) {
  return encode(utf16leEncoding, text);
}
std::string encodeUtf16leLossy(TextView text) {
  return encodeLossy(utf16leEncoding, text);
}

TextEncoding environmentLocaleEncoding() {
  // A locale object of its own: the program's locale stays as it is.
  const locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr))
    return mkTextEncoding(asciiName);
  const char *codeset = nl_langinfo_l(CODESET, loc);
  const std::string name = codeset ? codeset : "";
  freelocale(loc);
  if (name.empty())
    return mkTextEncoding(asciiName);
  try {
    return mkTextEncoding(name);
  } catch (const IOError &) {
    return mkTextEncoding(asciiName);
  }
}

const TextEncoding &initialLocaleEncoding() {
  static const TextEncoding *const enc = new TextEncoding(environmentLocaleEncoding());
  return *enc;
}

TextEncoding localeEncoding() {
  Defaults &d = defaults();
  const std::lock_guard lock(d.m);
  if (!d.locale)
    d.locale = initialLocaleEncoding();
  return *d.locale;
}

void setLocaleEncoding(const TextEncoding &enc) {
  Defaults &d = defaults();
  const std::lock_guard lock(d.m);
  d.locale = enc;
}

TextEncoding fileSystemEncoding() {
  Defaults &d = defaults();
  const std::lock_guard lock(d.m);
  if (!d.fileSystem)
    d.fileSystem = initialLocaleEncoding().withRoundTrip();
  return *d.fileSystem;
}

void setFileSystemEncoding(const TextEncoding &enc) {
  Defaults &d = defaults();
  const std::lock_guard lock(d.m);
  d.fileSystem = enc;
}

} // namespace Kiln
