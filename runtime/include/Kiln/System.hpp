// System services: the environment, the home directory, file and directory
// tests, directory listing and whole-file reading and writing.
//
// Paths and environment values are the platform's byte strings. Failures are
// IOErrors carrying the operation, errno and the path; a path holding a NUL
// byte is an InvalidArgument error (the system would cut it short).
#pragma once

#include "kiln_export.h"

#include <Kiln/Text.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kiln {

// The value of an environment variable, or nullopt when it is not set.
KILN_EXPORT std::optional<std::string> lookupEnv(std::string_view name);
// The value of an environment variable; IOError NoSuchThing "getEnv" (file
// name: the variable) when it is not set.
KILN_EXPORT std::string getEnv(std::string_view name);

// The home directory: HOME when it is set and not empty, else the home
// directory of the user in the password database; IOError when neither
// gives one.
KILN_EXPORT std::string getHomeDirectory();

// Whether path names something that is not a directory (following symbolic
// links). Never throws: a path that cannot be examined does not exist.
KILN_EXPORT bool doesFileExist(std::string_view path);
// Whether path names a directory (following symbolic links). Never throws.
KILN_EXPORT bool doesDirectoryExist(std::string_view path);

// The names in a directory, without "." and "..", in the system's order.
KILN_EXPORT std::vector<std::string> listDirectory(std::string_view path);

// One name met by forEachDirectoryEntry, valid during the call that gets it.
class KILN_EXPORT DirectoryEntry {
public:
  DirectoryEntry(int directory, const char *name, unsigned char type)
      : directory_(directory), name_(name), type_(type) {}
  std::string_view name() const noexcept { return name_; }
  // Whether the name is a directory, following symbolic links; one that
  // cannot be examined is not. Where the listing tells the kind of entry
  // this asks the system nothing, else it examines the entry.
  bool isDirectory() const;

private:
  int directory_;
  const char *name_;
  unsigned char type_;
};

// Calls f with each entry of a directory, without "." and "..", in the
// system's order, keeping no list of them.
KILN_EXPORT void forEachDirectoryEntry(std::string_view path,
                                       const std::function<void(const DirectoryEntry &)> &f);

// Reading and writing wait through the runtime: opening a FIFO (which waits
// for its other end), reading one with no input yet and writing into a full
// pipe are interruptible waits, so throwTo and killThread reach the thread.

// The whole content of a file.
KILN_EXPORT std::string readFileBytes(std::string_view path);
// Replaces the content of a file (created with mode 0666 less the umask when
// missing).
KILN_EXPORT void writeFileBytes(std::string_view path, std::string_view bytes);
// The same through strict UTF-8: bytes that do not decode are a DecodeError
// (an IOError), characters that do not encode an EncodeError, raised before
// the file is opened.
KILN_EXPORT Text readFileText(std::string_view path);
KILN_EXPORT void writeFileText(std::string_view path, TextView text);

} // namespace Kiln
