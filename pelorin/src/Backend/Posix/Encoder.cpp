/*
 * Opens files as coding-mode handles that share one encoding, built on first use from the initial
 * locale encoding with a transliterating fallback.
 */
#include <System/Console/Pelorin/Backend/Posix/Encoder.hpp>

#include <System/Console/Pelorin/Recover.hpp>

#include <Kiln/Encoding.hpp>

namespace System::Console::Pelorin::Backend::Posix::Encoder {

const TextEncoding &pelorinEncoding() {
  // Never destroyed: threads that outlive main may still write through it.
  static const TextEncoding *enc = new TextEncoding(
      Recover::transliterateFailure(Codec::iconvEncoding(Kiln::initialLocaleEncoding())));
  return *enc;
}

ExternalHandle openInCodingMode(std::string_view path, H::IOMode mode) {
  Handle h = H::openFile(path, mode);
  try {
    // Replaces the plain locale encoding that openFile set.
    H::hSetEncoding(h, pelorinEncoding());
  } catch (...) {
    // The file is already open, so it is closed before the error reaches the caller.
    H::hClose(h);
    throw;
  }
  return ExternalHandle{ExternalMode::CodingMode, std::move(h)};
}

} // namespace System::Console::Pelorin::Backend::Posix::Encoder
