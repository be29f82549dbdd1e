#include <System/Console/Pelorin/Completion.hpp>

#include <System/Wayname/Posix.hpp>

#include <Kiln/Encoding.hpp>
#include <Kiln/Exception.hpp>
#include <Kiln/System.hpp>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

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
template <class Test>
std::pair<Kiln::Text, Kiln::Text> escapedBreak(std::optional<char32_t> escape, const Test &isBreak,
                                               Kiln::TextView left) {
  auto [word, at] = collectUntil(escape, isBreak, left);
  std::reverse(word.begin(), word.end());
  return {std::move(word), Kiln::Text(left.substr(at))};
}

// Every character that is the escape character or passes the test gets the
// escape character in front of it.
template <class Test>
CompletionList escapeReplacement(std::optional<char32_t> escape, Test needsEscape,
                                 const CompletionList &cs) {
  if (!escape)
    return cs;
  return cs.changeReplacements(
      [e = *escape, needsEscape = std::move(needsEscape)](Kiln::TextView r, bool, Kiln::Text &out) {
        for (const char32_t x : r) {
          if (x == e || needsEscape(x))
            out += e;
          out += x;
        }
      });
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

// A double quote before each replacement, and after it when finished.
CompletionList addQuotes(const CompletionList &cs) {
  return cs.changeReplacements([](Kiln::TextView r, bool finished, Kiln::Text &out) {
    out += U'"';
    out += r;
    if (finished)
      out += U'"';
  });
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

} // namespace

// ---------------------------------------------------------------------------
// Candidate lists

namespace detail {

// Where a CompletionList's candidates come from.
class CandidateSource {
public:
  CandidateSource() = default;
  CandidateSource(const CandidateSource &) = delete;
  CandidateSource &operator=(const CandidateSource &) = delete;
  virtual ~CandidateSource() = default;

  virtual std::size_t size() const = 0;
  virtual Completion at(std::size_t i) const = 0;
  virtual bool isFinished(std::size_t i) const { return at(i).isFinished; }
  virtual void forEachReplacement(const CompletionList::TextVisitor &f) const {
    for (std::size_t i = 0; i < size(); ++i)
      f(i, at(i).replacement);
  }
  virtual void forEachDisplay(const CompletionList::TextVisitor &f) const {
    for (std::size_t i = 0; i < size(); ++i)
      f(i, at(i).display);
  }
};

} // namespace detail

namespace {

// Candidates given as values.
class Given final : public detail::CandidateSource {
public:
  explicit Given(std::vector<Completion> cs) : cs_(std::move(cs)) {}
  std::size_t size() const override { return cs_.size(); }
  Completion at(std::size_t i) const override { return cs_[i]; }
  bool isFinished(std::size_t i) const override { return cs_[i].isFinished; }
  void forEachReplacement(const CompletionList::TextVisitor &f) const override {
    for (std::size_t i = 0; i < cs_.size(); ++i)
      f(i, cs_[i].replacement);
  }
  void forEachDisplay(const CompletionList::TextVisitor &f) const override {
    for (std::size_t i = 0; i < cs_.size(); ++i)
      f(i, cs_[i].display);
  }

private:
  std::vector<Completion> cs_;
};

// Another list's candidates with their replacements changed.
class Changed final : public detail::CandidateSource {
public:
  Changed(std::shared_ptr<const detail::CandidateSource> base, CompletionList::ReplacementChange f)
      : base_(std::move(base)), f_(std::move(f)) {}
  std::size_t size() const override { return base_->size(); }
  Completion at(std::size_t i) const override {
    Completion c = base_->at(i);
    Kiln::Text r;
    f_(c.replacement, c.isFinished, r);
    c.replacement = std::move(r);
    return c;
  }
  bool isFinished(std::size_t i) const override { return base_->isFinished(i); }
  void forEachReplacement(const CompletionList::TextVisitor &f) const override {
    Kiln::Text r; // reused: no text is made per candidate
    base_->forEachReplacement([&](std::size_t i, Kiln::TextView from) {
      r.clear();
      f_(from, base_->isFinished(i), r);
      f(i, r);
    });
  }
  void forEachDisplay(const CompletionList::TextVisitor &f) const override {
    base_->forEachDisplay(f);
  }

private:
  std::shared_ptr<const detail::CandidateSource> base_;
  CompletionList::ReplacementChange f_;
};

// The names listFiles found, as the directory gave them, one after the
// other: a candidate's replacement is the typed directory part followed by
// the name (and '/' for a directory), its display the name.
class Names final : public detail::CandidateSource {
public:
  explicit Names(Kiln::Text head) : head_(std::move(head)) {
    // Names of ASCII bytes alone are decoded by widening them, when the
    // file-system encoding reads ASCII as itself (any the locale gives).
    std::string ascii;
    for (int c = 1; c < 0x80; ++c)
      ascii += static_cast<char>(c);
    const Kiln::Text decoded = Kiln::decodeFS(ascii);
    asciiAsItself_ =
        decoded.size() == ascii.size() && std::equal(ascii.begin(), ascii.end(), decoded.begin());
  }

  // Adds the name (a directory or not).
  void add(std::string_view name, bool directory) {
    const std::size_t record = 2 + name.size();
    if (chunks_.empty() || chunks_.back().size() + record > chunkSize) {
      // A full chunk stays where it is: adding never copies what was added.
      if (chunks_.size() == maxChunks)
        throw std::length_error("listFiles: more names than a listing holds");
      chunks_.emplace_back();
      chunks_.back().reserve(chunkSize);
    }
    std::string &chunk = chunks_.back();
    starts_.push_back(static_cast<std::uint32_t>((chunks_.size() - 1) << 16 | chunk.size()));
    chunk += static_cast<char>(directory);
    chunk += static_cast<char>(std::min<std::size_t>(name.size(), 255));
    chunk.append(name.substr(0, 255));
  }
  // Whether the name, decoded, begins with prefix (checked on the bytes
  // when both are ASCII).
  bool begins(std::string_view name, Kiln::TextView prefix) const {
    if (asciiAsItself_ && isAscii(name)) {
      if (name.size() < prefix.size())
        return false;
      for (std::size_t i = 0; i < prefix.size(); ++i)
        if (static_cast<char32_t>(name[i]) != prefix[i])
          return false;
      return true;
    }
    return Kiln::TextView(Kiln::decodeFS(name)).starts_with(prefix);
  }

  std::size_t size() const override { return starts_.size(); }
  Completion at(std::size_t i) const override {
    Kiln::Text name;
    appendName(i, name);
    Kiln::Text replacement = head_ + name;
    if (isDirectory(i))
      replacement += U'/';
    return Completion{std::move(replacement), std::move(name), !isDirectory(i)};
  }
  bool isFinished(std::size_t i) const override { return !isDirectory(i); }
  void forEachReplacement(const CompletionList::TextVisitor &f) const override {
    Kiln::Text r = head_;
    for (std::size_t i = 0; i < size(); ++i) {
      r.resize(head_.size());
      appendName(i, r);
      if (isDirectory(i))
        r += U'/';
      f(i, r);
    }
  }
  void forEachDisplay(const CompletionList::TextVisitor &f) const override {
    Kiln::Text d;
    for (std::size_t i = 0; i < size(); ++i) {
      d.clear();
      appendName(i, d);
      f(i, d);
    }
  }

private:
  // Names are stored one after the other in chunks of chunkSize bytes, each
  // as a byte telling whether it is a directory, its length (at most 255, as
  // the system's names), and its bytes.
  // A name's start is its chunk's index and its offset there, in 16 bits
  // each.
  static constexpr std::size_t chunkSize = std::size_t{1} << 16;
  static constexpr std::size_t maxChunks = std::size_t{1} << 16;

  static bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
  }
  const char *record(std::size_t i) const {
    return chunks_[starts_[i] >> 16].data() + (starts_[i] & 0xFFFF);
  }
  bool isDirectory(std::size_t i) const { return record(i)[0] != 0; }
  std::string_view name(std::size_t i) const {
    const char *r = record(i);
    return {r + 2, static_cast<unsigned char>(r[1])};
  }
  void appendName(std::size_t i, Kiln::Text &out) const {
    const std::string_view n = name(i);
    if (asciiAsItself_ && isAscii(n)) {
      const std::size_t at = out.size();
      out.resize(at + n.size());
      std::copy(n.begin(), n.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      out += Kiln::decodeFS(n);
    }
  }

  Kiln::Text head_;
  bool asciiAsItself_ = false;
  std::vector<std::string> chunks_;
  std::deque<std::uint32_t> starts_; // grows without moving what it holds
};

} // namespace

CompletionList::CompletionList() = default;

CompletionList::CompletionList(std::vector<Completion> cs)
    : source_(cs.empty() ? nullptr : std::make_shared<const Given>(std::move(cs))) {}

CompletionList::CompletionList(std::initializer_list<Completion> cs)
    : CompletionList(std::vector<Completion>(cs)) {}

CompletionList::CompletionList(std::shared_ptr<const detail::CandidateSource> source)
    : source_(source && source->size() > 0 ? std::move(source) : nullptr) {}

CompletionList::operator std::vector<Completion>() const {
  return std::vector<Completion>(begin(), end());
}

std::size_t CompletionList::size() const noexcept {
  return source_ ? source_->size() : 0;
}

Completion CompletionList::operator[](std::size_t i) const {
  return source_->at(i);
}

void CompletionList::forEachReplacement(const TextVisitor &f) const {
  if (source_)
    source_->forEachReplacement(f);
}

void CompletionList::forEachDisplay(const TextVisitor &f) const {
  if (source_)
    source_->forEachDisplay(f);
}

CompletionList CompletionList::changeReplacements(ReplacementChange f) const {
  if (!source_)
    return *this;
  return CompletionList(std::make_shared<const Changed>(source_, std::move(f)));
}

bool operator==(const CompletionList &a, const CompletionList &b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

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

namespace {

// The general word builder, over any break test (kept as its own type, so
// that testing each character of every replacement costs no indirect call).
template <class Test>
CompletionFunction wordBuilder(std::optional<char32_t> escape, Test isBreak,
                               WordWithPrevCompleter g) {
  return [escape, isBreak = std::move(isBreak), g = std::move(g)](Kiln::TextView left,
                                                                  Kiln::TextView) {
    auto [word, rest] = escapedBreak(escape, isBreak, left);
    const CompletionList cs = g(rest, word);
    return CompletionResult{std::move(rest), escapeReplacement(escape, isBreak, cs)};
  };
}

// A test for membership of a small set of characters.
// ASCII characters are looked up in a bit set: every character of every
// replacement is tested when the replacements are escaped.
struct OneOf {
  explicit OneOf(Kiln::Text chars) : set(std::move(chars)) {
    for (const char32_t c : set)
      if (c < 128)
        ascii[c / 64] |= std::uint64_t{1} << (c % 64);
  }
  bool operator()(char32_t c) const {
    if (c < 128)
      return (ascii[c / 64] >> (c % 64)) & 1;
    return isOneOf(set, c);
  }
  Kiln::Text set;
  std::uint64_t ascii[2] = {0, 0};
};

} // namespace

CompletionFunction completeWordWithPrev_(std::optional<char32_t> escape, BreakTest isBreak,
                                         WordWithPrevCompleter g) {
  return wordBuilder(escape, std::move(isBreak), std::move(g));
}

CompletionFunction completeWordWithPrev(std::optional<char32_t> escape, Kiln::TextView breakChars,
                                        WordWithPrevCompleter g) {
  return wordBuilder(escape, OneOf{Kiln::Text(breakChars)}, std::move(g));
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
    const CompletionList cs = addQuotes(escapeReplacement(
        escape, [quotes](char32_t c) { return isOneOf(quotes, c); }, f(word)));
    return CompletionResult{Kiln::Text(split->second), cs};
  };
}

CompletionResult completeFilename(Kiln::TextView left, Kiln::TextView right) {
  const CompletionFunction unquoted = completeWord(
      backslash, Kiln::Text(fileQuoteChars) + Kiln::Text(filenameWordBreakChars), listFiles);
  return completeQuotedWord(backslash, fileQuoteChars, listFiles, unquoted)(left, right);
}

CompletionList listFiles(Kiln::TextView path) {
  const auto [dir, name] = P::splitFileName(path);
  const Kiln::Text toRead = fixPath(dir);
  if (!isDirectory(toRead))
    return {};
  // The replacement of a name is replaceFileName of the typed path and the
  // name: the typed directory part (empty without a '/'), then the name.
  auto names = std::make_shared<Names>(Kiln::Text(P::splitFileName_(path).first));
  try {
    Kiln::forEachDirectoryEntry(Kiln::encodeFS(toRead), [&](const Kiln::DirectoryEntry &e) {
      if (names->begins(e.name(), name))
        names->add(e.name(), e.isDirectory());
    });
  } catch (const Kiln::IOError &) {
    // A directory that may not be listed (or fails part-way) offers nothing,
    // as one that does not exist: the request goes on.
    return {};
  }
  return CompletionList(std::move(names));
}

std::string showCompletion(int d, const Completion &c) {
  return Kiln::showRecord(d, "Completion", Kiln::field("replacement", c.replacement),
                          Kiln::field("display", c.display),
                          Kiln::field("isFinished", c.isFinished));
}

} // namespace System::Console::Pelorin::Completion
