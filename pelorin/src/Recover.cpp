/*
 * Wraps a text encoding so that its coders substitute characters they cannot convert.
 */
#include <System/Console/Pelorin/Recover.hpp>

#include <Kiln/Utf8.hpp>

namespace System::Console::Pelorin::Recover {

void recoverDecode(ByteBuffer &in, CharBuffer &out) {
  // One replacement character stands for one skipped byte, so decoding moves on.
  out.data[out.writePos++] = Kiln::replacementChar;
  ++in.readPos;
}

void recoverEncode(CharBuffer &in, ByteBuffer &) {
  // The first failure puts '?' in place for another attempt. If '?' fails too it is skipped, which
  // prevents an endless retry.
  if (in.data[in.readPos] == U'?')
    ++in.readPos;
  else
    in.data[in.readPos] = U'?';
}

TextEncoding transliterateFailure(const TextEncoding &enc) {
  return TextEncoding{enc.textEncodingName,
                      [make = enc.mkTextDecoder] {
                        auto d = make();
                        d->recover = recoverDecode;
                        return d;
                      },
                      [make = enc.mkTextEncoder] {
                        auto e = make();
                        e->recover = recoverEncode;
                        return e;
                      }};
}

} // namespace System::Console::Pelorin::Recover
