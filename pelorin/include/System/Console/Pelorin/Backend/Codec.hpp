// Text codecs of pelorin's character handles.
//
// A TextEncoding is a name and two factories: one for decoders (bytes to
// characters) and one for encoders (characters to bytes). A codec converts
// from an input buffer to an output buffer in steps:
//
//   convert(in, out)   converts as much as it can and says why it stopped:
//                      InputUnderflow (the input is used up, or ends inside a
//                      sequence that needs more input), OutputUnderflow (the
//                      output is full) or InvalidSequence (the input at the
//                      read position cannot be converted)
//   recover(in, out)   called at an InvalidSequence, only when the output
//                      has room for one more element; it advances the
//                      buffers past the failure (or rewrites the input) so
//                      that conversion can go on, or throws. A codec's own
//                      recovery throws DecodeError or EncodeError; it is a
//                      member that another encoding may replace
//                      (System.Console.Pelorin.Recover does).
//   close()            releases what the codec holds
//
// runCodec drives a codec over a whole input; decodeWith and encodeWith
// convert a whole string with a fresh codec (at the end of the input,
// bytes that end inside a sequence count as invalid).
//
// iconvEncoding gives the codecs of a character set that the system's iconv
// knows (the locale's encoding, UTF-8, ASCII, ...), named as the kiln
// encoding is. Those of UTF-8 (utf8CodecEncoding) convert directly, with
// the results and stops of iconv's conversion: a typed key is one character
// decoded and one encoded, and iconv's two steps through UTF-32 cost more
// than the conversion.
#pragma once

#include "pelorin_export.h"

#include <Kiln/Encoding.hpp>
#include <Kiln/Text.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace System::Console::Pelorin::Backend::Codec {

// A region of storage with a read position (the first element not yet
// consumed) and a write position (the first free element).
template <class T> struct Buffer {
  T *data = nullptr;
  std::size_t size = 0;
  std::size_t readPos = 0;
  std::size_t writePos = 0;

  std::size_t available() const noexcept { return writePos - readPos; }
  std::size_t room() const noexcept { return size - writePos; }
};

using ByteBuffer = Buffer<std::uint8_t>;
using CharBuffer = Buffer<char32_t>;

enum class CodingProgress { InputUnderflow, OutputUnderflow, InvalidSequence };

template <class From, class To> class Codec {
public:
  using Recovery = std::function<void(Buffer<From> &, Buffer<To> &)>;

  virtual ~Codec() = default;
  virtual CodingProgress convert(Buffer<From> &in, Buffer<To> &out) = 0;
  virtual void close() {}

  Recovery recover;
};

using TextDecoder = Codec<std::uint8_t, char32_t>;
using TextEncoder = Codec<char32_t, std::uint8_t>;

struct TextEncoding {
  std::string textEncodingName;
  std::function<std::unique_ptr<TextDecoder>()> mkTextDecoder;
  std::function<std::unique_ptr<TextEncoder>()> mkTextEncoder;
};

// The strict codecs of a character set known to iconv.
PELORIN_EXPORT TextEncoding iconvEncoding(const Kiln::TextEncoding &enc);

// The strict codecs of UTF-8, converting directly, named as enc is.
PELORIN_EXPORT TextEncoding utf8CodecEncoding(const Kiln::TextEncoding &enc);

// Converts until the input is used up, the output is full, or (when
// atEnd is false) the input ends inside a sequence. With atEnd, input that
// ends inside a sequence goes to the recovery step like an invalid one.
// Gives why it stopped: InputUnderflow or OutputUnderflow.
template <class From, class To>
CodingProgress runCodec(Codec<From, To> &codec, Buffer<From> &in, Buffer<To> &out, bool atEnd) {
  for (;;) {
    CodingProgress p = codec.convert(in, out);
    if (p == CodingProgress::InputUnderflow && atEnd && in.available() > 0)
      p = CodingProgress::InvalidSequence;
    if (p != CodingProgress::InvalidSequence)
      return p;
    if (out.room() == 0)
      return CodingProgress::OutputUnderflow;
    codec.recover(in, out);
  }
}

PELORIN_EXPORT Kiln::Text decodeWith(const TextEncoding &enc, std::string_view bytes);
PELORIN_EXPORT std::string encodeWith(const TextEncoding &enc, Kiln::TextView text);

} // namespace System::Console::Pelorin::Backend::Codec
