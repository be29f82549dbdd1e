// Keys and key names.
//
// A Key is a base key (a character, a numbered function key or one of the
// named keys) together with three modifier flags. Keys are plain values with
// equality and a total order: by modifier first (control, then meta, then
// shift; false before true), then by base key (every character before every
// function key, function keys before LeftKey, and so on in the order of
// BaseKey::Tag; characters by code point, function keys by number).
//
// Conventions that every key map and back end follows:
//   - Enter is the plain character key 0x0A, Tab is 0x09 and Escape is 0x1B;
//     there are no named keys for them.
//   - A control character is the plain character key of its control code
//     without the control flag: control-A is simpleChar(0x01). A key with the
//     control flag set on a printable character is a different key.
//
// Text forms (Kiln::show) never take precedence into account: meta-x,
// ctrl-meta-shift-Up, f5, ctrl-a, '\DEL'.
#pragma once

#include "pelorin_export.h"

#include <Kiln/Show.hpp>
#include <Kiln/Text.hpp>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace System::Console::Pelorin::Key {

struct Modifier {
  bool hasControl = false;
  bool hasMeta = false;
  bool hasShift = false;

  friend constexpr bool operator==(const Modifier &, const Modifier &) = default;
  friend constexpr std::strong_ordering operator<=>(const Modifier &, const Modifier &) = default;
};

inline constexpr Modifier noModifier{};

class BaseKey {
public:
  // The alternatives, in their order.
  enum class Tag : std::uint8_t {
    KeyChar,
    FunKey,
    LeftKey,
    RightKey,
    DownKey,
    UpKey,
    KillLine,
    Home,
    End,
    PageDown,
    PageUp,
    Backspace,
    Delete,
    SearchReverse,
    SearchForward,
  };

  // One of the alternatives without a field (not KeyChar or FunKey).
  static constexpr BaseKey named(Tag t) { return BaseKey(t, 0); }
  static constexpr BaseKey keyChar(char32_t c) { return BaseKey(Tag::KeyChar, c); }
  static constexpr BaseKey funKey(std::int64_t n) { return BaseKey(Tag::FunKey, n); }

  constexpr Tag tag() const noexcept { return tag_; }
  // The character of a KeyChar; 0 for the other alternatives.
  constexpr char32_t character() const noexcept {
    return tag_ == Tag::KeyChar ? char32_t(low_) : char32_t(0);
  }
  // The number of a FunKey; 0 for the other alternatives.
  constexpr std::int64_t number() const noexcept { return tag_ == Tag::FunKey ? field() : 0; }

  friend constexpr bool operator==(const BaseKey &, const BaseKey &) = default;
  // By alternative, then by character or number (the field of the others
  // is 0).
  friend constexpr std::strong_ordering operator<=>(const BaseKey &a, const BaseKey &b) {
    if (a.tag_ != b.tag_)
      return a.tag_ <=> b.tag_;
    return a.field() <=> b.field();
  }

private:
  // The field is kept as two 32-bit halves, so that a Key takes 16 bytes
  // (a paste holds one Key per character for a while) instead of 24.
  constexpr BaseKey(Tag t, std::int64_t field)
      : tag_(t), low_(static_cast<std::uint32_t>(static_cast<std::uint64_t>(field))),
        high_(static_cast<std::uint32_t>(static_cast<std::uint64_t>(field) >> 32)) {}
  constexpr std::int64_t field() const noexcept {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(high_) << 32 | low_);
  }
  Tag tag_;
  std::uint32_t low_;
  std::uint32_t high_;
};

constexpr BaseKey KeyChar(char32_t c) {
  return BaseKey::keyChar(c);
}
constexpr BaseKey FunKey(std::int64_t n) {
  return BaseKey::funKey(n);
}
inline constexpr BaseKey LeftKey = BaseKey::named(BaseKey::Tag::LeftKey);
inline constexpr BaseKey RightKey = BaseKey::named(BaseKey::Tag::RightKey);
inline constexpr BaseKey DownKey = BaseKey::named(BaseKey::Tag::DownKey);
inline constexpr BaseKey UpKey = BaseKey::named(BaseKey::Tag::UpKey);
inline constexpr BaseKey KillLine = BaseKey::named(BaseKey::Tag::KillLine);
inline constexpr BaseKey Home = BaseKey::named(BaseKey::Tag::Home);
inline constexpr BaseKey End = BaseKey::named(BaseKey::Tag::End);
inline constexpr BaseKey PageDown = BaseKey::named(BaseKey::Tag::PageDown);
inline constexpr BaseKey PageUp = BaseKey::named(BaseKey::Tag::PageUp);
inline constexpr BaseKey Backspace = BaseKey::named(BaseKey::Tag::Backspace);
inline constexpr BaseKey Delete = BaseKey::named(BaseKey::Tag::Delete);
inline constexpr BaseKey SearchReverse = BaseKey::named(BaseKey::Tag::SearchReverse);
inline constexpr BaseKey SearchForward = BaseKey::named(BaseKey::Tag::SearchForward);

struct Key {
  Modifier modifier;
  BaseKey baseKey;

  friend constexpr bool operator==(const Key &, const Key &) = default;
  friend constexpr std::strong_ordering operator<=>(const Key &, const Key &) = default;
};
static_assert(sizeof(Key) == 16, "a Key stays small: a paste holds one per character");

// Keys in the order they came, held compactly: a character key without
// modifiers (what typing and pasting give) takes four bytes, its code point;
// any other key takes four bytes and a Key kept aside. The keys of one block
// of terminal input travel this way, so a paste of n characters costs 4n
// bytes rather than 16n.
class PELORIN_EXPORT KeyBlock {
public:
  KeyBlock() = default;
  KeyBlock(std::initializer_list<Key> keys);
  // A list of keys is a block: the keys in the same order.
  KeyBlock(const std::vector<Key> &keys); // NOLINT(google-explicit-constructor)

  std::size_t size() const noexcept { return units_.size(); }
  bool empty() const noexcept { return units_.empty(); }
  Key operator[](std::size_t i) const;
  // The keys from i on as a block (none when i is past the end).
  KeyBlock from(std::size_t i) const;
  std::vector<Key> toVector() const;

  void reserve(std::size_t n) { units_.reserve(n); }
  // No keys, and the room they took given back.
  void clear() noexcept;
  void push_back(const Key &k);
  // The key at i becomes k.
  void replace(std::size_t i, const Key &k);

  // The characters of the keys from i on that are character keys without
  // modifiers, up to the first other key; a view into the block, valid
  // until it changes.
  std::u32string_view chars(std::size_t i) const;

private:
  // A code point below `aside`, or `aside` plus an index into aside_.
  static constexpr char32_t aside = 0x80000000;
  static bool heldInline(const Key &k) noexcept;
  std::u32string units_;
  std::vector<Key> aside_;
};

// The same keys in the same order.
PELORIN_EXPORT bool operator==(const KeyBlock &a, const KeyBlock &b);

// The control code of c: '?' gives DEL (0x7F); every other code point has
// the bits 0x60 cleared ('a' and 'A' give 0x01, '[' gives 0x1B, 0xE9 gives
// 0x89).
constexpr char32_t setControlBits(char32_t c) {
  return c == U'?' ? char32_t(0x7F) : char32_t(c & ~char32_t(0x60));
}

constexpr Key simpleKey(BaseKey b) {
  return Key{noModifier, b};
}
constexpr Key simpleChar(char32_t c) {
  return simpleKey(KeyChar(c));
}
constexpr Key metaChar(char32_t c) {
  return Key{Modifier{false, true, false}, KeyChar(c)};
}
// k with the meta flag set; the other flags and the base key unchanged.
constexpr Key metaKey(Key k) {
  k.modifier.hasMeta = true;
  return k;
}
// k with the control flag set; the character is not folded (see ctrlChar).
constexpr Key ctrlKey(Key k) {
  k.modifier.hasControl = true;
  return k;
}
// The canonical control key of c: the plain key of setControlBits(c).
constexpr Key ctrlChar(char32_t c) {
  return simpleChar(setControlBits(c));
}

// Folds the control flag into a character key (setControlBits, flag
// cleared; meta and shift kept), or else the shift flag (simple upper-case
// mapping, flag cleared; meta kept). Other keys are returned unchanged.
PELORIN_EXPORT Key canonicalizeKey(Key k);

// Reads a key name such as "ctrl-x", "meta-Left", "f12", "Return" or "a".
// Modifier words (control, ctrl, meta, shift; any case) come before the last
// dash-separated piece, which names the base key. Unknown modifier words are
// ignored. The result is canonicalised; absent when the name names no key.
PELORIN_EXPORT std::optional<Key> parseKey(Kiln::TextView name);

// The display texts (UTF-8), as used by the text forms below.
PELORIN_EXPORT std::string showModifier(const Modifier &m);
PELORIN_EXPORT std::string showBaseKey(const BaseKey &b);
PELORIN_EXPORT std::string showKey(const Key &k);

} // namespace System::Console::Pelorin::Key

template <> struct Kiln::Show<System::Console::Pelorin::Key::Modifier> {
  static std::string showsPrec(int, const System::Console::Pelorin::Key::Modifier &m) {
    return System::Console::Pelorin::Key::showModifier(m);
  }
};
template <> struct Kiln::Show<System::Console::Pelorin::Key::BaseKey> {
  static std::string showsPrec(int, const System::Console::Pelorin::Key::BaseKey &b) {
    return System::Console::Pelorin::Key::showBaseKey(b);
  }
};
template <> struct Kiln::Show<System::Console::Pelorin::Key::Key> {
  static std::string showsPrec(int, const System::Console::Pelorin::Key::Key &k) {
    return System::Console::Pelorin::Key::showKey(k);
  }
};
// A block shows as the list of its keys: [a,ctrl-x].
template <> struct Kiln::Show<System::Console::Pelorin::Key::KeyBlock> {
  static std::string showsPrec(int, const System::Console::Pelorin::Key::KeyBlock &b) {
    return Kiln::showListOf(b.toVector());
  }
};
