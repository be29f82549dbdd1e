// Reading and writing the history file.
#include <System/Console/Pelorin/History.hpp>

#include "ReplaceFile.hpp"

#include <Kiln/Encoding.hpp>
#include <Kiln/Exception.hpp>
#include <Kiln/System.hpp>
#include <Kiln/Utf8.hpp>

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace System::Console::Pelorin::History {
namespace {

// The entries of the file's bytes: split at line feeds, a final line feed
// ending the last entry rather than starting an empty one, each entry
// decoded with lossy recovery. A line feed byte never belongs to a UTF-8
// sequence, so splitting first decodes exactly as decoding first would, and
// the decoded text of the whole file is never held at once.
std::vector<Kiln::Text> entries(std::string_view bytes) {
  std::vector<Kiln::Text> out;
  out.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t nl = bytes.find('\n', start);
    if (nl == std::string_view::npos)
      nl = bytes.size();
    out.push_back(Kiln::decodeUtf8Lossy(bytes.substr(start, nl - start)));
    start = nl + 1;
  }
  return out;
}

enum class Found { Nothing, File, Other };

// What is at path, following links. Nothing: no such entry (a missing
// component or a dangling link); Other: a directory, or a path that cannot
// be examined.
Found examine(const std::string &path) {
  struct stat st {};
  if (path.find('\0') != std::string::npos)
    return Found::Other;
  if (::stat(path.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? Found::Nothing : Found::Other;
  return S_ISDIR(st.st_mode) ? Found::Other : Found::File;
}

} // namespace

HistoryFile readHistoryFile(Kiln::TextView path) {
  try {
    const std::string p = Kiln::encodeFS(path);
    switch (examine(p)) {
    case Found::Nothing:
      return {HistoryFileStatus::Missing, emptyHistory};
    case Found::Other:
      return {HistoryFileStatus::Unreadable, emptyHistory};
    case Found::File:
      break;
    }
    return {HistoryFileStatus::Read,
            History{Lines::fromNewestFirst(entries(Kiln::readFileBytes(p))), std::nullopt}};
  } catch (const Kiln::IOError &) {
    return {HistoryFileStatus::Unreadable, emptyHistory};
  }
}

History readHistory(Kiln::TextView path) {
  return readHistoryFile(path).history;
}

void writeHistory(Kiln::TextView path, const History &h) {
  try {
    // Everything is encoded before the file is touched: a line UTF-8 cannot
    // encode fails the write with the old file intact.
    // One buffer, sized for ASCII text (the common case) and encoded in
    // place: a long history costs no copy per line.
    std::size_t size = 0;
    for (const Kiln::Text &line : h.histLines)
      size += line.size() + 1;
    std::string bytes;
    bytes.reserve(size);
    for (const Kiln::Text &line : h.histLines) {
      for (std::size_t i = 0; i < line.size(); ++i) {
        const char32_t c = line[i];
        if (c < 0x80)
          bytes.push_back(static_cast<char>(c));
        else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
          throw Kiln::EncodeError("UTF-8", i, c);
        else
          Kiln::appendUtf8(bytes, c);
      }
      bytes += '\n';
    }
    replaceFile(Kiln::encodeFS(path), bytes);
  } catch (const Kiln::IOError &) {
    // Not reported: the history is only lost for this run.
  }
}

} // namespace System::Console::Pelorin::History
