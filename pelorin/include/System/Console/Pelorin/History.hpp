// The history: the lines a user entered, newest first, with an optional
// limit on how many it keeps, and the history file.
//
// A History is an immutable value; copying one is O(1) and every operation
// gives a new History that shares what it did not change. Adding the newest
// line and dropping the oldest take constant time (amortised).
//
// The history file is UTF-8 text, one entry per line, newest first, each
// entry followed by a line feed, nothing escaped:
//   - reading decodes with lossy recovery (each undecodable byte becomes
//     U+FFFD), keeps carriage returns and byte-order marks as characters,
//     takes a last line without a line feed as an entry, and never raises an
//     input/output error: a missing or unreadable file gives no lines;
//   - writing encodes every line first, writes a new file beside the target
//     and renames it over the target (a symbolic link is followed, so it
//     stays a link; the target's permissions are kept), so a failed write
//     leaves the old file as it was. Failures are not reported.
#pragma once

#include "pelorin_export.h"

#include <Kiln/List.hpp>
#include <Kiln/Show.hpp>
#include <Kiln/Text.hpp>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace System::Console::Pelorin::History {

class Lines;
class LineIndex;
struct History;
PELORIN_EXPORT void writeHistory(Kiln::TextView path, const History &h);

namespace detail {

// The older lines of a Lines value, newest first. Lines read from a file
// stay as the file's bytes until one is first looked at; then all of them
// are decoded at once. A history that is only added to and written back is
// never decoded: its bytes are copied out as they came in.
class PELORIN_EXPORT LineStore {
public:
  explicit LineStore(std::vector<Kiln::Text> lines);
  // The entries of a history file's bytes (see readHistory).
  explicit LineStore(std::string bytes);

  std::size_t size() const noexcept { return size_; }
  const Kiln::Text &at(std::size_t i) const {
    std::call_once(decoded_, [this] { decodeAll(); });
    return lines_[i];
  }
  // Whether the lines are still the bytes they were read from, and those
  // bytes encode back to themselves once decoded.
  bool rawBytes() const noexcept { return validUtf8_ && size_ > 0; }
  // When rawBytes: lines [lo, hi) (lo < hi) as UTF-8, separated by line
  // feeds, with no line feed after the last.
  std::string_view rawLines(std::size_t lo, std::size_t hi) const;
  // Line i, decoding that line alone.
  Kiln::Text text(std::size_t i) const;
  // As LineIndex::findHolding, over the lines of the store. Well-formed
  // bytes are searched as they are, without decoding a line.
  std::optional<std::size_t> findHolding(Kiln::TextView needle, std::size_t from, std::size_t to,
                                         bool up) const;

private:
  void decodeAll() const;
  // Where each entry starts in bytes_, found when first needed.
  const std::vector<std::size_t> &starts() const;
  // Where entry i ends in bytes_ (before its line feed).
  std::size_t end(std::size_t i) const;

  std::size_t size_ = 0;
  std::string bytes_;      // the file's bytes, when read from one
  bool validUtf8_ = false; // bytes_ decodes without replacements
  mutable std::once_flag indexed_;
  mutable std::vector<std::size_t> starts_;
  mutable std::once_flag decoded_;
  mutable std::vector<Kiln::Text> lines_;
};

} // namespace detail

// A persistent sequence of lines, newest first, with cheap access at both
// ends. The newest lines are a cons list; the older ones a window of a
// shared vector, so dropping the oldest line only narrows the window.
class PELORIN_EXPORT Lines {
public:
  Lines() = default;
  // The lines of v, newest first.
  static Lines fromNewestFirst(std::vector<Kiln::Text> v);
  // The entries of a history file's bytes, newest first, decoded when
  // first looked at.
  static Lines fromFileBytes(std::string bytes);

  std::size_t size() const noexcept { return nFront_ + (hi_ - lo_); }
  bool empty() const noexcept { return size() == 0; }
  // Precondition: not empty.
  const Kiln::Text &newest() const;

  // The sequence with line in front (as the newest).
  Lines pushNewest(Kiln::Text line) const;
  // The sequence without its oldest line (unchanged when empty).
  Lines dropOldest() const;
  // The n newest lines.
  Lines takeNewest(std::size_t n) const;

  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Kiln::Text;
    using difference_type = std::ptrdiff_t;
    using pointer = const Kiln::Text *;
    using reference = const Kiln::Text &;
    const_iterator() = default;
    reference operator*() const { return inFront_ ? *front_ : back_->at(index_); }
    pointer operator->() const { return &**this; }
    const_iterator &operator++() {
      if (inFront_) {
        ++front_;
        if (front_ == Kiln::List<Kiln::Text>::const_iterator())
          inFront_ = false;
      } else {
        ++index_;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const const_iterator &a, const const_iterator &b) {
      return a.inFront_ == b.inFront_ && (a.inFront_ ? a.front_ == b.front_ : a.index_ == b.index_);
    }

  private:
    friend class Lines;
    bool inFront_ = false;
    Kiln::List<Kiln::Text>::const_iterator front_;
    const detail::LineStore *back_ = nullptr;
    std::size_t index_ = 0;
  };
  // Newest first.
  const_iterator begin() const;
  const_iterator end() const;

  friend PELORIN_EXPORT bool operator==(const Lines &a, const Lines &b);

private:
  friend void writeHistory(Kiln::TextView path, const History &h);
  friend class LineIndex;

  Kiln::List<Kiln::Text> front_; // the newest lines, newest first
  std::size_t nFront_ = 0;
  // Older lines, newest first: (*back_)[lo_ .. hi_).
  std::shared_ptr<const detail::LineStore> back_;
  std::size_t lo_ = 0;
  std::size_t hi_ = 0;
};

// Random access to the lines of a Lines value (0 the newest) and a search
// through their text, for walking a long history. Made in time
// proportional to the lines added in front of those read from a file; a
// line read from a file is decoded only when it is asked for, and a search
// goes through the file's bytes without decoding them.
class PELORIN_EXPORT LineIndex {
public:
  explicit LineIndex(Lines lines);

  std::size_t size() const noexcept { return lines_.size(); }
  // Line i.
  Kiln::Text text(std::size_t i) const;
  // The nearest line in [from, to) whose text holds needle: going up from
  // `from` (towards older lines) when up, else down from to - 1; absent
  // when there is none.
  std::optional<std::size_t> findHolding(Kiln::TextView needle, std::size_t from, std::size_t to,
                                         bool up) const;

private:
  Lines lines_;
  std::vector<const Kiln::Text *> front_; // the lines of lines_.front_
};

struct History {
  Lines histLines;                       // newest first
  std::optional<std::int64_t> stifleAmt; // the line limit; absent: none

  friend bool operator==(const History &, const History &) = default;
};

// No lines, no limit.
inline const History emptyHistory{};

// line as the newest; with a limit n, the oldest line goes when there are
// more than n (a limit of 0 or less keeps the history empty).
PELORIN_EXPORT History addHistory(Kiln::Text line, const History &h);
// h unchanged when its newest line equals line, else addHistory.
PELORIN_EXPORT History addHistoryUnlessConsecutiveDupe(Kiln::Text line, const History &h);
// Every line equal to line removed, then addHistory.
PELORIN_EXPORT History addHistoryRemovingAllDupes(Kiln::Text line, const History &h);
// The n newest lines (none when n <= 0) and the limit n; absent: every line
// and no limit.
PELORIN_EXPORT History stifleHistory(std::optional<std::int64_t> limit, const History &h);
inline std::optional<std::int64_t> stifleAmount(const History &h) {
  return h.stifleAmt;
}
// The lines, newest first.
PELORIN_EXPORT std::vector<Kiln::Text> historyLines(const History &h);

// The lines of the history file at path, with no limit; a missing or
// unreadable file gives no lines. Only failures that are not input/output
// failures propagate.
PELORIN_EXPORT History readHistory(Kiln::TextView path);
// Replaces the history file at path with the lines of h (all of them,
// whatever the limit). Input/output failures (a line UTF-8 cannot encode, a
// directory that is missing or read-only) leave the old file as it was and
// are not reported.
PELORIN_EXPORT void writeHistory(Kiln::TextView path, const History &h);

// What readHistory found, for a caller that must not write back over a file
// it could not read.
enum class HistoryFileStatus {
  Missing,    // nothing exists at the path: the history is empty
  Read,       // the file was read
  Unreadable, // something exists at the path but could not be read as a
              // file (no permission, a directory, an I/O error)
};
struct HistoryFile {
  HistoryFileStatus status;
  History history; // empty unless status is Read
};
PELORIN_EXPORT HistoryFile readHistoryFile(Kiln::TextView path);

} // namespace System::Console::Pelorin::History

// A History shows as the list of its lines, newest first: ["b","a"].
template <> struct Kiln::Show<System::Console::Pelorin::History::History> {
  static std::string showsPrec(int, const System::Console::Pelorin::History::History &h) {
    return Kiln::showListOf(h.histLines);
  }
};
