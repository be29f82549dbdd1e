// Sets the process's file-system encoding for one test and restores it, so
// tests that expect UTF-8 file names do not depend on the caller's locale.
#pragma once

#include <Kiln/Encoding.hpp>

class FileSystemEncoding {
public:
  explicit FileSystemEncoding(std::string_view name) : saved_(Kiln::fileSystemEncoding()) {
    Kiln::setFileSystemEncoding(Kiln::mkTextEncoding(name));
  }
  FileSystemEncoding(const FileSystemEncoding &) = delete;
  FileSystemEncoding &operator=(const FileSystemEncoding &) = delete;
  ~FileSystemEncoding() { Kiln::setFileSystemEncoding(saved_); }

private:
  Kiln::TextEncoding saved_;
};
