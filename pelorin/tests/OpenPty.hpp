// A pseudo-terminal pair for a test, closed when the test is done: the
// settings of its terminal side, and pelorin handles on it.
#pragma once

#include <System/Console/Pelorin/Backend/Handle.hpp>
#include <System/Console/Pelorin/Backend/Posix.hpp>

#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace PtyPair {

struct OpenPty {
  int master = -1, slave = -1;
  OpenPty() {
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty");
  }
  OpenPty(const OpenPty &) = delete;
  OpenPty &operator=(const OpenPty &) = delete;
  ~OpenPty() {
    ::close(master);
    ::close(slave);
  }
  termios attributes() const {
    termios t{};
    ::tcgetattr(slave, &t);
    return t;
  }
  // Input and output handles on the terminal side, as a request uses them.
  System::Console::Pelorin::Backend::Posix::Handles handles() const {
    namespace H = System::Console::Pelorin::Backend::Handle;
    namespace P = System::Console::Pelorin::Backend::Posix;
    return P::Handles{
        P::Encoder::externalHandle(H::fdToHandle(slave, H::IOMode::ReadMode, "pty", false)),
        P::Encoder::externalHandle(H::fdToHandle(slave, H::IOMode::WriteMode, "pty", false)),
        [] {}};
  }
};

} // namespace PtyPair
