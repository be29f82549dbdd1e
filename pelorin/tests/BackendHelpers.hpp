// Helpers for the back-end tests: a device that records each write, and a
// pipe whose ends close with it.
#pragma once

#include <System/Console/Pelorin/Backend/Handle.hpp>
#include <System/Console/Pelorin/Recover.hpp>

#include "LineHelpers.hpp"

#include <Kiln/Encoding.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace BackendHelpers {

namespace H = System::Console::Pelorin::Backend::Handle;

// UTF-8 with lossy recovery, whatever the locale of the test.
inline const System::Console::Pelorin::Backend::Codec::TextEncoding &lossyUtf8() {
  namespace Codec = System::Console::Pelorin::Backend::Codec;
  static const Codec::TextEncoding e = System::Console::Pelorin::Recover::transliterateFailure(
      Codec::iconvEncoding(Kiln::utf8Encoding));
  return e;
}

// The line pair of the texts before and after the cursor.
inline System::Console::Pelorin::LineState::LineChars lineChars(const Kiln::Text &before,
                                                                const Kiln::Text &after = U"") {
  return {LineHelpers::gs(before), LineHelpers::gs(after)};
}

// Records every write that reaches it (one per flush of a handle). It may
// claim a descriptor (for code that asks for one) without writing to it.
class RecordingDevice final : public H::Device {
public:
  explicit RecordingDevice(std::optional<int> fd = std::nullopt) : fd_(fd) {}
  std::size_t read(std::uint8_t *, std::size_t, const char *) override { return 0; }
  bool ready(const char *) override { return true; }
  std::size_t write(const std::uint8_t *buf, std::size_t n, const char *) override {
    writes.emplace_back(reinterpret_cast<const char *>(buf), n);
    return n;
  }
  void close() override {}
  std::optional<int> fd() const override { return fd_; }

  std::vector<std::string> writes;
  std::string all() const {
    std::string s;
    for (const auto &w : writes)
      s += w;
    return s;
  }

private:
  std::optional<int> fd_;
};

// A handle on a recording device, for output.
struct Recorder {
  std::shared_ptr<RecordingDevice> device = std::make_shared<RecordingDevice>();
  H::Handle handle = H::mkHandle(device, H::IOMode::WriteMode, "recorder");
};

struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int fds[2];
    if (::pipe(fds) != 0)
      throw std::runtime_error("pipe");
    r = fds[0];
    w = fds[1];
  }
  Pipe(const Pipe &) = delete;
  Pipe &operator=(const Pipe &) = delete;
  ~Pipe() {
    closeWrite();
    if (r >= 0)
      ::close(r);
  }
  void write(std::string_view s) const {
    ASSERT_EQ(::write(w, s.data(), s.size()), ssize_t(s.size()));
  }
  void closeWrite() {
    if (w >= 0)
      ::close(w);
    w = -1;
  }
  // What the pipe holds now, without waiting.
  std::string readAvailable() const {
    pollfd pfd{r, POLLIN, 0};
    if (::poll(&pfd, 1, 0) <= 0)
      return "";
    char buf[4096];
    const ssize_t n = ::read(r, buf, sizeof buf);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
  }
};

} // namespace BackendHelpers
