// Reading and writing the history file.
#include <System/Console/Pelorin/History.hpp>

#include "ReplaceFile.hpp"

#include <Kiln/Encoding.hpp>
#include <Kiln/Exception.hpp>
#include <Kiln/System.hpp>
#include <Kiln/Utf8.hpp>

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace System::Console::Pelorin::History {
namespace {

// The entries of the file's content: split at line feeds; a final line feed
// ends the last entry rather than starting an empty one.
std::vector<Kiln::Text> entries(Kiln::TextView content) {
  std::vector<Kiln::Text> out;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t nl = content.find(U'\n', start);
    if (nl == Kiln::TextView::npos) {
      out.emplace_back(content.substr(start));
      break;
    }
    out.emplace_back(content.substr(start, nl - start));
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
    const Kiln::Text content = Kiln::decodeUtf8Lossy(Kiln::readFileBytes(p));
    return {HistoryFileStatus::Read,
            History{Lines::fromNewestFirst(entries(content)), std::nullopt}};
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
    std::string bytes;
    for (const Kiln::Text &line : h.histLines) {
      bytes += Kiln::encodeUtf8(line);
      bytes += '\n';
    }
    replaceFile(Kiln::encodeFS(path), bytes);
  } catch (const Kiln::IOError &) {
    // Not reported: the history is only lost for this run.
  }
}

} // namespace System::Console::Pelorin::History
