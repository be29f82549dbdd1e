// Character handles: pelorin's own layer over file descriptors and
// terminals.
//
// A Handle is a shared reference to an open device (copying it copies the
// reference; two copies are the same handle). Text crossing a handle goes
// through its TextEncoding (the locale's encoding when opened) or, in binary
// mode (no encoding), byte for byte: each byte read is the character of that
// code, each character written is its low 8 bits.
//
// Every wait goes through the runtime: reading waits for input with
// threadWaitRead and writing is an interruptible call, so a thread blocked on
// a handle (a terminal with no input, or one stopped with ctrl-S) receives
// throwTo and killThread. Reads and writes of one handle are each serialised;
// no lock is held while a thread waits.
//
//   hGetChar, hGetLine, hLookAhead     wait as long as needed; at the end of
//                                      input an IOError of kind EndOfFile
//                                      (hGetLine gives a last line without a
//                                      line feed whole)
//   hIsEOF                             waits until input or its end arrives
//   hReady                             the zero-wait readiness test: whether
//                                      a character can be read without
//                                      waiting; EndOfFile at the end of input
//   hGetCharBlock                      hGetChar, then every character more
//                                      that comes without waiting, in one
//                                      turn at the handle (a key or a paste
//                                      as one block)
//   hGetReadyChars                     every character that comes without
//                                      waiting; the end of input ends them
//   hPutStr, hPutChar                  through the encoding and the buffer
//   hPutBytes                          raw bytes, in order with the text
//   hFlush                             writes what is buffered
//   hSetBuffering                      NoBuffering writes at once; for a
//                                      terminal opened for reading it also
//                                      switches canonical (line-edited) input
//                                      off, delivering each character as it
//                                      is typed; another mode switches it on
//                                      again (with the terminal's previous
//                                      VMIN and VTIME)
//   hSetEcho, hGetEcho                 the terminal's echo flag; a handle that
//                                      is not a terminal reports echo off and
//                                      ignores changes
// Buffering and echo changes touch only the terminal's ICANON, VMIN, VTIME
// and ECHO settings: the signal keys stay active, so the interrupt key still
// arrives as a signal.
//
// Failures are Kiln::IOErrors naming the operation and the handle.
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/Backend/Codec.hpp>

#include <Kiln/Show.hpp>
#include <Kiln/Text.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace System::Console::Pelorin::Backend::Handle {

using Codec::TextEncoding;

enum class IOMode { ReadMode, WriteMode, AppendMode, ReadWriteMode };
enum class BufferMode { NoBuffering, LineBuffering, BlockBuffering };

// What a handle reads from and writes to. Reads and writes may wait; they
// must wait through the runtime so that asynchronous exceptions arrive.
class PELORIN_EXPORT Device {
public:
  virtual ~Device();
  // Waits until input or its end is there, then reads at most n bytes; 0 at
  // the end of input. `op` names the handle operation for errors.
  virtual std::size_t read(std::uint8_t *buf, std::size_t n, const char *op) = 0;
  // Whether read would not wait now.
  virtual bool ready(const char *op) = 0;
  // Writes some of the n bytes (at least one), waiting as needed.
  virtual std::size_t write(const std::uint8_t *buf, std::size_t n, const char *op) = 0;
  virtual void close() = 0;
  virtual std::optional<int> fd() const { return std::nullopt; }
  virtual bool isTerminal() const { return false; }
  // Terminal input modes; the defaults are those of a device that is not a
  // terminal.
  virtual bool getEcho() { return false; }
  virtual void setEcho(bool) {}
  virtual bool getCanonical() { return true; }
  virtual void setCanonical(bool) {}
};

namespace detail {
struct HandleState;
struct HandleAccess;
} // namespace detail

class PELORIN_EXPORT Handle {
public:
  // The name errors and the text form give: a path, "<stdin>", ...
  const std::string &name() const;
  friend bool operator==(const Handle &a, const Handle &b) noexcept { return a.s_ == b.s_; }

private:
  friend struct detail::HandleAccess;
  explicit Handle(std::shared_ptr<detail::HandleState> s) : s_(std::move(s)) {}
  std::shared_ptr<detail::HandleState> s_;
};

// The process's standard handles; closing them closes no descriptor.
PELORIN_EXPORT Handle stdinHandle();
PELORIN_EXPORT Handle stdoutHandle();
PELORIN_EXPORT Handle stderrHandle();

// Opens a file (WriteMode truncates, AppendMode appends; both create).
PELORIN_EXPORT Handle openFile(std::string_view path, IOMode mode);
// A handle on a descriptor the caller opened; hClose closes the descriptor
// only when ownsFd.
PELORIN_EXPORT Handle fdToHandle(int fd, IOMode mode, std::string name, bool ownsFd);
// A handle on any device.
PELORIN_EXPORT Handle mkHandle(std::shared_ptr<Device> device, IOMode mode, std::string name);

// Flushes and closes; closing a closed handle does nothing.
PELORIN_EXPORT void hClose(const Handle &h);
PELORIN_EXPORT bool hIsClosed(const Handle &h);

PELORIN_EXPORT char32_t hGetChar(const Handle &h);
PELORIN_EXPORT Kiln::Text hGetLine(const Handle &h);
// One line of raw bytes, bypassing the encoding; the line feed is consumed
// and not included.
PELORIN_EXPORT std::string hGetLineBytes(const Handle &h);
PELORIN_EXPORT char32_t hLookAhead(const Handle &h);
PELORIN_EXPORT bool hIsEOF(const Handle &h);
PELORIN_EXPORT bool hReady(const Handle &h);
// Waits for a character as hGetChar does (EndOfFile when the input ends
// first) and gives it with the characters after it that can be read without
// waiting, as hReady and hGetChar would take them one by one. The end of
// input after the first character ends the block; the next read reports it.
PELORIN_EXPORT Kiln::Text hGetCharBlock(const Handle &h);
// Appends to `into` the characters that can be read without waiting (none
// when nothing is there), as hGetCharBlock takes them after its first.
PELORIN_EXPORT void hGetReadyChars(const Handle &h, Kiln::Text &into);
// Whether a character is already buffered, so that hGetChar would not read
// the device; unlike hReady, it never looks at the device.
PELORIN_EXPORT bool hInputBuffered(const Handle &h);

PELORIN_EXPORT void hPutStr(const Handle &h, Kiln::TextView text);
PELORIN_EXPORT void hPutChar(const Handle &h, char32_t c);
PELORIN_EXPORT void hPutBytes(const Handle &h, std::string_view bytes);
PELORIN_EXPORT void hFlush(const Handle &h);

// The output of one hPutFlushed: raw bytes (as hPutBytes) and text (as
// hPutStr), in the order put.
class PELORIN_EXPORT Output {
public:
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;
  void bytes(std::string_view b) const;
  void text(Kiln::TextView t) const;

private:
  friend struct detail::HandleAccess;
  explicit Output(void *held) : held_(held) {}
  void *held_; // the handle's state and its lock, held by hPutFlushed
};

// Runs put, whose output goes to the handle, then flushes: as hPutBytes,
// hPutStr and hFlush would, with the handle taken once.
PELORIN_EXPORT void hPutFlushed(const Handle &h, const std::function<void(const Output &)> &put);

PELORIN_EXPORT BufferMode hGetBuffering(const Handle &h);
PELORIN_EXPORT void hSetBuffering(const Handle &h, BufferMode mode);
PELORIN_EXPORT bool hIsUnbuffered(const Handle &h);
PELORIN_EXPORT bool hGetEcho(const Handle &h);
PELORIN_EXPORT void hSetEcho(const Handle &h, bool on);
PELORIN_EXPORT bool hIsTerminalDevice(const Handle &h);

// The encoding, or none in binary mode.
PELORIN_EXPORT std::optional<TextEncoding> hGetEncoding(const Handle &h);
PELORIN_EXPORT void hSetEncoding(const Handle &h, const TextEncoding &enc);
// Binary mode on, or off again (the locale's encoding).
PELORIN_EXPORT void hSetBinaryMode(const Handle &h, bool binary);

// The descriptor behind the handle, looked at under the handle's lock; none
// for a device that is not a descriptor.
PELORIN_EXPORT std::optional<int> handleFd(const Handle &h);

// The strict codecs of the process's locale encoding (Kiln::localeEncoding).
PELORIN_EXPORT TextEncoding localeTextEncoding();

} // namespace System::Console::Pelorin::Backend::Handle

// "{handle: <stdin>}"
template <> struct Kiln::Show<System::Console::Pelorin::Backend::Handle::Handle> {
  static std::string showsPrec(int, const System::Console::Pelorin::Backend::Handle::Handle &h) {
    return "{handle: " + h.name() + "}";
  }
};
