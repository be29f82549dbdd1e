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
// completeFilename and listFiles read the file system (never write it).
// listFiles gives no candidates for a directory part that does not exist or
// is not a directory; a directory that exists but cannot be listed raises
// its IOError (errno and path), which ends the request reading the line.
// Names go to the system and come back through the file-system encoding, so
// a name that is not valid in it completes to its own bytes.
#pragma once

#include "pelorin_export.h"

#include <Kiln/Show.hpp>
#include <Kiln/Text.hpp>

#include <compare>
#include <functional>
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

// (the unconsumed part of the left text, reversed; the candidates)
using CompletionResult = std::pair<Kiln::Text, std::vector<Completion>>;
// (left text reversed, right text) to the result.
using CompletionFunction = std::function<CompletionResult(Kiln::TextView, Kiln::TextView)>;
// A word (and, for the ...WithPrev builders, the reversed text left of it
// first) to candidates.
using WordCompleter = std::function<std::vector<Completion>(Kiln::TextView)>;
using WordWithPrevCompleter =
    std::function<std::vector<Completion>(Kiln::TextView, Kiln::TextView)>;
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
// finished.
PELORIN_EXPORT std::vector<Completion> listFiles(Kiln::TextView path);

PELORIN_EXPORT std::string showCompletion(int d, const Completion &c);

} // namespace System::Console::Pelorin::Completion

// Completion {replacement = "x", display = "x", isFinished = True},
// parenthesised at precedence above 10.
template <> struct Kiln::Show<System::Console::Pelorin::Completion::Completion> {
  static std::string showsPrec(int d, const System::Console::Pelorin::Completion::Completion &c) {
    return System::Console::Pelorin::Completion::showCompletion(d, c);
  }
};
