// Completion functions: the candidates offered for the word at the cursor,
// the builders that cut that word out of the line, and file-name completion.
//
// A CompletionFunction gets the text left of the cursor reversed (the
// character next to the cursor first) and the text right of it, and gives
// the part of the left text it did not consume (still reversed) and its
// candidates, in its own order. The completion command replaces the consumed
// text (always the text right before the cursor) by a candidate's
// replacement and never touches the text right of the cursor.
//
// The builders run the word through an optional escape character: with one,
// an escaped break character (or escape character) belongs to the word and
// loses its escape, and the same characters are escaped again in every
// replacement. completeQuotedWord completes inside an open quote; its
// replacements always open with a double quote, also when the user typed a
// single quote, and close with one when the candidate is finished.
//
// The candidates travel as a CompletionList, which a std::vector of
// Completion converts to and from. A list of file names holds the names as
// the directory gave them, a few bytes each, and makes each candidate's
// texts when it is read; escaping and quoting a list change its
// replacements as they are read. So a directory of 100,000 files costs
// little until its candidates are shown.
//
// completeFilename and listFiles read the file system (never write it).
// listFiles gives no candidates for a directory part that does not exist or
// is not a directory, nor for a directory that cannot be listed (the
// completion command then rings the bell and the line stays). Names go to
// the system and come back through the file-system encoding, so a name that
// is not valid in it completes to its own bytes.
#pragma once

#include "pelorin_export.h"

#include <Kiln/Show.hpp>
#include <Kiln/Text.hpp>

#include <compare>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace System::Console::Pelorin::Completion {

struct Completion {
  Kiln::Text replacement; // put in place of the consumed text
  Kiln::Text display;     // shown when the candidates are listed
  bool isFinished;        // true: a space follows it when inserted

  friend bool operator==(const Completion &, const Completion &) = default;
  // By replacement, then display, then isFinished (false first).
  friend std::strong_ordering operator<=>(const Completion &, const Completion &) = default;
};

namespace detail {
class CandidateSource;
} // namespace detail

// Candidates in order: a value (copying shares them) read one candidate at
// a time, or every replacement or display in turn without a text apiece.
class PELORIN_EXPORT CompletionList {
public:
  CompletionList();
  CompletionList(std::vector<Completion> cs);
  CompletionList(std::initializer_list<Completion> cs);
  operator std::vector<Completion>() const;

  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  // Candidate i (i < size()).
  Completion operator[](std::size_t i) const;
  Completion front() const { return (*this)[0]; }

  // Calls f(i, text) with each replacement (display) in order; the text
  // lasts for the call.
  using TextVisitor = std::function<void(std::size_t, Kiln::TextView)>;
  void forEachReplacement(const TextVisitor &f) const;
  void forEachDisplay(const TextVisitor &f) const;

  // The same candidates, each replacement r changed by f(r, isFinished,
  // out), which writes the new replacement into the empty text out, when it
  // is read.
  using ReplacementChange = std::function<void(Kiln::TextView, bool, Kiln::Text &)>;
  CompletionList changeReplacements(ReplacementChange f) const;

  class const_iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Completion;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Completion;
    const_iterator() = default;
    Completion operator*() const { return (*list_)[i_]; }
    const_iterator &operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++i_;
      return old;
    }
    friend bool operator==(const const_iterator &a, const const_iterator &b) {
      return a.i_ == b.i_;
    }

  private:
    friend class CompletionList;
    const_iterator(const CompletionList *list, std::size_t i) : list_(list), i_(i) {}
    const CompletionList *list_ = nullptr;
    std::size_t i_ = 0;
  };
  using iterator = const_iterator;
  using value_type = Completion;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  friend PELORIN_EXPORT bool operator==(const CompletionList &a, const CompletionList &b);

private:
  friend PELORIN_EXPORT CompletionList listFiles(Kiln::TextView path);
  explicit CompletionList(std::shared_ptr<const detail::CandidateSource> source);
  std::shared_ptr<const detail::CandidateSource> source_; // null: none
};

// (the unconsumed part of the left text, reversed; the candidates)
using CompletionResult = std::pair<Kiln::Text, CompletionList>;
// (left text reversed, right text) to the result.
using CompletionFunction = std::function<CompletionResult(Kiln::TextView, Kiln::TextView)>;
// A word (and, for the ...WithPrev builders, the reversed text left of it
// first) to candidates.
using WordCompleter = std::function<CompletionList(Kiln::TextView)>;
using WordWithPrevCompleter = std::function<CompletionList(Kiln::TextView, Kiln::TextView)>;
using BreakTest = std::function<bool(char32_t)>;

// Consumes nothing, offers nothing.
PELORIN_EXPORT CompletionResult noCompletion(Kiln::TextView left, Kiln::TextView right);

// The finished candidate s, shown as s.
PELORIN_EXPORT Completion simpleCompletion(Kiln::Text s);

// a's result, unless a offers no candidate: then b's whole result (b runs
// only then).
PELORIN_EXPORT CompletionFunction fallbackCompletion(CompletionFunction a, CompletionFunction b);

// The word before the cursor ends at the nearest unescaped break character;
// f gets the word, and the text from that break character on is left
// unconsumed.
PELORIN_EXPORT CompletionFunction completeWord(std::optional<char32_t> escape,
                                               Kiln::TextView breakChars, WordCompleter f);
PELORIN_EXPORT CompletionFunction completeWord_(std::optional<char32_t> escape, BreakTest isBreak,
                                                WordCompleter f);
// The same; g also gets the unconsumed left text (reversed) before the word.
PELORIN_EXPORT CompletionFunction completeWordWithPrev(std::optional<char32_t> escape,
                                                       Kiln::TextView breakChars,
                                                       WordWithPrevCompleter g);
PELORIN_EXPORT CompletionFunction completeWordWithPrev_(std::optional<char32_t> escape,
                                                        BreakTest isBreak, WordWithPrevCompleter g);

// Inside an open quote (an odd number of unescaped quote characters before
// the cursor), f completes the text after the quote and the quote is
// consumed with it; otherwise alt gets the whole input.
PELORIN_EXPORT CompletionFunction completeQuotedWord(std::optional<char32_t> escape,
                                                     Kiln::TextView quoteChars, WordCompleter f,
                                                     CompletionFunction alt);

// The 14 characters that end a file name being typed: space, tab, line feed,
// ` @ $ > < = ; | & { (.
inline constexpr Kiln::TextView filenameWordBreakChars = U" \t\n`@$><=;|&{(";

// File-name completion: inside quotes the quoted word, elsewhere the word cut
// at the two quote characters and filenameWordBreakChars, backslash
// escaping; candidates from listFiles.
PELORIN_EXPORT CompletionResult completeFilename(Kiln::TextView left, Kiln::TextView right);

// The names in the directory part of path that begin with its file-name
// part, in the directory's order. A leading "~/" reads the home directory
// but stays in the replacements; a directory gets a trailing '/' and is not
// finished. A directory that cannot be listed gives none.
PELORIN_EXPORT CompletionList listFiles(Kiln::TextView path);

PELORIN_EXPORT std::string showCompletion(int d, const Completion &c);

} // namespace System::Console::Pelorin::Completion

// Completion {replacement = "x", display = "x", isFinished = True},
// parenthesised at precedence above 10.
template <> struct Kiln::Show<System::Console::Pelorin::Completion::Completion> {
  static std::string showsPrec(int d, const System::Console::Pelorin::Completion::Completion &c) {
    return System::Console::Pelorin::Completion::showCompletion(d, c);
  }
};
