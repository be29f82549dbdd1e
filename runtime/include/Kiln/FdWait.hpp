// Waiting on a file descriptor, as an interruptible wait: a thread blocked
// here receives throwTo and killThread like one blocked on an MVar, and uses
// no processor time while it waits.
//
//   threadWaitRead(fd)                  returns once fd has input to read (or
//                                       is at end of input, or in error, so
//                                       that a read will not block)
//   threadWaitReadTimeout(fd, timeout)  the same, giving false when the
//                                       timeout passes first
//   threadWaitWrite(fd)                 returns once a write to fd will not
//                                       block (room in its buffer, or the
//                                       other end closed, or an error)
//   threadWaitWriteTimeout(fd, timeout) the same, giving false when the
//                                       timeout passes first
//
// An invalid descriptor raises an IOError (invalid argument). To read or
// write without ever blocking outside the runtime, set O_NONBLOCK on the
// descriptor and wait here whenever the call gives EAGAIN.
#pragma once

#include "kiln_export.h"

#include <chrono>

namespace Kiln {

KILN_EXPORT void threadWaitRead(int fd);
KILN_EXPORT bool threadWaitReadTimeout(int fd, std::chrono::microseconds timeout);
KILN_EXPORT void threadWaitWrite(int fd);
KILN_EXPORT bool threadWaitWriteTimeout(int fd, std::chrono::microseconds timeout);

} // namespace Kiln
