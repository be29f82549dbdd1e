#include <System/Console/Pelorin/Backend/Codec.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/Utf8.hpp>

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace System::Console::Pelorin::Backend::Codec {

namespace {

// Characters cross iconv as UTF-32 in the machine's byte order.
constexpr const char *unitCharset = "UTF-32LE";

iconv_t openIconv(const std::string &to, const std::string &from) {
  const iconv_t cd = ::iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1))
    Kiln::throwErrno("mkTextEncoding", from == unitCharset ? to : from);
  return cd;
}

// One iconv conversion descriptor, converting from buffer to buffer.
template <class From, class To> class IconvCodec final : public Codec<From, To> {
public:
  IconvCodec(const std::string &to, const std::string &from) : cd_(openIconv(to, from)) {}
  ~IconvCodec() override { close(); }

  CodingProgress convert(Buffer<From> &in, Buffer<To> &out) override {
    char *inPtr = reinterpret_cast<char *>(in.data + in.readPos);
    std::size_t inLeft = in.available() * sizeof(From);
    char *outPtr = reinterpret_cast<char *>(out.data + out.writePos);
    std::size_t outLeft = out.room() * sizeof(To);
    const std::size_t r = ::iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
    const int err = errno;
    in.readPos = in.writePos - inLeft / sizeof(From);
    out.writePos = out.size - outLeft / sizeof(To);
    if (r != static_cast<std::size_t>(-1))
      return CodingProgress::InputUnderflow;
    switch (err) {
    case E2BIG:
      return CodingProgress::OutputUnderflow;
    case EINVAL: // the input ends inside a sequence
      return CodingProgress::InputUnderflow;
    default: // EILSEQ
      return CodingProgress::InvalidSequence;
    }
  }

  void close() override {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) {
      ::iconv_close(cd_);
      cd_ = reinterpret_cast<iconv_t>(-1);
    }
  }

private:
  iconv_t cd_;
};

// UTF-8 bytes to characters, directly. Stops where iconv's conversion of
// UTF-8 stops and for the same reason: a sequence is rejected at its first
// byte (a byte that starts none, a missing continuation byte, an over-long
// form, a surrogate, a value above U+10FFFF); input that ends inside a
// sequence whose bytes so far are right waits for more, as it does for the
// five- and six-byte forms of old, which are then rejected whole.
class Utf8Decoder final : public TextDecoder {
public:
  CodingProgress convert(ByteBuffer &in, CharBuffer &out) override {
    while (in.readPos < in.writePos) {
      if (out.writePos == out.size)
        return CodingProgress::OutputUnderflow;
      const std::uint8_t *p = in.data + in.readPos;
      const std::size_t left = in.writePos - in.readPos;
      const std::uint8_t lead = p[0];
      if (lead < 0x80) {
        out.data[out.writePos++] = lead;
        ++in.readPos;
        continue;
      }
      std::size_t length;
      char32_t c;
      char32_t least;
      if (lead >= 0xC2 && lead < 0xE0) {
        length = 2, c = lead & 0x1Fu, least = 0x80;
      } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0Fu, least = 0x800;
      } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07u, least = 0x10000;
      } else if ((lead & 0xFC) == 0xF8) {    // the old five- and six-byte forms:
        length = 5, c = 0, least = 0x110000; // never valid, but whole only
      } else if ((lead & 0xFE) == 0xFC) {    // when their bytes are all there
        length = 6, c = 0, least = 0x110000;
      } else {
        return CodingProgress::InvalidSequence;
      }
      std::size_t i = 1;
      for (; i < length && i < left; ++i) {
        if ((p[i] & 0xC0) != 0x80)
          return CodingProgress::InvalidSequence;
        c = (c << 6) | (p[i] & 0x3Fu);
      }
      if (i < length)
        return CodingProgress::InputUnderflow;
      if (c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
        return CodingProgress::InvalidSequence;
      out.data[out.writePos++] = c;
      in.readPos += length;
    }
    return CodingProgress::InputUnderflow;
  }
};

// Characters to UTF-8 bytes, directly; a surrogate or a value above
// U+10FFFF is invalid, and a character whose bytes do not all fit waits.
class Utf8Encoder final : public TextEncoder {
public:
  CodingProgress convert(CharBuffer &in, ByteBuffer &out) override {
    for (; in.readPos < in.writePos; ++in.readPos) {
      const char32_t c = in.data[in.readPos];
      if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
        return CodingProgress::InvalidSequence;
      const std::size_t length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
      if (out.room() < length)
        return CodingProgress::OutputUnderflow;
      std::uint8_t *p = out.data + out.writePos;
      if (length == 1) {
        p[0] = static_cast<std::uint8_t>(c);
      } else {
        static constexpr std::uint8_t leads[] = {0, 0, 0xC0, 0xE0, 0xF0};
        for (std::size_t i = length - 1; i > 0; --i)
          p[i] = static_cast<std::uint8_t>(0x80 | ((c >> (6 * (length - 1 - i))) & 0x3F));
        p[0] = static_cast<std::uint8_t>(leads[length] | (c >> (6 * (length - 1))));
      }
      out.writePos += length;
    }
    return CodingProgress::InputUnderflow;
  }
};

// The strict recovery steps: the error names the encoding and the position.
template <class Decoder>
std::unique_ptr<TextDecoder> strictDecoder(std::unique_ptr<Decoder> d, const std::string &name) {
  d->recover = [name](ByteBuffer &in, CharBuffer &) {
    throw Kiln::DecodeError(name, in.readPos, "invalid byte sequence");
  };
  return d;
}

template <class Encoder>
std::unique_ptr<TextEncoder> strictEncoder(std::unique_ptr<Encoder> e, const std::string &name) {
  e->recover = [name](CharBuffer &in, ByteBuffer &) {
    throw Kiln::EncodeError(name, in.readPos, in.data[in.readPos]);
  };
  return e;
}

} // namespace

TextEncoding utf8CodecEncoding(const Kiln::TextEncoding &enc) {
  const std::string name = enc.name();
  return TextEncoding{name, [name] { return strictDecoder(std::make_unique<Utf8Decoder>(), name); },
                      [name] { return strictEncoder(std::make_unique<Utf8Encoder>(), name); }};
}

TextEncoding iconvEncoding(const Kiln::TextEncoding &enc) {
  if (enc.kind() == Kiln::TextEncoding::Kind::Utf8)
    return utf8CodecEncoding(enc);
  const std::string charset = enc.charset();
  const std::string name = enc.name();
  // Fail now, not at the first use, for a character set iconv does not know.
  ::iconv_close(openIconv(unitCharset, charset));
  return TextEncoding{
      name,
      [charset, name] {
        return strictDecoder(
            std::make_unique<IconvCodec<std::uint8_t, char32_t>>(unitCharset, charset), name);
      },
      [charset, name] {
        return strictEncoder(
            std::make_unique<IconvCodec<char32_t, std::uint8_t>>(charset, unitCharset), name);
      }};
}

Kiln::Text decodeWith(const TextEncoding &enc, std::string_view bytes) {
  const std::unique_ptr<TextDecoder> dec = enc.mkTextDecoder();
  std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
  ByteBuffer in{input.data(), input.size(), 0, input.size()};
  Kiln::Text result;
  char32_t chunk[1024];
  for (;;) {
    CharBuffer out{chunk, std::size(chunk), 0, 0};
    const CodingProgress p = runCodec(*dec, in, out, true);
    result.append(chunk, out.writePos);
    if (p == CodingProgress::InputUnderflow)
      break;
  }
  dec->close();
  return result;
}

std::string encodeWith(const TextEncoding &enc, Kiln::TextView text) {
  const std::unique_ptr<TextEncoder> encoder = enc.mkTextEncoder();
  Kiln::Text input(text);
  CharBuffer in{input.data(), input.size(), 0, input.size()};
  std::string result;
  std::uint8_t chunk[4096];
  for (;;) {
    ByteBuffer out{chunk, std::size(chunk), 0, 0};
    const CodingProgress p = runCodec(*encoder, in, out, true);
    result.append(reinterpret_cast<const char *>(chunk), out.writePos);
    if (p == CodingProgress::InputUnderflow)
      break;
  }
  encoder->close();
  return result;
}

} // namespace System::Console::Pelorin::Backend::Codec
