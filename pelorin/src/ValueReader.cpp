/*
 * Parses names, name lists, booleans, optional integers and string literals out of a text,
 * starting at a given position. The public readers hand their work, directly or through readName,
 * to parenthesised, which strips the opening parentheses, runs a lambda on the value itself and
 * then demands the closing ones. A success carries the position after the value into the next
 * step, while a failure in a nested step ends the whole reading as nullopt with no partial result.
 * Nothing is kept between calls, so a caller chains readers by position and can finish with
 * onlySpaceFrom.
 */
#include "ValueReader.hpp"

#include <Kiln/Unicode.hpp>

#include <array>
#include <limits>

namespace System::Console::Pelorin::ValueReader {
namespace {

// The single quote counts as part of a word, so "True'" is one word of five characters and does
// not match True.
bool isWordChar(char32_t c) {
  return Kiln::isAlphaNum(c) || c == U'_' || c == U'\'';
}
bool isDigit(char32_t c) {
  return c >= U'0' && c <= U'9';
}

// Gives s.size() when nothing but white space is left, so callers test the result against the size
// before indexing.
std::size_t skipSpace(Kiln::TextView s, std::size_t pos) {
  while (pos < s.size() && Kiln::isSpace(s[pos]))
    ++pos;
  return pos;
}

// The word starting at pos (after white space): [start, end).
std::pair<std::size_t, std::size_t> wordAt(Kiln::TextView s, std::size_t pos) {
  // If no word character stands here, start equals end, and such an empty word matches no
  // non-empty name.
  const std::size_t start = skipSpace(s, pos);
  std::size_t end = start;
  while (end < s.size() && isWordChar(s[end]))
    ++end;
  return {start, end};
}

// Comparing the lengths first keeps the loop inside both texts. The cast to unsigned char stops a
// name byte above 0x7F from being sign-extended before it meets a code point.
bool wordIs(Kiln::TextView s, std::pair<std::size_t, std::size_t> w, std::string_view name) {
  if (w.second - w.first != name.size())
    return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (s[w.first + i] != static_cast<unsigned char>(name[i]))
      return false;
  return true;
}

// Runs inner inside any number of matching parentheses. None of the values
// read here begins with "(", so the opening parentheses are taken greedily
// and exactly as many closing ones must follow. inner is told how many
// parentheses enclose the value.
template <class T, class F> Reading<T> parenthesised(Kiln::TextView s, std::size_t pos, F &&inner) {
  std::size_t depth = 0;
  pos = skipSpace(s, pos);
  while (pos < s.size() && s[pos] == U'(') {
    ++depth;
    pos = skipSpace(s, pos + 1);
  }
  // inner starts at a non-space character or at the end of the text, so it need not skip space but
  // must check the bounds. For "( (5) )" it gets the position of the 5 and depth 2.
  Reading<T> r = inner(s, pos, depth);
  if (!r)
    return std::nullopt;
  pos = r->second;
  for (; depth > 0; --depth) {
    pos = skipSpace(s, pos);
    if (pos >= s.size() || s[pos] != U')')
      return std::nullopt;
    ++pos;
  }
  // The end of the value is replaced by the position after the last closing parenthesis; at depth
  // 0 it is unchanged, and white space after the value stays unread.
  r->second = pos;
  return r;
}

// Decimal digits at pos, optionally after a minus sign when negative
// numbers are allowed. The number must not run on into a word or a fraction.
Reading<std::int64_t> readInteger(Kiln::TextView s, std::size_t pos, bool allowMinus) {
  bool negative = false;
  if (allowMinus && pos < s.size() && s[pos] == U'-') {
    negative = true;
    pos = skipSpace(s, pos + 1);
  }
  if (pos >= s.size() || !isDigit(s[pos]))
    return std::nullopt;
  constexpr auto maxMagnitude =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const std::uint64_t limit = negative ? maxMagnitude + 1 : maxMagnitude;
  std::uint64_t n = 0;
  while (pos < s.size() && isDigit(s[pos])) {
    const std::uint64_t d = s[pos] - U'0';
    // Tests n * 10 + d > limit without overflowing. For 9223372036854775808 the last step has n =
    // 922337203685477580 and d = 8: the positive limit gives 922337203685477579, so it is refused,
    // while the negative limit, one larger, gives 922337203685477580 and lets it through.
    if (n > (limit - d) / 10)
      return std::nullopt;
    n = n * 10 + d;
    ++pos;
  }
  if (pos < s.size() && isWordChar(s[pos]))
    return std::nullopt;
  // "12.5" is refused, but "12." reads as 12 and leaves the point to the caller.
  if (pos + 1 < s.size() && s[pos] == U'.' && isDigit(s[pos + 1]))
    return std::nullopt;
  // Negating in unsigned arithmetic avoids signed overflow for the lowest value, whose magnitude
  // 2^63 has no positive int64_t.
  const std::int64_t value =
      negative ? static_cast<std::int64_t>(0 - n) : static_cast<std::int64_t>(n);
  return std::pair{value, pos};
}

int digitValue(char32_t c, int base) {
  int v = -1;
  if (c >= U'0' && c <= U'9')
    v = static_cast<int>(c - U'0');
  else if (c >= U'a' && c <= U'f')
    v = static_cast<int>(c - U'a') + 10;
  else if (c >= U'A' && c <= U'F')
    v = static_cast<int>(c - U'A') + 10;
  // Also turns away digits too large for the base: '9' in base 8 gives -1, which ends the number.
  return v < base ? v : -1;
}

// The names of the control codes after a backslash, longest first so that
// "\SOH" is SOH and not SO followed by H.
struct ControlName {
  std::u32string_view name;
  char32_t code;
};
// The size must equal the number of entries: a spare slot would hold an empty name, which matches
// at once and would turn unknown escapes into U+0000.
constexpr std::array<ControlName, 34> controlNames = {{
    {U"NUL", 0x00}, {U"SOH", 0x01}, {U"STX", 0x02}, {U"ETX", 0x03}, {U"EOT", 0x04}, {U"ENQ", 0x05},
    {U"ACK", 0x06}, {U"BEL", 0x07}, {U"DLE", 0x10}, {U"DC1", 0x11}, {U"DC2", 0x12}, {U"DC3", 0x13},
    {U"DC4", 0x14}, {U"NAK", 0x15}, {U"SYN", 0x16}, {U"ETB", 0x17}, {U"CAN", 0x18}, {U"SUB", 0x1A},
    {U"ESC", 0x1B}, {U"DEL", 0x7F}, {U"BS", 0x08},  {U"HT", 0x09},  {U"LF", 0x0A},  {U"VT", 0x0B},
    {U"FF", 0x0C},  {U"CR", 0x0D},  {U"SO", 0x0E},  {U"SI", 0x0F},  {U"EM", 0x19},  {U"FS", 0x1C},
    {U"GS", 0x1D},  {U"RS", 0x1E},  {U"US", 0x1F},  {U"SP", 0x20},
}};

// One escape after a backslash at s[pos]: the character (absent for "\&")
// and the position after the escape; nullopt when the escape is malformed.
std::optional<std::pair<std::optional<char32_t>, std::size_t>> readEscape(Kiln::TextView s,
                                                                          std::size_t pos) {
  if (pos >= s.size())
    return std::nullopt;
  const char32_t c = s[pos];
  switch (c) {
  case U'a':
    return std::pair{std::optional<char32_t>(0x07), pos + 1};
  case U'b':
    return std::pair{std::optional<char32_t>(0x08), pos + 1};
  case U'f':
    return std::pair{std::optional<char32_t>(0x0C), pos + 1};
  case U'n':
    return std::pair{std::optional<char32_t>(0x0A), pos + 1};
  case U'r':
    return std::pair{std::optional<char32_t>(0x0D), pos + 1};
  case U't':
    return std::pair{std::optional<char32_t>(0x09), pos + 1};
  case U'v':
    return std::pair{std::optional<char32_t>(0x0B), pos + 1};
  case U'\\':
  case U'"':
  case U'\'':
    return std::pair{std::optional<char32_t>(c), pos + 1};
  case U'&':
    // Yields no character but still ends the escape before it, so "\SO\&H" is code 0x0E followed
    // by H, where "\SOH" is the single code 0x01.
    return std::pair{std::optional<char32_t>(), pos + 1};
  case U'^': {
    if (pos + 1 >= s.size())
      return std::nullopt;
    // The range '@' to '_' maps onto codes 0 to 31, so "\^A" is 0x41 - 0x40 = 1.
    const char32_t k = s[pos + 1];
    if (k >= U'@' && k <= U'_')
      return std::pair{std::optional<char32_t>(k - U'@'), pos + 2};
    return std::nullopt;
  }
  default:
    break;
  }
  int base = 10;
  std::size_t start = pos;
  // Upper-case X and O can be taken as base prefixes because no entry of controlNames begins with
  // them.
  if (c == U'x' || c == U'X') {
    base = 16;
    ++start;
  } else if (c == U'o' || c == U'O') {
    base = 8;
    ++start;
  }
  if (base != 10 || isDigit(c)) {
    std::size_t i = start;
    std::uint32_t value = 0;
    for (; i < s.size(); ++i) {
      const int d = digitValue(s[i], base);
      if (d < 0)
        break;
      value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
      // Checked after each digit, so value is at most 0x10FFFF before the next multiplication and
      // cannot overflow 32 bits, however many digits follow.
      if (value > 0x10FFFF)
        return std::nullopt;
    }
    // Reached by "\x" or "\o" without a digit; a decimal escape has at least the digit c.
    if (i == start)
      return std::nullopt;
    return std::pair{std::optional<char32_t>(value), i};
  }
  const Kiln::TextView rest = s.substr(pos);
  for (const ControlName &cn : controlNames)
    if (rest.starts_with(cn.name))
      return std::pair{std::optional<char32_t>(cn.code), pos + cn.name.size()};
  return std::nullopt;
}

} // namespace

bool onlySpaceFrom(Kiln::TextView s, std::size_t pos) {
  return skipSpace(s, pos) == s.size();
}

// If names holds duplicates, the lowest index wins. The position returned is just after the word,
// or after the parentheses around it.
Reading<std::size_t> readName(Kiln::TextView s, std::size_t pos,
                              std::span<const std::string_view> names) {
  return parenthesised<std::size_t>(
      s, pos, [&](Kiln::TextView t, std::size_t p, std::size_t) -> Reading<std::size_t> {
        const auto w = wordAt(t, p);
        for (std::size_t i = 0; i < names.size(); ++i)
          if (wordIs(t, w, names[i]))
            return std::pair{i, w.second};
        return std::nullopt;
      });
}

Reading<std::vector<std::size_t>> readNameList(Kiln::TextView s, std::size_t pos,
                                               std::span<const std::string_view> names) {
  using Out = std::vector<std::size_t>;
  return parenthesised<Out>(s, pos,
                            [&](Kiln::TextView t, std::size_t p, std::size_t) -> Reading<Out> {
                              if (p >= t.size() || t[p] != U'[')
                                return std::nullopt;
                              Out out;
                              p = skipSpace(t, p + 1);
                              if (p < t.size() && t[p] == U']')
                                return std::pair{std::move(out), p + 1};
                              for (;;) {
                                auto r = readName(t, p, names);
                                // Also refuses a trailing comma: in "[a,]" readName finds no word
                                // before the bracket. Items may have parentheses of their own, as
                                // in "[(a), b]".
                                if (!r)
                                  return std::nullopt;
                                out.push_back(r->first);
                                p = skipSpace(t, r->second);
                                if (p < t.size() && t[p] == U',') {
                                  ++p;
                                  continue;
                                }
                                if (p < t.size() && t[p] == U']')
                                  return std::pair{std::move(out), p + 1};
                                return std::nullopt;
                              }
                            });
}

Reading<bool> readBool(Kiln::TextView s, std::size_t pos) {
  static constexpr std::array<std::string_view, 2> names = {"False", "True"};
  auto r = readName(s, pos, names);
  if (!r)
    return std::nullopt;
  // Relies on the order of names above, where True has index 1.
  return std::pair{r->first == 1, r->second};
}

Reading<std::optional<std::int64_t>> readOptionalInt(Kiln::TextView s, std::size_t pos) {
  using Out = std::optional<std::int64_t>;
  return parenthesised<Out>(
      s, pos, [](Kiln::TextView t, std::size_t p, std::size_t) -> Reading<Out> {
        const auto w = wordAt(t, p);
        // Success with an empty optional inside, distinct from the outer nullopt that reports
        // unreadable text.
        if (wordIs(t, w, "Nothing"))
          return std::pair{Out(), w.second};
        if (!wordIs(t, w, "Just"))
          return std::nullopt;
        // The argument of Just: a bare number, or a parenthesised one that may
        // be negative.
        auto n = parenthesised<std::int64_t>(
            t, w.second, [](Kiln::TextView u, std::size_t q, std::size_t depth) {
              // depth counts the parentheses after Just and not those around the whole value, so
              // "Just (-5)" is read but "(Just -5)" is refused.
              return readInteger(u, q, depth > 0);
            });
        if (!n)
          return std::nullopt;
        return std::pair{Out(n->first), n->second};
      });
}

Reading<Kiln::Text> readStringLiteral(Kiln::TextView s, std::size_t pos) {
  return parenthesised<Kiln::Text>(
      s, pos, [](Kiln::TextView t, std::size_t p, std::size_t) -> Reading<Kiln::Text> {
        if (p >= t.size() || t[p] != U'"')
          return std::nullopt;
        Kiln::Text out;
        ++p;
        while (p < t.size()) {
          const char32_t c = t[p];
          if (c == U'"')
            return std::pair{std::move(out), p + 1};
          if (c != U'\\') {
            out += c;
            ++p;
            continue;
          }
          // Consuming the whole escape here keeps an escaped quote from reaching the test for the
          // closing quote.
          auto e = readEscape(t, p + 1);
          if (!e)
            return std::nullopt;
          if (e->first)
            out += *e->first;
          p = e->second;
        }
        return std::nullopt; // no closing quote
      });
}

} // namespace System::Console::Pelorin::ValueReader
