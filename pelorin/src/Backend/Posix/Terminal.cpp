// Opening the terminal handles.
#include <System/Console/Pelorin/Backend/Posix.hpp>

#include <Control/Monad/Catch.hpp>

namespace System::Console::Pelorin::Backend::Posix {

namespace {

namespace C = Control::Monad::Catch;
namespace H = Backend::Handle;

constexpr const char *ttyPath = "/dev/tty";

// The terminal device opened in the mode, or none on an input/output error.
std::optional<ExternalHandle> openTTY(H::IOMode mode) {
  // Only IOError becomes an empty result; any other exception passes through, which is why
  // ttyHandles also needs a catch of its own.
  return C::IO::catch_<Kiln::IOError>(
      [&]() -> std::optional<ExternalHandle> { return Encoder::openInCodingMode(ttyPath, mode); },
      [](const Kiln::IOError &) -> std::optional<ExternalHandle> { return std::nullopt; });
}

} // namespace

std::optional<Handles> stdinTTYHandles() {
  const H::Handle in = H::stdinHandle();
  if (!H::hIsTerminalDevice(in))
    return std::nullopt;
  std::optional<ExternalHandle> out = openTTY(H::IOMode::WriteMode);
  if (!out)
    return std::nullopt;
  // Copied before out is moved from. The close action covers this handle alone: standard input was
  // not opened here and stays open.
  const H::Handle outHandle = out->eH;
  return Handles{Encoder::externalHandle(in), std::move(*out),
                 [outHandle] { H::hClose(outHandle); }};
}

// Gives both handles or neither: once the input is open, each failure to open the output, by
// exception or by empty result, closes it before leaving.
std::optional<Handles> ttyHandles() {
  std::optional<ExternalHandle> in = openTTY(H::IOMode::ReadMode);
  if (!in)
    return std::nullopt;
  std::optional<ExternalHandle> out;
  try {
    out = openTTY(H::IOMode::WriteMode);
  } catch (...) {
    H::hClose(in->eH);
    throw;
  }
  if (!out) {
    H::hClose(in->eH);
    return std::nullopt;
  }
  const H::Handle inHandle = in->eH, outHandle = out->eH;
  return Handles{std::move(*in), std::move(*out), [inHandle, outHandle] {
                   // The output handle is closed even when closing the input throws.
                   C::IO::finally([&] { H::hClose(inHandle); }, [&] { H::hClose(outHandle); });
                 }};
}

// For callers that cannot work without a descriptor: it throws where handleFd would give an empty
// result.
std::int32_t unsafeHandleToFD(const H::Handle &h) {
  if (const std::optional<int> fd = H::handleFd(h))
    return *fd;
  throw Kiln::IOError(Kiln::IOErrorType::IllegalOperation, "unsafeHandleToFd",
                      "handle is not a file descriptor");
}

} // namespace System::Console::Pelorin::Backend::Posix
