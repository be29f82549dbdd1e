#include <System/Console/Pelorin/Completion.hpp>

#include <System/Wayname/Posix.hpp>

#include <Kiln/Encoding.hpp>
#include <Kiln/Exception.hpp>
#include <Kiln/System.hpp>

#include <algorithm>

namespace System::Console::Pelorin::Completion {
namespace {

namespace P = System::Wayname::Posix;

constexpr char32_t backslash = U'\\';
constexpr Kiln::TextView fileQuoteChars = U"\"'";

bool isOneOf(Kiln::TextView set, char32_t c) {
  return set.find(c) != Kiln::TextView::npos;
}

// Walks the reversed text s from its start, collecting the word before the
// nearest character that stops (an unescaped one; an escape before a
// stopping character or another escape is dropped and the character kept).
// Gives the word (reversed, as collected) and the index of the stopping
// character, or s.size() when none stops.
template <class Stops>
std::pair<Kiln::Text, std::size_t> collectUntil(std::optional<char32_t> escape, const Stops &stops,
                                                Kiln::TextView s) {
  Kiln::Text word;
  std::size_t i = 0;
  while (i < s.size()) {
    const char32_t c = s[i];
    if (escape && i + 1 < s.size() && s[i + 1] == *escape && (c == *escape || stops(c))) {
      word += c;
      i += 2;
      continue;
    }
    if (stops(c))
      break;
    word += c;
    ++i;
  }
  return {std::move(word), i};
}

// The word before the cursor (in reading order) and the rest of the left
// text (reversed), the rest starting at the break character.
std::pair<Kiln::Text, Kiln::Text> escapedBreak(std::optional<char32_t> escape,
                                               const BreakTest &isBreak, Kiln::TextView left) {
  auto [word, at] = collectUntil(escape, isBreak, left);
  std::reverse(word.begin(), word.end());
  return {std::move(word), Kiln::Text(left.substr(at))};
}

// Every character that is the escape character or passes the test gets the
// escape character in front of it.
template <class Test>
std::vector<Completion> escapeReplacement(std::optional<char32_t> escape, const Test &needsEscape,
                                          std::vector<Completion> cs) {
  if (!escape)
    return cs;
  for (Completion &c : cs) {
    Kiln::Text out;
    out.reserve(c.replacement.size());
    for (const char32_t x : c.replacement) {
      if (x == *escape || needsEscape(x))
        out += *escape;
      out += x;
    }
    c.replacement = std::move(out);
  }
  return cs;
}

// The nearest unescaped quote in the reversed text s: the text collected
// before it (reversed) and the text after it; absent when there is none.
std::optional<std::pair<Kiln::Text, Kiln::TextView>>
splitAtQuote(std::optional<char32_t> escape, Kiln::TextView quotes, Kiln::TextView s) {
  auto [word, at] = collectUntil(
      escape, [&](char32_t c) { return isOneOf(quotes, c); }, s);
  if (at == s.size())
    return std::nullopt;
  return std::pair{std::move(word), s.substr(at + 1)};
}

// Whether the reversed text s holds an even number of unescaped quotes.
bool isUnquoted(std::optional<char32_t> escape, Kiln::TextView quotes, Kiln::TextView s) {
  bool unquoted = true;
  while (auto split = splitAtQuote(escape, quotes, s)) {
    unquoted = !unquoted;
    s = split->second;
  }
  return unquoted;
}

// A double quote before the replacement, and after it when finished.
Completion addQuotes(Completion c) {
  c.replacement = U"\"" + c.replacement;
  if (c.isFinished)
    c.replacement += U'"';
  return c;
}

Kiln::Text homeDirectory() {
  return Kiln::decodeFS(Kiln::getHomeDirectory());
}

// The directory to read for the typed directory part: "~/" stands for the
// home directory.
Kiln::Text fixPath(const Kiln::Text &dir) {
  if (dir.size() >= 2 && dir[0] == U'~' && dir[1] == U'/')
    return P::combine(homeDirectory(), Kiln::TextView(dir).substr(2));
  return dir;
}

// Whether path names a directory; a path the file-system encoding cannot
// hold names nothing.
bool isDirectory(Kiln::TextView path) {
  try {
    return Kiln::doesDirectoryExist(Kiln::encodeFS(path));
  } catch (const Kiln::IOError &) {
    return false;
  }
}

// The candidate for the name e found for the typed path.
Completion setReplacement(Kiln::TextView typed, const Kiln::Text &e, bool directory) {
  if (directory)
    return Completion{P::replaceFileName(typed, P::addTrailingPathSeparator(e)), e, false};
  return Completion{P::replaceFileName(typed, e), e, true};
}

} // namespace

CompletionResult noCompletion(Kiln::TextView left, Kiln::TextView) {
  return {Kiln::Text(left), {}};
}

Completion simpleCompletion(Kiln::Text s) {
  return Completion{s, s, true};
}

CompletionFunction fallbackCompletion(CompletionFunction a, CompletionFunction b) {
  return [a = std::move(a), b = std::move(b)](Kiln::TextView left, Kiln::TextView right) {
    CompletionResult r = a(left, right);
    if (r.second.empty())
      return b(left, right);
    return r;
  };
}

CompletionFunction completeWordWithPrev_(std::optional<char32_t> escape, BreakTest isBreak,
                                         WordWithPrevCompleter g) {
  return [escape, isBreak = std::move(isBreak), g = std::move(g)](Kiln::TextView left,
                                                                  Kiln::TextView) {
    auto [word, rest] = escapedBreak(escape, isBreak, left);
    std::vector<Completion> cs = g(rest, word);
    return CompletionResult{std::move(rest), escapeReplacement(escape, isBreak, std::move(cs))};
  };
}

CompletionFunction completeWordWithPrev(std::optional<char32_t> escape, Kiln::TextView breakChars,
                                        WordWithPrevCompleter g) {
  return completeWordWithPrev_(
      escape, [set = Kiln::Text(breakChars)](char32_t c) { return isOneOf(set, c); }, std::move(g));
}

CompletionFunction completeWord_(std::optional<char32_t> escape, BreakTest isBreak,
                                 WordCompleter f) {
  return completeWordWithPrev_(
      escape, std::move(isBreak),
      [f = std::move(f)](Kiln::TextView, Kiln::TextView word) { return f(word); });
}

CompletionFunction completeWord(std::optional<char32_t> escape, Kiln::TextView breakChars,
                                WordCompleter f) {
  return completeWordWithPrev(
      escape, breakChars,
      [f = std::move(f)](Kiln::TextView, Kiln::TextView word) { return f(word); });
}

CompletionFunction completeQuotedWord(std::optional<char32_t> escape, Kiln::TextView quoteChars,
                                      WordCompleter f, CompletionFunction alt) {
  return [escape, quotes = Kiln::Text(quoteChars), f = std::move(f),
          alt = std::move(alt)](Kiln::TextView left, Kiln::TextView right) {
    auto split = splitAtQuote(escape, quotes, left);
    if (!split || !isUnquoted(escape, quotes, split->second))
      return alt(left, right);
    Kiln::Text word = std::move(split->first);
    std::reverse(word.begin(), word.end());
    std::vector<Completion> cs = escapeReplacement(
        escape, [&](char32_t c) { return isOneOf(quotes, c); }, f(word));
    for (Completion &c : cs)
      c = addQuotes(std::move(c));
    return CompletionResult{Kiln::Text(split->second), std::move(cs)};
  };
}

CompletionResult completeFilename(Kiln::TextView left, Kiln::TextView right) {
  const CompletionFunction unquoted = completeWord(
      backslash, Kiln::Text(fileQuoteChars) + Kiln::Text(filenameWordBreakChars), listFiles);
  return completeQuotedWord(backslash, fileQuoteChars, listFiles, unquoted)(left, right);
}

std::vector<Completion> listFiles(Kiln::TextView path) {
  const auto [dir, name] = P::splitFileName(path);
  const Kiln::Text toRead = fixPath(dir);
  if (!isDirectory(toRead))
    return {};
  std::vector<Kiln::Text> kept;
  for (const std::string &entry : Kiln::listDirectory(Kiln::encodeFS(toRead))) {
    Kiln::Text e = Kiln::decodeFS(entry);
    if (Kiln::TextView(e).starts_with(name))
      kept.push_back(std::move(e));
  }
  std::vector<Completion> out;
  out.reserve(kept.size());
  for (const Kiln::Text &e : kept)
    out.push_back(setReplacement(path, e, isDirectory(P::combine(toRead, e))));
  return out;
}

std::string showCompletion(int d, const Completion &c) {
  return Kiln::showRecord(d, "Completion", Kiln::field("replacement", c.replacement),
                          Kiln::field("display", c.display),
                          Kiln::field("isFinished", c.isFinished));
}

} // namespace System::Console::Pelorin::Completion
