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
            History{Lines::fromFileBytes(Kiln::readFileBytes(p)), std::nullopt}};
  } catch (const Kiln::IOError &) {
    return {HistoryFileStatus::Unreadable, emptyHistory};
  }
}

History readHistory(Kiln::TextView path) {
  return readHistoryFile(path).history;
}

namespace {

// Appends line as UTF-8 and a line feed to out.
void appendLine(std::string &out, const Kiln::Text &line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char32_t c = line[i];
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
      throw Kiln::EncodeError("UTF-8", i, c);
    else
      Kiln::appendUtf8(out, c);
  }
  out += '\n';
}

} // namespace

void writeHistory(Kiln::TextView path, const History &h) {
  try {
    // Everything is encoded before the file is touched: a line UTF-8 cannot
    // encode fails the write with the old file intact.
    // One buffer, sized for ASCII text (the common case) and encoded in
    // place: a long history costs no copy per line. Older lines still held
    // as the well-formed bytes they were read from are written from there.
    const Lines &lines = h.histLines;
    const bool raw = lines.back_ && lines.back_->rawBytes();
    std::size_t size = 0;
    for (const Kiln::Text &line : lines.front_)
      size += line.size() + 1;
    for (std::size_t i = lines.lo_; !raw && i < lines.hi_; ++i)
      size += lines.back_->at(i).size() + 1;
    std::string bytes;
    bytes.reserve(size);
    for (const Kiln::Text &line : lines.front_)
      appendLine(bytes, line);
    for (std::size_t i = lines.lo_; !raw && i < lines.hi_; ++i)
      appendLine(bytes, lines.back_->at(i));
    const std::string_view older =
        raw && lines.lo_ < lines.hi_ ? lines.back_->rawLines(lines.lo_, lines.hi_) : "";
    replaceFile(Kiln::encodeFS(path), {bytes, older, raw && lines.lo_ < lines.hi_ ? "\n" : ""});
  } catch (const Kiln::IOError &) {
    // Not reported: the history is only lost for this run.
  }
}

} // namespace System::Console::Pelorin::History
