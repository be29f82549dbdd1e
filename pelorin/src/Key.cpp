/*
 * Converts between key names and key values, and stores sequences of keys compactly. parseKey
 * reads the last dash-separated piece as the base key and the earlier ones as modifiers, then has
 * canonicalizeKey fold control or shift into a character; showKey builds a name from a key.
 * KeyBlock keeps one unit per key: a plain character below aside stands for itself, while any
 * other key goes to a side vector and its unit is aside plus its index there. Reading, slicing and
 * replacing all depend on that split.
 */
#include <System/Console/Pelorin/Key.hpp>

#include <Kiln/Unicode.hpp>
#include <Kiln/Utf8.hpp>

#include <array>
#include <limits>
#include <utility>
#include <vector>

namespace System::Console::Pelorin::Key {
namespace {

using Tag = BaseKey::Tag;

// Base-key names, compared with the lower-cased base piece of a key name.
const std::array<std::pair<Kiln::TextView, BaseKey>, 18> specialKeys = {{
    {U"left", LeftKey},
    {U"right", RightKey},
    {U"down", DownKey},
    {U"up", UpKey},
    {U"killline", KillLine},
    {U"home", Home},
    {U"end", End},
    {U"pagedown", PageDown},
    {U"pageup", PageUp},
    {U"backspace", Backspace},
    {U"delete", Delete},
    {U"return", KeyChar(0x0A)},
    {U"enter", KeyChar(0x0A)},
    {U"tab", KeyChar(0x09)},
    {U"esc", KeyChar(0x1B)},
    {U"escape", KeyChar(0x1B)},
    {U"reversesearchhistory", SearchReverse},
    {U"forwardsearchhistory", SearchForward},
}};

Kiln::Text lowerCase(Kiln::TextView s) {
  Kiln::Text out;
  out.reserve(s.size());
  for (char32_t c : s)
    out += Kiln::toLower(c);
  return out;
}

// A function-key number: one or more ASCII decimal digits (leading zeros
// allowed) that fit the machine integer. Signs and other notations are not
// key names; a number that does not fit names no key.
std::optional<std::int64_t> readFunKeyNumber(Kiln::TextView digits) {
  if (digits.empty())
    return std::nullopt;
  constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t n = 0;
  for (char32_t c : digits) {
    if (c < U'0' || c > U'9')
      return std::nullopt;
    const std::uint64_t d = c - U'0';
    // Tests before multiplying, so n never exceeds the limit. With n at 922337203685477580, a
    // digit of 7 gives exactly the largest value and passes, while 8 lowers the quotient to
    // 922337203685477579 and is refused.
    if (n > (limit - d) / 10)
      return std::nullopt;
    n = n * 10 + d;
  }
  return static_cast<std::int64_t>(n);
}

// The order of the tests matters: special names come first, then function keys, then single
// characters. "F5" gives FunKey(5), whereas "f" alone has no digits and falls through to the
// character f. A single character is taken from name, not lower, so its case survives.
std::optional<BaseKey> readBaseKey(Kiln::TextView name) {
  const Kiln::Text lower = lowerCase(name);
  for (const auto &[special, key] : specialKeys)
    if (lower == special)
      return key;
  if (!name.empty() && (name[0] == U'f' || name[0] == U'F'))
    if (auto n = readFunKeyNumber(name.substr(1)))
      return FunKey(*n);
  if (name.size() == 1 && Kiln::isPrint(name[0]))
    return KeyChar(name[0]);
  return std::nullopt;
}

void appendChar(std::string &out, char32_t c) {
  Kiln::appendUtf8(out, c);
}

} // namespace

// Control wins over shift: when both are set, only control is folded into the character and the
// shift flag stays. Meta is never touched, and keys that are not characters keep all their
// modifiers, so ctrl-left is returned unchanged.
Key canonicalizeKey(Key k) {
  if (k.baseKey.tag() != Tag::KeyChar)
    return k;
  const char32_t c = k.baseKey.character();
  if (k.modifier.hasControl) {
    k.modifier.hasControl = false;
    k.baseKey = KeyChar(setControlBits(c));
  } else if (k.modifier.hasShift) {
    k.modifier.hasShift = false;
    k.baseKey = KeyChar(Kiln::toUpper(c));
  }
  return k;
}

std::optional<Key> parseKey(Kiln::TextView name) {
  // Split at every dash; a trailing dash makes no empty last piece.
  std::vector<Kiln::TextView> pieces;
  std::size_t start = 0;
  while (start < name.size()) {
    const std::size_t dash = name.find(U'-', start);
    if (dash == Kiln::TextView::npos) {
      pieces.push_back(name.substr(start));
      break;
    }
    pieces.push_back(name.substr(start, dash - start));
    start = dash + 1;
  }
  // Only an empty name leaves no pieces, and back() below needs at least one.
  if (pieces.empty())
    return std::nullopt;
  const auto base = readBaseKey(pieces.back());
  if (!base)
    return std::nullopt;
  Modifier m = noModifier;
  // Stops before the last piece, which is the base key. Case, order and repetition of the words
  // make no difference, and a word that is no modifier sets nothing.
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    const Kiln::Text word = lowerCase(pieces[i]);
    if (word == U"control" || word == U"ctrl")
      m.hasControl = true;
    else if (word == U"meta")
      m.hasMeta = true;
    else if (word == U"shift")
      m.hasShift = true;
  }
  return canonicalizeKey(Key{m, *base});
}

// The order is fixed at ctrl, meta, shift, whatever order a parsed name used.
std::string showModifier(const Modifier &m) {
  std::string s;
  const auto add = [&](bool set, const char *word) {
    if (!set)
      return;
    if (!s.empty())
      s += '-';
    s += word;
  };
  add(m.hasControl, "ctrl");
  add(m.hasMeta, "meta");
  add(m.hasShift, "shift");
  return s;
}

std::string showBaseKey(const BaseKey &b) {
  switch (b.tag()) {
  case Tag::KeyChar: {
    // These three are named before the control-character case below, which would otherwise show
    // Tab as ctrl-i and Return as ctrl-j.
    const char32_t c = b.character();
    if (c == 0x09)
      return "Tab";
    if (c == 0x0A)
      return "Return";
    if (c == 0x1B)
      return "Esc";
    std::string s;
    if (Kiln::isPrint(c)) {
      // Setting the bits 0x60 turns a control character into its printable partner: 0x18 becomes
      // 0x78, shown as ctrl-x. 0x7F stays 0x7F, which is not printable, and goes to showLitChar.
      appendChar(s, c);
    } else if (Kiln::isPrint(c | 0x60)) {
      s = "ctrl-";
      appendChar(s, c | 0x60);
    } else {
      s = Kiln::showLitChar(c);
    }
    return s;
  }
  case Tag::FunKey:
    return "f" + std::to_string(b.number());
  case Tag::LeftKey:
    return "Left";
  case Tag::RightKey:
    return "Right";
  case Tag::DownKey:
    return "Down";
  case Tag::UpKey:
    return "Up";
  case Tag::KillLine:
    return "KillLine";
  case Tag::Home:
    return "Home";
  case Tag::End:
    return "End";
  case Tag::PageDown:
    return "PageDown";
  case Tag::PageUp:
    return "PageUp";
  case Tag::Backspace:
    return "Backspace";
  case Tag::Delete:
    return "Delete";
  case Tag::SearchReverse:
    return "SearchReverse";
  case Tag::SearchForward:
    return "SearchForward";
  }
  return {};
}

// A folded control shows up in the base part, after the modifiers: meta with the character 0x18
// gives "meta-ctrl-x".
std::string showKey(const Key &k) {
  std::string s = showModifier(k.modifier);
  if (!s.empty())
    s += '-';
  return s + showBaseKey(k.baseKey);
}

// A character at or above aside must not be held inline, since its unit would be read back as an
// index.
bool KeyBlock::heldInline(const Key &k) noexcept {
  return k.modifier == noModifier && k.baseKey.tag() == BaseKey::Tag::KeyChar &&
         k.baseKey.character() < aside;
}

KeyBlock::KeyBlock(std::initializer_list<Key> keys) : KeyBlock(std::vector<Key>(keys)) {}

KeyBlock::KeyBlock(const std::vector<Key> &keys) {
  units_.reserve(keys.size());
  for (const Key &k : keys)
    push_back(k);
}

// The index is not checked, so i must be below size(). A unit of aside + 2 means the third key of
// the side vector.
Key KeyBlock::operator[](std::size_t i) const {
  const char32_t u = units_[i];
  return u < aside ? simpleChar(u) : aside_[u - aside];
}

KeyBlock KeyBlock::from(std::size_t i) const {
  KeyBlock rest;
  if (i >= size())
    return rest;
  rest.units_.reserve(size() - i);
  // Keys are pushed again rather than units copied, because the indices change. From Left, a,
  // Right, the tail at 1 holds a and then aside + 0, with Right as its only side key.
  for (std::size_t j = i; j < size(); ++j)
    rest.push_back((*this)[j]);
  return rest;
}

void KeyBlock::clear() noexcept {
  // Swapped out: a string assigned an empty one keeps its room.
  std::u32string().swap(units_);
  std::vector<Key>().swap(aside_);
}

std::vector<Key> KeyBlock::toVector() const {
  std::vector<Key> keys;
  keys.reserve(size());
  for (std::size_t i = 0; i < size(); ++i)
    keys.push_back((*this)[i]);
  return keys;
}

bool operator==(const KeyBlock &a, const KeyBlock &b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return false;
  return true;
}

void KeyBlock::push_back(const Key &k) {
  if (heldInline(k)) {
    units_.push_back(k.baseKey.character());
    return;
  }
  // Computed before the key is appended, so the size is the index the key is about to take.
  units_.push_back(aside + static_cast<char32_t>(aside_.size()));
  aside_.push_back(k);
}

void KeyBlock::replace(std::size_t i, const Key &k) {
  // In place when both keys are held alike (ctrl-m becoming Return is);
  // otherwise the block is built again.
  const bool inline_ = heldInline(k);
  if (inline_ && units_[i] < aside) {
    units_[i] = k.baseKey.character();
    return;
  }
  if (!inline_ && units_[i] >= aside) {
    aside_[units_[i] - aside] = k;
    return;
  }
  // Swapping an inline key for a side key, or the reverse, would leave an unused side entry or
  // need later indices shifted; rebuilding keeps the side vector in step with the units.
  KeyBlock b;
  b.units_.reserve(size());
  for (std::size_t j = 0; j < size(); ++j)
    b.push_back(j == i ? k : (*this)[j]);
  *this = std::move(b);
}

// Gives the longest run of plain characters starting at i. For a, b, Left, c it is "ab" at 0,
// empty at 2 and "c" at 3. The view points into units_, so it must not outlive the block or a
// change to it.
std::u32string_view KeyBlock::chars(std::size_t i) const {
  if (i >= size())
    return {};
  const std::u32string_view rest = std::u32string_view(units_).substr(i);
  std::size_t n = 0;
  while (n < rest.size() && rest[n] < aside)
    ++n;
  return rest.substr(0, n);
}

} // namespace System::Console::Pelorin::Key
