#include <System/Console/Pelorin/Backend/Handle.hpp>

#include <Kiln/Encoding.hpp>
#include <Kiln/Exception.hpp>
#include <Kiln/FdWait.hpp>
#include <Kiln/Thread.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace System::Console::Pelorin::Backend::Handle {

Device::~Device() = default;

namespace {

// A file descriptor; a terminal's input modes through termios.
class FdDevice final : public Device {
public:
  FdDevice(int fd, std::string name, bool owns)
      : fd_(fd), name_(std::move(name)), owns_(owns), tty_(::isatty(fd) == 1) {}

  std::size_t read(std::uint8_t *buf, std::size_t n, const char *op) override {
    for (;;) {
      // The read is an interruptible call, so a kill reaches it where it
      // sleeps; readers mostly come after a wait that found input, so no
      // readiness test goes before it (one system call per read).
      const long r = Kiln::interruptibleCall([&] { return ::read(fd_, buf, n); });
      if (r >= 0)
        return static_cast<std::size_t>(r);
      if (errno != EAGAIN && errno != EWOULDBLOCK)
        Kiln::throwErrno(op, name_);
      // A descriptor in non-blocking mode: wait through the runtime.
      Kiln::threadWaitRead(fd_);
    }
  }

  bool ready(const char *op) override {
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, 0);
    if (r < 0 && errno != EINTR)
      Kiln::throwErrno(op, name_);
    return r > 0;
  }

  std::size_t write(const std::uint8_t *buf, std::size_t n, const char *op) override {
    for (;;) {
      const long r = Kiln::interruptibleCall([&] { return ::write(fd_, buf, n); });
      if (r >= 0)
        return static_cast<std::size_t>(r);
      if (errno != EAGAIN && errno != EWOULDBLOCK)
        Kiln::throwErrno(op, name_);
      // A descriptor in non-blocking mode: wait until it takes output.
      Kiln::interruptibleCall([&] {
        pollfd p{fd_, POLLOUT, 0};
        return ::poll(&p, 1, -1);
      });
    }
  }

  void close() override {
    if (owns_ && fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }

  std::optional<int> fd() const override { return fd_; }
  bool isTerminal() const override { return tty_; }

  bool getEcho() override { return tty_ && (attributes("hGetEcho").c_lflag & ECHO) != 0; }
  void setEcho(bool on) override {
    if (!tty_)
      return;
    termios t = attributes("hSetEcho");
    if (on)
      t.c_lflag |= ECHO;
    else
      t.c_lflag &= ~tcflag_t(ECHO);
    setAttributes(t, "hSetEcho");
  }

  bool getCanonical() override {
    return !tty_ || (attributes("hGetBuffering").c_lflag & ICANON) != 0;
  }
  void setCanonical(bool on) override {
    if (!tty_)
      return;
    termios t = attributes("hSetBuffering");
    if (on == ((t.c_lflag & ICANON) != 0))
      return;
    if (on) {
      t.c_lflag |= ICANON;
      if (savedMinTime_) {
        t.c_cc[VMIN] = savedMinTime_->first;
        t.c_cc[VTIME] = savedMinTime_->second;
        savedMinTime_.reset();
      }
    } else {
      savedMinTime_.emplace(t.c_cc[VMIN], t.c_cc[VTIME]);
      t.c_lflag &= ~tcflag_t(ICANON);
      t.c_cc[VMIN] = 1;
      t.c_cc[VTIME] = 0;
    }
    setAttributes(t, "hSetBuffering");
  }

private:
  termios attributes(const char *op) const {
    termios t{};
    if (::tcgetattr(fd_, &t) != 0)
      Kiln::throwErrno(op, name_);
    return t;
  }
  void setAttributes(const termios &t, const char *op) const {
    if (::tcsetattr(fd_, TCSANOW, &t) != 0)
      Kiln::throwErrno(op, name_);
  }

  int fd_;
  std::string name_;
  bool owns_;
  bool tty_;
  std::optional<std::pair<cc_t, cc_t>> savedMinTime_;
};

constexpr std::size_t readChunk = 4096;
constexpr std::size_t blockSize = 8192;

} // namespace

namespace detail {

struct HandleState {
  HandleState(std::shared_ptr<Device> d, IOMode m, std::string n)
      : device(std::move(d)), mode(m), name(std::move(n)) {}

  // What a key's read and its redraw's write touch comes first, so that they
  // touch as few cache lines as may be; the name and the encoding's record
  // come last.
  std::mutex m; // guards what follows; never held while a thread waits
  // Never replaced, so a caller of the handle (which keeps this state
  // alive) may use it with the lock given up.
  const std::shared_ptr<Device> device;
  const IOMode mode;
  bool closed = false;
  BufferMode buffering = BufferMode::BlockBuffering;
  // One reader and one writer of the device at a time; the others wait
  // in `turn`, interruptibly.
  bool reading = false;
  bool writing = false;

  std::unique_ptr<Codec::TextDecoder> decoder;
  std::unique_ptr<Codec::TextEncoder> encoder;

  std::vector<std::uint8_t> bytes; // read, not yet decoded, from bytesPos on
  std::size_t bytesPos = 0;
  // The next character, decoded but not consumed, with the bytes it was
  // decoded from (nextBytes). A character is decoded ahead alone, so the
  // raw bytes of everything not yet consumed are always at hand
  // (hGetLineBytes).
  std::optional<char32_t> next;
  std::string out; // encoded, not yet written
  Kiln::WaitQueue turn;

  std::string nextBytes;
  const std::string name;
  std::optional<TextEncoding> encoding; // none: binary mode

  bool readable() const { return mode == IOMode::ReadMode || mode == IOMode::ReadWriteMode; }
  bool writable() const { return mode != IOMode::ReadMode; }
};

struct HandleAccess {
  static HandleState &state(const Handle &h) { return *h.s_; }
  static Handle make(std::shared_ptr<HandleState> s) { return Handle(std::move(s)); }
  static Output output(void *held) { return Output(held); }
  static void *held(const Output &o) { return o.held_; }
};

} // namespace detail

namespace {

using detail::HandleState;
using Lock = std::unique_lock<std::mutex>;

HandleState &st(const Handle &h) {
  return detail::HandleAccess::state(h);
}

[[noreturn]] void illegal(const HandleState &s, const char *op, const char *what) {
  throw Kiln::IOError(Kiln::IOErrorType::IllegalOperation, op, what, std::nullopt, s.name);
}

void checkOpen(const HandleState &s, const char *op) {
  if (s.closed)
    illegal(s, op, "handle is closed");
}
void checkReadable(const HandleState &s, const char *op) {
  checkOpen(s, op);
  if (!s.readable())
    illegal(s, op, "handle is not open for reading");
}
void checkWritable(const HandleState &s, const char *op) {
  checkOpen(s, op);
  if (!s.writable())
    illegal(s, op, "handle is not open for writing");
}

[[noreturn]] void endOfFile(const HandleState &s, const char *op) {
  throw Kiln::IOError(Kiln::IOErrorType::EndOfFile, op, "end of file", std::nullopt, s.name);
}

void setEncodingLocked(HandleState &s, const std::optional<TextEncoding> &enc) {
  std::unique_ptr<Codec::TextDecoder> dec;
  std::unique_ptr<Codec::TextEncoder> encd;
  if (enc) {
    if (s.readable())
      dec = enc->mkTextDecoder();
    if (s.writable())
      encd = enc->mkTextEncoder();
  }
  if (s.decoder)
    s.decoder->close();
  if (s.encoder)
    s.encoder->close();
  s.decoder = std::move(dec);
  s.encoder = std::move(encd);
  s.encoding = enc;
}

void dropConsumedBytes(HandleState &s) {
  if (s.bytesPos == s.bytes.size()) {
    s.bytes.clear();
    s.bytesPos = 0;
  }
}

// Decodes the next character from the buffered bytes, unless one is decoded
// already. atEnd: no more bytes will come, so a sequence cut short is
// invalid. Gives whether a character is there.
bool decodeNext(HandleState &s, bool atEnd) {
  if (s.next)
    return true;
  if (s.bytesPos == s.bytes.size())
    return false;
  const std::size_t start = s.bytesPos;
  if (!s.decoder) {
    s.next = s.bytes[s.bytesPos++];
  } else {
    // The codec sees a small window of the input: a codec may work through
    // all the input it is given even when only one character is wanted. The
    // window grows while it ends inside a character.
    std::size_t window = 8;
    while (!s.next && s.bytesPos < s.bytes.size()) {
      const std::size_t available = s.bytes.size() - s.bytesPos;
      const std::size_t size = std::min(available, window);
      char32_t c = 0;
      Codec::ByteBuffer in{s.bytes.data(), s.bytesPos + size, s.bytesPos, s.bytesPos + size};
      Codec::CharBuffer out{&c, 1, 0, 0};
      Codec::runCodec(*s.decoder, in, out, atEnd && size == available);
      const bool consumed = in.readPos != s.bytesPos;
      s.bytesPos = in.readPos;
      if (out.writePos == 1)
        s.next = c;
      else if (!consumed && size == available)
        break; // the input ends inside a character
      else if (!consumed)
        window *= 2;
    }
  }
  s.nextBytes.assign(s.bytes.begin() + std::ptrdiff_t(start),
                     s.bytes.begin() + std::ptrdiff_t(s.bytesPos));
  dropConsumedBytes(s);
  return s.next.has_value();
}

char32_t takeNext(HandleState &s) {
  const char32_t c = *s.next;
  s.next.reset();
  s.nextBytes.clear();
  return c;
}

// Holds the reading (or writing) turn of a handle; gives it back however
// the holder ends.
class Turn {
public:
  Turn(Lock &lk, HandleState &s, bool HandleState::*flag) : lk_(lk), s_(s), flag_(flag) {
    if (s_.*flag_)
      Kiln::waitUntil(lk_, s_.turn, [&] { return !(s_.*flag_); });
    s_.*flag_ = true;
  }
  Turn(const Turn &) = delete;
  Turn &operator=(const Turn &) = delete;
  ~Turn() {
    if (!lk_.owns_lock())
      lk_.lock();
    s_.*flag_ = false;
    s_.turn.notifyAll();
  }

private:
  Lock &lk_;
  HandleState &s_;
  bool HandleState::*flag_;
};

enum class Fill { Bytes, End };

// Reads one block from the device into the byte buffer, waiting for it.
// Called with the lock held and the reading turn taken; the lock is given up
// while the device waits.
Fill fillBytes(Lock &lk, HandleState &s, const char *op) {
  std::uint8_t chunk[readChunk];
  Device *const dev = s.device.get();
  lk.unlock();
  const std::size_t n = dev->read(chunk, sizeof chunk, op);
  lk.lock();
  s.bytes.insert(s.bytes.end(), chunk, chunk + n);
  return n == 0 ? Fill::End : Fill::Bytes;
}

// Whether reading the device would not wait (it has input or is at its
// end), asked with the lock given up; the caller holds the reading turn.
bool deviceReady(Lock &lk, HandleState &s) {
  Device *const dev = s.device.get();
  lk.unlock();
  const bool ready = dev->ready("hWaitForInput");
  lk.lock();
  return ready;
}

// Makes a character available, waiting for input; the caller holds the
// reading turn. False at the end of input.
bool awaitCharInTurn(HandleState &s, Lock &lk, const char *op) {
  for (;;) {
    checkReadable(s, op);
    if (decodeNext(s, false))
      return true;
    if (fillBytes(lk, s, op) == Fill::End)
      return decodeNext(s, true);
  }
}

// Makes a character available, waiting for input. False at the end of input.
bool awaitChar(HandleState &s, Lock &lk, const char *op) {
  checkReadable(s, op);
  if (decodeNext(s, false))
    return true;
  Turn turn(lk, s, &HandleState::reading);
  return awaitCharInTurn(s, lk, op);
}

void writeOut(HandleState &s, Lock &lk, const char *op) {
  if (s.out.empty())
    return;
  Turn turn(lk, s, &HandleState::writing);
  while (!s.out.empty()) {
    std::string pending;
    pending.swap(s.out);
    Device *const dev = s.device.get();
    std::size_t done = 0;
    lk.unlock();
    try {
      while (done < pending.size())
        done += dev->write(reinterpret_cast<const std::uint8_t *>(pending.data()) + done,
                           pending.size() - done, op);
    } catch (...) {
      // What was not written stays first in line.
      lk.lock();
      s.out.insert(0, pending, done, std::string::npos);
      throw;
    }
    lk.lock();
    // The buffer of a redraw's size is kept for the next one, so that a
    // key's output allocates none; a large one (a paste's) is let go.
    if (s.out.empty() && pending.capacity() <= blockSize) {
      pending.clear();
      s.out.swap(pending);
    }
  }
}

void putText(HandleState &s, Lock &lk, Kiln::TextView text, const char *op) {
  checkWritable(s, op);
  if (!s.encoder) {
    for (char32_t c : text)
      s.out.push_back(static_cast<char>(c & 0xFF));
  } else {
    // The codec may rewrite its input where it recovers from a character it
    // cannot encode, so it works on a copy: a piece at a time on the stack,
    // encoded straight into the output buffer. Text that fails to encode
    // leaves nothing of itself there.
    const std::size_t start = s.out.size();
    char32_t piece[256];
    try {
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = std::min(text.size() - at, std::size(piece));
        std::copy_n(text.data() + at, n, piece);
        at += n;
        Codec::CharBuffer in{piece, n, 0, n};
        for (;;) {
          const std::size_t before = s.out.size();
          s.out.resize(before + 4 * in.available() + 16);
          Codec::ByteBuffer outBuf{reinterpret_cast<std::uint8_t *>(s.out.data()) + before,
                                   s.out.size() - before, 0, 0};
          const Codec::CodingProgress p = Codec::runCodec(*s.encoder, in, outBuf, true);
          s.out.resize(before + outBuf.writePos);
          if (p == Codec::CodingProgress::InputUnderflow)
            break;
        }
      }
    } catch (...) {
      s.out.resize(start);
      throw;
    }
  }
  const bool flush =
      s.buffering == BufferMode::NoBuffering ||
      (s.buffering == BufferMode::LineBuffering && text.find(U'\n') != Kiln::TextView::npos) ||
      s.out.size() >= blockSize;
  if (flush)
    writeOut(s, lk, op);
}

// hPutBytes, with the lock held.
void putBytes(HandleState &s, Lock &lk, std::string_view bytes, const char *op) {
  checkWritable(s, op);
  s.out.append(bytes);
  if (s.buffering == BufferMode::NoBuffering || s.out.size() >= blockSize ||
      (s.buffering == BufferMode::LineBuffering && bytes.find('\n') != std::string_view::npos))
    writeOut(s, lk, op);
}

BufferMode initialBuffering(const HandleState &s) {
  if (!s.device->isTerminal())
    return BufferMode::BlockBuffering;
  if (s.readable() && !s.device->getCanonical())
    return BufferMode::NoBuffering;
  return BufferMode::LineBuffering;
}

Handle newHandle(std::shared_ptr<Device> device, IOMode mode, std::string name) {
  auto s = std::make_shared<HandleState>(std::move(device), mode, std::move(name));
  s->buffering = initialBuffering(*s);
  setEncodingLocked(*s, localeTextEncoding());
  return detail::HandleAccess::make(std::move(s));
}

// A standard handle lives as long as the process: it is never destroyed, so
// threads still running at exit may use it.
Handle *standardHandle(int fd, IOMode mode, const char *name) {
  return new Handle(newHandle(std::make_shared<FdDevice>(fd, name, false), mode, name));
}

void flushStandardHandles() noexcept {
  for (const Handle &h : {stdoutHandle(), stderrHandle()}) {
    try {
      hFlush(h);
    } catch (...) {
    }
  }
}

} // namespace

const std::string &Handle::name() const {
  return s_->name;
}

TextEncoding localeTextEncoding() {
  return Codec::iconvEncoding(Kiln::localeEncoding());
}

Handle stdinHandle() {
  static Handle *h = standardHandle(0, IOMode::ReadMode, "<stdin>");
  return *h;
}
Handle stdoutHandle() {
  static Handle *h = [] {
    Handle *out = standardHandle(1, IOMode::WriteMode, "<stdout>");
    std::atexit(flushStandardHandles);
    return out;
  }();
  return *h;
}
Handle stderrHandle() {
  static Handle *h = [] {
    Handle *err = standardHandle(2, IOMode::WriteMode, "<stderr>");
    hSetBuffering(*err, BufferMode::NoBuffering);
    return err;
  }();
  return *h;
}

Handle openFile(std::string_view path, IOMode mode) {
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (mode) {
  case IOMode::ReadMode:
    flags |= O_RDONLY;
    break;
  case IOMode::WriteMode:
    flags |= O_WRONLY | O_CREAT | O_TRUNC;
    break;
  case IOMode::AppendMode:
    flags |= O_WRONLY | O_CREAT | O_APPEND;
    break;
  case IOMode::ReadWriteMode:
    flags |= O_RDWR | O_CREAT;
    break;
  }
  const std::string p(path);
  if (p.find('\0') != std::string::npos)
    throw Kiln::IOError(Kiln::IOErrorType::InvalidArgument, "openFile", "path contains a NUL byte",
                        std::nullopt, p);
  const int fd = ::open(p.c_str(), flags, 0666);
  if (fd < 0)
    Kiln::throwErrno("openFile", p);
  return newHandle(std::make_shared<FdDevice>(fd, p, true), mode, p);
}

Handle fdToHandle(int fd, IOMode mode, std::string name, bool ownsFd) {
  return newHandle(std::make_shared<FdDevice>(fd, name, ownsFd), mode, name);
}

Handle mkHandle(std::shared_ptr<Device> device, IOMode mode, std::string name) {
  return newHandle(std::move(device), mode, std::move(name));
}

void hClose(const Handle &h) {
  HandleState &s = st(h);
  Lock lk(s.m);
  if (s.closed)
    return;
  try {
    writeOut(s, lk, "hClose");
  } catch (...) {
    s.closed = true;
    s.device->close();
    throw;
  }
  s.closed = true;
  setEncodingLocked(s, std::nullopt);
  s.device->close();
}

bool hIsClosed(const Handle &h) {
  HandleState &s = st(h);
  Lock lk(s.m);
  return s.closed;
}

char32_t hGetChar(const Handle &h) {
  HandleState &s = st(h);
  Lock lk(s.m);
  if (!awaitChar(s, lk, "hGetChar"))
    endOfFile(s, "hGetChar");
  return takeNext(s);
}

char32_t hLookAhead(const Handle &h) {
  HandleState &s = st(h);
  Lock lk(s.m);
  if (!awaitChar(s, lk, "hLookAhead"))
    endOfFile(s, "hLookAhead");
  return *s.next;
}

Kiln::Text hGetLine(const Handle &h) {
  HandleState &s = st(h);
  Lock lk(s.m);
  Kiln::Text line;
  for (;;) {
    if (!awaitChar(s, lk, "hGetLine")) {
      if (line.empty())
        endOfFile(s, "hGetLine");
      return line;
    }
    const char32_t c = takeNext(s);
    if (c == U'\n')
      return line;
    line.push_back(c);
  }
}

std::string hGetLineBytes(const Handle &h) {
  HandleState &s = st(h);
  Lock lk(s.m);
  checkReadable(s, "hGetLine");
  std::string line;
  if (s.next) {
    const bool newline = *s.next == U'\n';
    line = s.nextBytes;
    takeNext(s);
    if (newline)
      return "";
  }
  std::optional<Turn> turn;
  for (;;) {
    const auto begin = s.bytes.begin() + std::ptrdiff_t(s.bytesPos);
    const auto nl = std::find(begin, s.bytes.end(), std::uint8_t('\n'));
    line.append(begin, nl);
    if (nl != s.bytes.end()) {
      s.bytesPos = std::size_t(nl - s.bytes.begin()) + 1;
      dropConsumedBytes(s);
      return line;
    }
    s.bytesPos = s.bytes.size();
    dropConsumedBytes(s);
    if (!turn)
      turn.emplace(lk, s, &HandleState::reading);
    checkReadable(s, "hGetLine");
    if (fillBytes(lk, s, "hGetLine") == Fill::End) {
      if (line.empty() && s.bytes.empty())
        endOfFile(s, "hGetLine");
      return line;
    }
  }
}

bool hIsEOF(const Handle &h) {
  HandleState &s = st(h);
  Lock lk(s.m);
  return !awaitChar(s, lk, "hIsEOF");
}

bool hReady(const Handle &h) {
  HandleState &s = st(h);
  Lock lk(s.m);
  checkReadable(s, "hWaitForInput");
  if (decodeNext(s, false))
    return true;
  if (s.reading) // another thread is reading: nothing for this one now
    return false;
  Turn turn(lk, s, &HandleState::reading);
  if (!deviceReady(lk, s))
    return false;
  // The device has input or is at its end: reading does not wait.
  if (fillBytes(lk, s, "hWaitForInput") == Fill::End) {
    if (!decodeNext(s, true))
      endOfFile(s, "hWaitForInput");
    return true;
  }
  return decodeNext(s, false);
}

namespace {

// Appends the characters decoded from the buffer, without reading: all the
// buffered bytes go through the codec at once, straight into `into`. atEnd:
// no more bytes will come (see decodeNext). A failure keeps what was decoded
// before it, as a character at a time would.
void takeBuffered(HandleState &s, Kiln::Text &into, bool atEnd = false) {
  if (s.next)
    into.push_back(takeNext(s));
  if (!s.decoder) {
    for (; s.bytesPos < s.bytes.size(); ++s.bytesPos)
      into.push_back(s.bytes[s.bytesPos]);
    dropConsumedBytes(s);
    return;
  }
  while (s.bytesPos < s.bytes.size()) {
    const std::size_t old = into.size();
    // Room for a character a byte; a codec that makes more stops at the
    // end of the room and goes on in the next round.
    into.resize(old + (s.bytes.size() - s.bytesPos));
    Codec::ByteBuffer in{s.bytes.data(), s.bytes.size(), s.bytesPos, s.bytes.size()};
    Codec::CharBuffer out{into.data() + old, into.size() - old, 0, 0};
    const auto keep = [&] {
      into.resize(old + out.writePos);
      s.bytesPos = in.readPos;
      dropConsumedBytes(s);
    };
    Codec::CodingProgress p{};
    try {
      p = Codec::runCodec(*s.decoder, in, out, atEnd);
    } catch (...) {
      keep();
      throw;
    }
    keep();
    if (p == Codec::CodingProgress::InputUnderflow)
      return;
  }
}

// Appends every character that can be had without waiting: those decoded
// from the buffer and, once it runs dry, what the device holds, read a block
// at a time while its readiness test says so. Called with the lock and the
// reading turn held. The end of input ends the block (the next read meets it
// again and reports it).
void takeReady(HandleState &s, Lock &lk, Kiln::Text &into) {
  for (;;) {
    takeBuffered(s, into);
    checkReadable(s, "hWaitForInput");
    if (!deviceReady(lk, s))
      return;
    checkReadable(s, "hWaitForInput");
    if (fillBytes(lk, s, "hWaitForInput") == Fill::End) {
      takeBuffered(s, into, true);
      return;
    }
  }
}

// takeReady, taking the reading turn; while another thread reads, only what
// is buffered (the device's input is that thread's).
void takeAvailable(HandleState &s, Lock &lk, Kiln::Text &into) {
  if (s.reading) {
    takeBuffered(s, into);
    return;
  }
  Turn turn(lk, s, &HandleState::reading);
  takeReady(s, lk, into);
}

} // namespace

Kiln::Text hGetCharBlock(const Handle &h) {
  HandleState &s = st(h);
  Lock lk(s.m);
  checkReadable(s, "hGetChar");
  Kiln::Text block;
  takeBuffered(s, block);
  if (!block.empty()) {
    takeAvailable(s, lk, block);
    return block;
  }
  Turn turn(lk, s, &HandleState::reading);
  // What another reader left while this one waited for its turn, else a
  // read; bytes that end inside a character wait for the rest.
  for (;;) {
    checkReadable(s, "hGetChar");
    takeBuffered(s, block);
    if (!block.empty())
      break;
    if (fillBytes(lk, s, "hGetChar") == Fill::End) {
      takeBuffered(s, block, true);
      if (block.empty())
        endOfFile(s, "hGetChar");
      return block;
    }
  }
  takeReady(s, lk, block);
  return block;
}

void hGetReadyChars(const Handle &h, Kiln::Text &into) {
  HandleState &s = st(h);
  Lock lk(s.m);
  checkReadable(s, "hWaitForInput");
  takeAvailable(s, lk, into);
}

bool hInputBuffered(const Handle &h) {
  HandleState &s = st(h);
  Lock lk(s.m);
  checkReadable(s, "hWaitForInput");
  return decodeNext(s, false);
}

void hPutStr(const Handle &h, Kiln::TextView text) {
  HandleState &s = st(h);
  Lock lk(s.m);
  putText(s, lk, text, "hPutStr");
}

void hPutChar(const Handle &h, char32_t c) {
  HandleState &s = st(h);
  Lock lk(s.m);
  putText(s, lk, Kiln::TextView(&c, 1), "hPutChar");
}

void hPutBytes(const Handle &h, std::string_view bytes) {
  HandleState &s = st(h);
  Lock lk(s.m);
  putBytes(s, lk, bytes, "hPutBuf");
}

namespace {

// What an Output holds: the handle's state, with its lock held.
struct HeldOutput {
  HandleState &s;
  Lock &lk;
};

HeldOutput &heldOutput(const Output &o) {
  return *static_cast<HeldOutput *>(detail::HandleAccess::held(o));
}

} // namespace

void Output::bytes(std::string_view b) const {
  HeldOutput &o = heldOutput(*this);
  putBytes(o.s, o.lk, b, "hPutBuf");
}

void Output::text(Kiln::TextView t) const {
  HeldOutput &o = heldOutput(*this);
  putText(o.s, o.lk, t, "hPutStr");
}

void hPutFlushed(const Handle &h, const std::function<void(const Output &)> &put) {
  HandleState &s = st(h);
  Lock lk(s.m);
  HeldOutput held{s, lk};
  put(detail::HandleAccess::output(&held));
  checkWritable(s, "hFlush");
  writeOut(s, lk, "hFlush");
}

void hFlush(const Handle &h) {
  HandleState &s = st(h);
  Lock lk(s.m);
  checkWritable(s, "hFlush");
  writeOut(s, lk, "hFlush");
}

bool hIsUnbuffered(const Handle &h) {
  return hGetBuffering(h) == BufferMode::NoBuffering;
}

BufferMode hGetBuffering(const Handle &h) {
  HandleState &s = st(h);
  Lock lk(s.m);
  checkOpen(s, "hGetBuffering");
  return s.buffering;
}

void hSetBuffering(const Handle &h, BufferMode mode) {
  HandleState &s = st(h);
  Lock lk(s.m);
  checkOpen(s, "hSetBuffering");
  if (s.readable())
    s.device->setCanonical(mode != BufferMode::NoBuffering);
  s.buffering = mode;
  if (mode == BufferMode::NoBuffering && s.writable())
    writeOut(s, lk, "hSetBuffering");
}

bool hGetEcho(const Handle &h) {
  HandleState &s = st(h);
  Lock lk(s.m);
  checkOpen(s, "hGetEcho");
  return s.device->getEcho();
}

void hSetEcho(const Handle &h, bool on) {
  HandleState &s = st(h);
  Lock lk(s.m);
  checkOpen(s, "hSetEcho");
  s.device->setEcho(on);
}

bool hIsTerminalDevice(const Handle &h) {
  HandleState &s = st(h);
  Lock lk(s.m);
  checkOpen(s, "hIsTerminalDevice");
  return s.device->isTerminal();
}

std::optional<TextEncoding> hGetEncoding(const Handle &h) {
  HandleState &s = st(h);
  Lock lk(s.m);
  checkOpen(s, "hGetEncoding");
  return s.encoding;
}

void hSetEncoding(const Handle &h, const TextEncoding &enc) {
  HandleState &s = st(h);
  Lock lk(s.m);
  checkOpen(s, "hSetEncoding");
  setEncodingLocked(s, enc);
}

void hSetBinaryMode(const Handle &h, bool binary) {
  HandleState &s = st(h);
  const std::optional<TextEncoding> enc =
      binary ? std::nullopt : std::optional<TextEncoding>(localeTextEncoding());
  Lock lk(s.m);
  checkOpen(s, "hSetBinaryMode");
  setEncodingLocked(s, enc);
}

std::optional<int> handleFd(const Handle &h) {
  HandleState &s = st(h);
  Lock lk(s.m);
  checkOpen(s, "handleToFd");
  return s.device->fd();
}

} // namespace System::Console::Pelorin::Backend::Handle
