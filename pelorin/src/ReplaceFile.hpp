// Replacing a file's content as one step (private to the library).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace System::Console::Pelorin::History {

// Makes bytes (the pieces, one after the other) the content of the file at path (the platform's
// bytes), or raises an IOError and leaves the old content as it was.
//
// A symbolic link at path is followed to the file it names, which is
// replaced, so the link stays a link. The bytes go to a new file in the same
// directory, which is flushed to the disk and renamed over the target; the
// new file gets the target's permission bits (and, where the system allows
// it, its owner and group). A missing target is created with mode 0666 less
// the umask. A target that exists but is not a regular file (a device such as
// /dev/null, a named pipe) is written in place instead.
void replaceFile(const std::string &path, std::initializer_list<std::string_view> bytes);

} // namespace System::Console::Pelorin::History
