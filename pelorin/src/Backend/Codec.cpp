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

} // namespace

TextEncoding iconvEncoding(const Kiln::TextEncoding &enc) {
  const std::string charset = enc.charset();
  const std::string name = enc.name();
  // Fail now, not at the first use, for a character set iconv does not know.
  ::iconv_close(openIconv(unitCharset, charset));
  return TextEncoding{
      name,
      [charset, name] {
        auto d = std::make_unique<IconvCodec<std::uint8_t, char32_t>>(unitCharset, charset);
        d->recover = [name](ByteBuffer &in, CharBuffer &) {
          throw Kiln::DecodeError(name, in.readPos, "invalid byte sequence");
        };
        return std::unique_ptr<TextDecoder>(std::move(d));
      },
      [charset, name] {
        auto e = std::make_unique<IconvCodec<char32_t, std::uint8_t>>(charset, unitCharset);
        e->recover = [name](CharBuffer &in, ByteBuffer &) {
          throw Kiln::EncodeError(name, in.readPos, in.data[in.readPos]);
        };
        return std::unique_ptr<TextEncoder>(std::move(e));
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
