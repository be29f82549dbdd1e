// Reading a whole file as bytes (private to pelorin).
#pragma once

#include <string>

namespace System::Console::Pelorin::Detail {

// The bytes of the file at path; a Kiln::IOError when it cannot be opened or
// read (a path with a NUL byte names no file).
std::string readFileBytes(const std::string &path);

} // namespace System::Console::Pelorin::Detail
