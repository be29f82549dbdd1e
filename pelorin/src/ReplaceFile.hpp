// Replacing a file's content as one step where the system allows it
// (private to the library).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace System::Console::Pelorin::History {

// Makes bytes (the pieces, one after the other) the content of the file at
// path (the platform's bytes), or raises an IOError.
//
// A symbolic link at path is followed to the file it names, so the link
// stays a link. A file that exists but that this user may not open for
// writing is left as it is (an IOError). Otherwise the bytes go to a new
// file in the same directory, which gets the target's permission bits, owner
// and group, is flushed to the disk and renamed over the target: a failure
// leaves the old content whole. Where that would undo what the user set up,
// the file is rewritten in place instead, which a kill part-way can leave
// holding new bytes followed by old ones: when the target has other hard
// links, when the directory does not let this user add a file, and when
// the new file cannot be given the target's owner and group. A full disk
// still leaves the old content there. A missing target is created with
// mode 0666 less the umask. A target that is not a regular file (a device
// such as /dev/null, a named pipe) is written in place.
//
// Each write first removes the temporary files that earlier writes of the
// same target left when their writer was killed: this user's, whose process
// has ended and whose lock is free.
void replaceFile(const std::string &path, std::initializer_list<std::string_view> bytes);

} // namespace System::Console::Pelorin::History
