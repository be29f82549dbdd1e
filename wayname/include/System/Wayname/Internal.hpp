// The shared rule template behind every path flavour.
//
// Rules<U, R> holds every path operation once, over the unit type U (char32_t
// for text paths, char for POSIX bytes, char16_t for Windows 16-bit units) and
// the rule set R (PosixRules or WindowsRules). The flavour modules
// (System/Wayname/Posix, System/Wayname/Windows, System/OsPath/Posix/Internal,
// System/OsPath/Windows/Internal) are thin instantiations of it.
//
// Operations that only pick a part of their argument return views into it;
// operations that build a new path return an owning string. Everything that
// validity needs (drives, file names, extensions, directories, isValid) works
// on views alone and is constexpr, so a path literal is checked while the
// calling program compiles. Case mapping of non-ASCII characters needs the
// Unicode data and happens at run time only (equalWayname, makeRelative).
#pragma once

#include <Kiln/Unicode.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace System::Wayname::Internal {

struct PosixRules {
  static constexpr bool windows = false;
};
struct WindowsRules {
  static constexpr bool windows = true;
};

// Simple case mapping of one unit: a character maps as a code point; a
// 16-bit unit maps as the code point of its value and keeps the low 16 bits.
// No case mapping exists for POSIX bytes: the POSIX rules never fold case.
template <class U> struct CaseMap;
template <> struct CaseMap<char32_t> {
  static char32_t lower(char32_t c) { return Kiln::toLower(c); }
  static char32_t upper(char32_t c) { return Kiln::toUpper(c); }
};
template <> struct CaseMap<char16_t> {
  static char16_t lower(char16_t c) { return static_cast<char16_t>(Kiln::toLower(c) & 0xFFFF); }
  static char16_t upper(char16_t c) { return static_cast<char16_t>(Kiln::toUpper(c) & 0xFFFF); }
};

// True when the simple upper-case mapping of c is the ASCII character a. The
// only characters outside ASCII whose upper case is ASCII are U+0131 (to 'I')
// and U+017F (to 'S'); a test checks this against the Unicode data. This keeps
// the comparisons with "UNC" and the reserved names constexpr.
template <class U> constexpr bool upperIs(U c, char a) {
  const auto v = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<U>>(c));
  const auto x = static_cast<std::uint32_t>(static_cast<unsigned char>(a));
  if (v == x)
    return true;
  if (x >= 'A' && x <= 'Z' && v == x + 32)
    return true;
  return (x == 'I' && v == 0x131) || (x == 'S' && v == 0x17F);
}

// The reserved device names of the Windows rules, in their fixed order.
inline constexpr std::array<std::string_view, 23> reservedNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "CLOCK$", "COM1", "COM2", "COM3",
    "COM4", "COM5", "COM6", "COM7", "COM8",   "COM9", "LPT1", "LPT2",
    "LPT3", "LPT4", "LPT5", "LPT6", "LPT7",   "LPT8", "LPT9"};

template <class U, class R> struct Rules {
  using Unit = U;
  using View = std::basic_string_view<U>;
  using String = std::basic_string<U>;
  static constexpr bool windows = R::windows;
  static constexpr std::size_t npos = View::npos;

  static constexpr U slash = U('/');
  static constexpr U backslash = U('\\');
  static constexpr U colon = U(':');
  static constexpr U dot = U('.');
  static constexpr U quote = U('"');
  static constexpr U underscore = U('_');

  // ---- separators and search paths ----

  static constexpr U pathSeparator = windows ? backslash : slash;
  static constexpr U searchPathSeparator = windows ? U(';') : colon;
  static constexpr U extSeparator = dot;
  static constexpr U separatorUnits[2] = {pathSeparator, slash};
  static constexpr View pathSeparators() { return View(separatorUnits, windows ? 2 : 1); }
  // The "./" that stands for an empty directory part, under both rule sets.
  static constexpr U currentDirUnits[2] = {dot, slash};
  static constexpr View currentDir() { return View(currentDirUnits, 2); }

  static constexpr bool isPathSeparator(U c) { return c == slash || (windows && c == backslash); }
  static constexpr bool isSearchPathSeparator(U c) { return c == searchPathSeparator; }
  static constexpr bool isExtSeparator(U c) { return c == extSeparator; }
  static constexpr bool isLetter(U c) {
    return (c >= U('A') && c <= U('Z')) || (c >= U('a') && c <= U('z'));
  }

  static constexpr std::size_t findSeparator(View x, std::size_t from = 0) {
    if constexpr (!windows && std::is_same_v<U, char32_t> && sizeof(wchar_t) == sizeof(char32_t)) {
      // The C library's search, which looks at many units per step.
      if (!std::is_constant_evaluated() && from < x.size()) {
        const auto *units = reinterpret_cast<const wchar_t *>(x.data());
        const wchar_t *hit = std::wmemchr(units + from, L'/', x.size() - from);
        return hit ? static_cast<std::size_t>(hit - units) : npos;
      }
    }
    if constexpr (!windows)
      return x.find(slash, from);
    for (std::size_t i = from; i < x.size(); ++i)
      if (isPathSeparator(x[i]))
        return i;
    return npos;
  }
  static constexpr std::size_t skipSeparators(View x, std::size_t from) {
    while (from < x.size() && isPathSeparator(x[from]))
      ++from;
    return from;
  }
  static constexpr bool hasSeparator(View x) { return findSeparator(x) != npos; }
  static constexpr bool allSeparators(View x) { return skipSeparators(x, 0) == x.size(); }

  static std::vector<String> splitSearchPath(View x) {
    std::vector<String> out;
    std::size_t start = 0;
    for (;;) {
      std::size_t end = start;
      while (end < x.size() && !isSearchPathSeparator(x[end]))
        ++end;
      const View entry = x.substr(start, end - start);
      if constexpr (!windows) {
        out.push_back(entry.empty() ? String(1, dot) : String(entry));
      } else if (entry.size() >= 2 && entry.front() == quote && entry.back() == quote) {
        out.push_back(String(entry.substr(1, entry.size() - 2)));
      } else if (!entry.empty()) {
        out.push_back(String(entry));
      }
      if (end == x.size())
        return out;
      start = end + 1;
    }
  }

  // ---- drives ----
  // The readers give the length of the drive they read (a drive is always a
  // prefix of the path), or nothing.

  // addSlash: the position after the separators that start at i.
  static constexpr std::size_t addSlash(View x, std::size_t i) { return skipSeparators(x, i); }
  // readDriveShareName of the units from i: the server name and every
  // separator after it.
  static constexpr std::size_t readDriveShareName(View x, std::size_t i) {
    const std::size_t sep = findSeparator(x, i);
    return addSlash(x, sep == npos ? x.size() : sep);
  }
  static constexpr std::optional<std::size_t> readDriveLetter(View x) {
    if (x.size() < 2 || !isLetter(x[0]) || x[1] != colon)
      return std::nullopt;
    return addSlash(x, 2);
  }
  static constexpr std::optional<std::size_t> readDriveUNC(View x) {
    if (x.size() < 4 || !isPathSeparator(x[0]) || !isPathSeparator(x[1]) || x[2] != U('?') ||
        !isPathSeparator(x[3]))
      return std::nullopt;
    if (x.size() >= 8 && upperIs(x[4], 'U') && upperIs(x[5], 'N') && upperIs(x[6], 'C') &&
        isPathSeparator(x[7]))
      return readDriveShareName(x, 8);
    if (const auto letter = readDriveLetter(x.substr(4)))
      return 4 + *letter;
    return std::nullopt;
  }
  static constexpr std::optional<std::size_t> readDriveShare(View x) {
    if (x.size() < 2 || !isPathSeparator(x[0]) || !isPathSeparator(x[1]))
      return std::nullopt;
    return readDriveShareName(x, 2);
  }
  static constexpr std::size_t driveLength(View x) {
    if constexpr (!windows) {
      return skipSeparators(x, 0);
    } else {
      if (const auto n = readDriveLetter(x))
        return *n;
      if (const auto n = readDriveUNC(x))
        return *n;
      if (const auto n = readDriveShare(x))
        return *n;
      return 0;
    }
  }

  static constexpr std::pair<View, View> splitDrive(View x) {
    const std::size_t n = driveLength(x);
    return {x.substr(0, n), x.substr(n)};
  }
  static constexpr View takeDrive(View x) { return x.substr(0, driveLength(x)); }
  static constexpr View dropDrive(View x) { return x.substr(driveLength(x)); }
  static constexpr bool hasDrive(View x) { return driveLength(x) > 0; }
  static constexpr bool isDrive(View x) { return !x.empty() && driveLength(x) == x.size(); }

  // A letter drive without a separator after its colon ("c:").
  static constexpr bool isRelativeDrive(View drive) {
    const auto n = readDriveLetter(drive);
    return n && *n == 2;
  }
  static constexpr bool isRelative(View x) {
    const View d = takeDrive(x);
    return d.empty() || isRelativeDrive(d);
  }
  static constexpr bool isAbsolute(View x) { return !isRelative(x); }

  // For a non-empty a and b: whether joinDrive puts pathSeparator between.
  static constexpr bool joinInsertsSeparator(View a) {
    if (isPathSeparator(a.back()))
      return false;
    if constexpr (windows)
      if (a.size() == 2 && isLetter(a[0]) && a[1] == colon)
        return false;
    return true;
  }
  static String joinDrive(View a, View b) {
    if (a.empty())
      return String(b);
    if (b.empty())
      return String(a);
    String r(a);
    if (joinInsertsSeparator(a))
      r += pathSeparator;
    r += b;
    return r;
  }

  // ---- file names ----

  // The length of the directory part of splitFileName_.
  static constexpr std::size_t directoryLength(View x) {
    std::size_t scan = x.size();
    while (scan > 0 && !isPathSeparator(x[scan - 1]))
      --scan;
    if constexpr (windows) {
      const View d = x.substr(0, scan);
      if (scan == 0)
        return readDriveLetter(x).value_or(0);
      if (scan == 2 && isPathSeparator(x[0]))
        return x.size();
      if (scan >= 3 && isPathSeparator(x[0])) {
        const auto unc = readDriveUNC(d);
        if (unc && *unc == scan) {
          std::size_t end = scan;
          while (end > 0 && isPathSeparator(d[end - 1]))
            --end;
          if (end == 0 || d[end - 1] != colon)
            return x.size();
        }
      }
      if (scan == 4 && isPathSeparator(x[0]) && isPathSeparator(x[1]) && x[2] == U('?'))
        if (const auto letter = readDriveLetter(x.substr(4)))
          return 4 + *letter;
    }
    return scan;
  }
  static constexpr std::pair<View, View> splitFileName_(View x) {
    const std::size_t n = directoryLength(x);
    return {x.substr(0, n), x.substr(n)};
  }
  static constexpr std::pair<View, View> splitFileName(View x) {
    const auto [d, f] = splitFileName_(x);
    return {d.empty() ? currentDir() : d, f};
  }
  static constexpr View takeFileName(View x) { return x.substr(directoryLength(x)); }
  static constexpr View dropFileName(View x) { return splitFileName(x).first; }
  static String replaceFileName(View x, View y) { return combine(splitFileName_(x).first, y); }
  static constexpr View takeBaseName(View x) {
    const View f = takeFileName(x);
    const std::size_t i = f.rfind(dot);
    return i == npos ? f : f.substr(0, i);
  }
  static String replaceBaseName(View x, View n) {
    const auto [d, f] = splitFileName_(x);
    const std::size_t i = f.rfind(dot);
    const View e = i == npos ? View() : f.substr(i);
    return joinDrive(d, addExtension(n, e));
  }

  // ---- extensions ----

  static constexpr std::pair<View, View> splitExtension(View x) {
    const std::size_t i = x.rfind(dot);
    if (i == npos)
      return {x, View()};
    if constexpr (windows) {
      const View p = x.substr(0, i + 1);
      if (driveLength(p) == p.size())
        return {x, View()};
    }
    if (hasSeparator(x.substr(i + 1)))
      return {x, View()};
    return {x.substr(0, i), x.substr(i)};
  }
  static constexpr View takeExtension(View x) { return splitExtension(x).second; }
  static constexpr View dropExtension(View x) { return splitExtension(x).first; }
  static String dotted(View e) {
    if (!e.empty() && e.front() == dot)
      return String(e);
    String r(1, dot);
    r += e;
    return r;
  }
  static String addExtension(View f, View e) {
    if (e.empty())
      return String(f);
    const auto [drive, rest] = splitDrive(f);
    return joinDrive(drive, String(rest) + dotted(e));
  }
  static String replaceExtension(View x, View e) { return addExtension(dropExtension(x), e); }
  static constexpr bool hasExtension(View x) { return takeFileName(x).find(dot) != npos; }
  static constexpr std::pair<View, View> splitExtensions(View x) {
    const auto [d, f] = splitFileName_(x);
    const std::size_t i = f.find(dot);
    if (i == npos)
      return {x, View()};
    return {x.substr(0, d.size() + i), x.substr(d.size() + i)};
  }
  static constexpr View takeExtensions(View x) { return splitExtensions(x).second; }
  static constexpr View dropExtensions(View x) { return splitExtensions(x).first; }
  static String replaceExtensions(View x, View e) { return addExtension(dropExtensions(x), e); }
  static bool isExtensionOf(View e, View x) {
    const String want = dotted(e);
    return takeExtensions(x).ends_with(View(want));
  }
  static std::optional<View> stripExtension(View e, View x) {
    if (e.empty())
      return x;
    const String want = dotted(e);
    if (!x.ends_with(View(want)))
      return std::nullopt;
    return x.substr(0, x.size() - want.size());
  }

  // ---- directories, combining, splitting and joining ----

  static constexpr bool hasTrailingPathSeparator(View x) {
    return !x.empty() && isPathSeparator(x.back());
  }
  static String addTrailingPathSeparator(View x) {
    String r(x);
    if (!hasTrailingPathSeparator(x))
      r += pathSeparator;
    return r;
  }
  static constexpr View dropTrailingPathSeparator(View x) {
    if (!hasTrailingPathSeparator(x) || isDrive(x))
      return x;
    std::size_t end = x.size();
    while (end > 0 && isPathSeparator(x[end - 1]))
      --end;
    return end == 0 ? x.substr(x.size() - 1) : x.substr(0, end);
  }
  static constexpr View takeDirectory(View x) { return dropTrailingPathSeparator(dropFileName(x)); }
  static String replaceDirectory(View x, View dir) { return joinDrive(dir, takeFileName(x)); }
  static String combine(View a, View b) {
    if ((!b.empty() && isPathSeparator(b.front())) || hasDrive(b))
      return String(b);
    return joinDrive(a, b);
  }

  // The separators of a POSIX path as bits, 64 units to a word, each word
  // computed when a search first reaches it: the element walks below find
  // element boundaries from the bits instead of testing unit by unit.
  class SeparatorBits {
  public:
    explicit SeparatorBits(View x) : x_(x) {}
    // The first position at or after i that holds a separator (when
    // separator is true) or a unit that is none, or the size if none does.
    std::size_t next(std::size_t i, bool separator) {
      while (i < x_.size()) {
        std::uint64_t m = word(i / 64);
        if (!separator)
          m = ~m;
        m &= ~std::uint64_t(0) << (i % 64);
        if (m != 0)
          return std::min(x_.size(), i / 64 * 64 + std::countr_zero(m));
        i = (i / 64 + 1) * 64;
      }
      return x_.size();
    }

  private:
    std::uint64_t word(std::size_t w) {
      if (w != wordIndex_) {
        wordIndex_ = w;
        bits_ = separatorsAt(w * 64);
      }
      return bits_;
    }
    // Bit k set when unit base + k is a separator, for the units there are.
    std::uint64_t separatorsAt(std::size_t base) const {
      const std::size_t count = std::min<std::size_t>(64, x_.size() - base);
      U tail[64];
      const U *units = x_.data() + base;
      if (count < 64) {
        // The last, partial word: its units and no separators after them.
        std::fill(std::copy(units, units + count, tail), tail + 64, U('a'));
        units = tail;
      }
#if defined(__SSE2__)
      if constexpr (sizeof(U) == 1) {
        std::uint64_t m = 0;
        const __m128i sep = _mm_set1_epi8(static_cast<char>(slash));
        for (int k = 0; k < 4; ++k) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + 16 * k));
          const auto hits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, sep)));
          m |= std::uint64_t(hits) << (16 * k);
        }
        return m;
      } else if constexpr (sizeof(U) == 4) {
        std::uint64_t m = 0;
        const __m128i sep = _mm_set1_epi32(static_cast<int>(slash));
        for (int k = 0; k < 16; ++k) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + 4 * k));
          const auto hits = static_cast<std::uint32_t>(
              _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, sep))));
          m |= std::uint64_t(hits) << (4 * k);
        }
        return m;
      }
#endif
      std::uint64_t m = 0;
      for (std::size_t k = 0; k < 64; ++k)
        m |= std::uint64_t(units[k] == slash) << k;
      return m;
    }

    View x_;
    std::size_t wordIndex_ = npos;
    std::uint64_t bits_ = 0;
  };

  // Calls f with every element of splitPath x, in order, and with the
  // length of the element without its trailing separators (0 for the drive).
  template <class F> static constexpr void forEachPathElementAndName(View x, F &&f) {
    const std::size_t n = driveLength(x);
    if (n > 0)
      f(x.substr(0, n), std::size_t(0));
    if constexpr (!windows) {
      if (!std::is_constant_evaluated()) {
        SeparatorBits bits(x);
        for (std::size_t i = n; i < x.size();) {
          const std::size_t sep = bits.next(i, true);
          const std::size_t next = bits.next(sep, false);
          f(View(x.data() + i, next - i), sep - i);
          i = next;
        }
        return;
      }
    }
    std::size_t i = n;
    while (i < x.size()) {
      const std::size_t sep = findSeparator(x, i);
      const std::size_t next = sep == npos ? x.size() : skipSeparators(x, sep);
      f(x.substr(i, next - i), (sep == npos ? x.size() : sep) - i);
      i = next;
    }
  }
  // Calls f with every element of splitPath x, in order.
  template <class F> static constexpr void forEachPathElement(View x, F &&f) {
    forEachPathElementAndName(x, [&](View e, std::size_t) { f(e); });
  }
  // Calls f with every element of splitDirectories x, in order: the elements
  // of splitPath with their trailing separators dropped.
  template <class F> static constexpr void forEachDirectory(View x, F &&f) {
    forEachPathElementAndName(x, [&](View e, std::size_t name) {
      // Under POSIX rules an element that does not start with a separator is
      // no drive, so its trailing separators simply go.
      if (!windows && name > 0)
        f(e.substr(0, name));
      else
        f(dropTrailingPathSeparator(e));
    });
  }
  // The views that walk(x, f) gives f, each made into an Out (by make where
  // an Out cannot be built from a view), with one allocation for the vector:
  // the views are gathered first, in place while there are few.
  template <class Out, class Walk, class Make>
  static std::vector<Out> gathered(View x, Walk walk, Make make) {
    constexpr std::size_t inPlace = 24;
    const U *starts[inPlace]; // left uninitialised: only the first n are read
    std::size_t sizes[inPlace];
    std::size_t n = 0;
    std::vector<View> many;
    walk(x, [&](View e) {
      if (n < inPlace) {
        starts[n] = e.data();
        sizes[n++] = e.size();
      } else {
        many.push_back(e);
      }
    });
    std::vector<Out> out;
    out.reserve(n + many.size());
    const auto add = [&](View e) {
      if constexpr (std::is_constructible_v<Out, View>)
        out.emplace_back(e);
      else
        out.push_back(make(e));
    };
    for (std::size_t i = 0; i < n; ++i)
      add(View(starts[i], sizes[i]));
    for (const View e : many)
      add(e);
    return out;
  }
  // The elements of splitPath x, each made into an Out by make.
  template <class Out, class Make> static std::vector<Out> pathElementsAs(View x, Make make) {
    return gathered<Out>(
        x, [](View y, auto &&f) { forEachPathElement(y, f); }, make);
  }
  // The elements of splitDirectories x, each made into an Out by make.
  template <class Out, class Make> static std::vector<Out> directoriesAs(View x, Make make) {
    return gathered<Out>(
        x, [](View y, auto &&f) { forEachDirectory(y, f); }, make);
  }
  static std::vector<View> splitPath(View x) {
    return pathElementsAs<View>(x, [](View e) { return e; });
  }
  static std::vector<View> splitDirectories(View x) {
    return directoriesAs<View>(x, [](View e) { return e; });
  }
  template <class Range> static String joinPath(const Range &xs) {
    String acc;
    for (auto it = std::rbegin(xs); it != std::rend(xs); ++it)
      acc = combine(View(*it), acc);
    return acc;
  }

  // ---- normalisation and equality ----

  // Appends the normal form of a drive: under POSIX rules "/" for any run of
  // slashes; under Windows rules every separator a backslash, and a letter
  // drive as its upper-case letter, the colon and one backslash if it had
  // separators.
  template <class Out> static void appendNormalDrive(Out &out, View drive) {
    if (drive.empty())
      return;
    if constexpr (!windows) {
      out += slash;
    } else if (readDriveLetter(drive)) {
      out += asciiUpper(drive[0]);
      out += colon;
      if (drive.size() > 2)
        out += backslash;
    } else {
      for (const U c : drive)
        out += U(isPathSeparator(c) ? backslash : c);
    }
  }
  static constexpr U asciiUpper(U c) {
    return c >= U('a') && c <= U('z') ? U(c - 32) : c;
  }

  // The rest is a directory path: it ends with a separator, or with a "."
  // that follows a separator.
  static constexpr bool isDirectoryPath(View rest) {
    if (hasTrailingPathSeparator(rest))
      return true;
    return !rest.empty() && rest.back() == dot &&
           hasTrailingPathSeparator(rest.substr(0, rest.size() - 1));
  }

  // Calls f with each part of the rest of a path (what follows its drive)
  // that normalise keeps: the directories of the rest, the first one made the
  // preferred separator if it is all separators, and no ".".
  template <class F> static constexpr void forEachNormalPart(View rest, F &&f) {
    bool first = true;
    forEachDirectory(rest, [&](View part) {
      if (first && allSeparators(part))
        part = View(separatorUnits, 1);
      first = false;
      if (!(part.size() == 1 && part[0] == dot))
        f(part);
    });
  }
  // Whether combine(a, b) gives b alone.
  static constexpr bool rootsCombine(View b) {
    return (!b.empty() && isPathSeparator(b.front())) || hasDrive(b);
  }

  // Text being built, held in place while it is short, so that comparing
  // normal forms allocates nothing for ordinary paths.
  class Builder {
  public:
    Builder() = default;
    Builder(const Builder &) = delete;
    Builder &operator=(const Builder &) = delete;
    Builder &operator+=(U c) { return *this += View(&c, 1); }
    Builder &operator+=(View v) {
      if (!spilled_ && size_ + v.size() <= inPlace) {
        std::copy(v.begin(), v.end(), small_ + size_);
        size_ += v.size();
        return *this;
      }
      if (!spilled_) {
        big_.assign(small_, size_);
        spilled_ = true;
      }
      big_ += v;
      return *this;
    }
    bool empty() const { return view().empty(); }
    std::size_t size() const { return view().size(); }
    // Keeps the first n units (n is at most the size).
    void resize(std::size_t n) {
      if (spilled_)
        big_.resize(n);
      else
        size_ = n;
    }
    View view() const { return spilled_ ? View(big_) : View(small_, size_); }
    operator View() const { return view(); }
    U *begin() { return spilled_ ? big_.data() : small_; }
    U *end() { return begin() + view().size(); }

  private:
    static constexpr std::size_t inPlace = 120;
    U small_[inPlace]; // only the first size_ units are set
    std::size_t size_ = 0;
    String big_;
    bool spilled_ = false;
  };

  static String normalise(View p) {
    String r;
    r.reserve(p.size() + 2);
    normaliseInto(r, p);
    return r;
  }
  // Appends normalise p to r (a String or a Builder, empty on entry): the
  // drive made normal, joined as joinDrive does to joinPath of the kept parts
  // of the rest, in one pass. joinPath joins the parts as joinDrive does, and
  // a part after the first that roots a combine drops the parts before it.
  template <class Out> static void normaliseInto(Out &r, View p) {
    const auto [drive, rest] = splitDrive(p);
    appendNormalDrive(r, drive);
    const std::size_t driveEnd = r.size();
    bool first = true;
    View previous; // the last part written; parts are never empty
    forEachNormalPart(rest, [&](View part) {
      if (!first && rootsCombine(part)) {
        r.resize(driveEnd);
        previous = View();
      }
      first = false;
      if (!previous.empty() ? joinInsertsSeparator(previous)
                            : driveEnd > 0 && joinInsertsSeparator(View(r)))
        r += pathSeparator;
      r += part;
      previous = part;
    });
    if (r.empty())
      r += dot;
    if (isDirectoryPath(rest) && !hasTrailingPathSeparator(View(r)) && !isRelativeDrive(drive))
      r += pathSeparator;
  }

  // Equal paths have the same normal form (lower-cased under Windows rules)
  // once trailing separators are dropped.
  static void equalityFormInto(Builder &b, View x) {
    normaliseInto(b, x);
    if constexpr (windows)
      for (U &c : b)
        c = CaseMap<U>::lower(c);
  }
  // Under POSIX rules the part after the drive never starts with a
  // separator, so its kept parts are its separator-delimited names other
  // than "."; next gives them one by one.
  struct PosixParts {
    View rest;
    std::size_t at = 0;
    bool next(View &part) {
      while (at < rest.size()) {
        const std::size_t sep = findSeparator(rest, at);
        const std::size_t end = sep == npos ? rest.size() : sep;
        part = rest.substr(at, end - at);
        at = skipSeparators(rest, end);
        if (!(part.size() == 1 && part[0] == dot))
          return true;
      }
      return false;
    }
  };

  static bool equalWayname(View a, View b) {
    if (a == b)
      return true;
    if constexpr (!windows) {
      // The normal form is "/" for a drive, then the kept parts joined by
      // "/", or "." for neither; trailing separators do not count. So two
      // paths are equal when both or neither have a drive and their kept
      // parts are the same.
      const std::size_t da = driveLength(a);
      const std::size_t db = driveLength(b);
      if ((da > 0) != (db > 0))
        return false;
      PosixParts pa{a.substr(da)};
      PosixParts pb{b.substr(db)};
      View x;
      View y;
      for (;;) {
        const bool moreA = pa.next(x);
        const bool moreB = pb.next(y);
        if (moreA != moreB)
          return false;
        if (!moreA)
          return true;
        if (x != y)
          return false;
      }
    } else {
      Builder na;
      Builder nb;
      equalityFormInto(na, a);
      equalityFormInto(nb, b);
      return dropTrailingPathSeparator(na.view()) == dropTrailingPathSeparator(nb.view());
    }
  }

  // ---- relative paths ----

  static constexpr bool rootedWithoutDrive(View x) {
    return !x.empty() && isPathSeparator(x[0]) && !hasDrive(x);
  }
  // Whether two paths have the same absolute part: the preferred separator
  // for a path rooted without a drive, otherwise its drive, under Windows
  // rules with every separator the preferred one and lower-cased.
  static bool sameAbs(View x, View y) {
    const View preferred(separatorUnits, 1);
    const View ax = rootedWithoutDrive(x) ? preferred : takeDrive(x);
    const View ay = rootedWithoutDrive(y) ? preferred : takeDrive(y);
    if (ax.size() != ay.size())
      return false;
    if constexpr (windows) {
      const auto unit = [](U c) {
        return isPathSeparator(c) ? pathSeparator : CaseMap<U>::lower(c);
      };
      for (std::size_t i = 0; i < ax.size(); ++i)
        if (ax[i] != ay[i] && unit(ax[i]) != unit(ay[i]))
          return false;
      return true;
    } else {
      return ax == ay;
    }
  }
  static constexpr View dropAbs(View x) {
    return rootedWithoutDrive(x) ? x.substr(1) : dropDrive(x);
  }
  // The first component (leading separators dropped) and the remainder after
  // it (its leading separators dropped).
  static constexpr std::pair<View, View> firstComponent(View x) {
    const std::size_t start = skipSeparators(x, 0);
    const std::size_t sep = findSeparator(x, start);
    const std::size_t end = sep == npos ? x.size() : sep;
    return {x.substr(start, end - start), x.substr(skipSeparators(x, end))};
  }
  static String makeRelative(View root, View path) {
    if (equalWayname(root, path))
      return String(1, dot);
    if (!sameAbs(root, path))
      return String(path);
    View x = dropAbs(root);
    View y = dropAbs(path);
    for (;;) {
      if (x.empty())
        return String(y.substr(skipSeparators(y, 0)));
      const auto [x1, xs] = firstComponent(x);
      const auto [y1, ys] = firstComponent(y);
      if (!equalWayname(x1, y1))
        return String(path);
      x = xs;
      y = ys;
    }
  }

  // ---- validity and repair ----

  static constexpr bool isForbidden(U c) {
    const auto v = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<U>>(c));
    return v < 32 || v == 34 || v == 42 || v == 58 || v == 60 || v == 62 || v == 63 || v == 124;
  }
  static constexpr bool isReservedName(View name) {
    std::size_t end = name.size();
    while (end > 0 && name[end - 1] == U(' '))
      --end;
    const View base = name.substr(0, end);
    for (const std::string_view reserved : reservedNames) {
      if (reserved.size() != base.size())
        continue;
      bool same = true;
      for (std::size_t i = 0; i < base.size() && same; ++i)
        same = upperIs(base[i], reserved[i]);
      if (same)
        return true;
    }
    return false;
  }

  static constexpr bool isValid(View x) {
    if (x.empty() || x.find(U(0)) != npos)
      return false;
    if constexpr (windows) {
      const auto [drive, rest] = splitDrive(x);
      for (const U c : rest)
        if (isForbidden(c))
          return false;
      bool reserved = false;
      forEachPathElement(rest, [&](View e) {
        reserved = reserved || isReservedName(splitExtensions(dropTrailingPathSeparator(e)).first);
      });
      if (reserved)
        return false;
      if (readDriveShare(drive) && allSeparators(drive))
        return false;
      if (readDriveUNC(drive) && !isPathSeparator(drive.back()))
        return false;
    }
    return true;
  }

  static String makeValid(View x) {
    if (x.empty())
      return String(1, underscore);
    if constexpr (!windows) {
      String r(x);
      for (U &c : r)
        if (c == U(0))
          c = underscore;
      return r;
    } else {
      const auto [drive, rest] = splitDrive(x);
      if (readDriveShare(drive) && allSeparators(drive))
        return String(drive.substr(0, 2)) + String{U('d'), U('r'), U('i'), U('v'), U('e')};
      if (readDriveUNC(drive) && !isPathSeparator(drive.back()))
        return makeValid(String(drive) + pathSeparator + String(rest));
      String chars(rest);
      for (U &c : chars)
        if (isForbidden(c))
          c = underscore;
      std::vector<String> elements;
      forEachPathElement(chars, [&](View e) {
        const std::size_t sep = findSeparator(e);
        const View name = e.substr(0, sep == npos ? e.size() : sep);
        const View seps = e.substr(name.size());
        const auto [base, exts] = splitExtensions(name);
        String fixed =
            isReservedName(base) ? addExtension(String(base) + underscore, exts) : String(name);
        elements.push_back(fixed + String(seps));
      });
      return joinDrive(drive, joinPath(elements));
    }
  }
};

} // namespace System::Wayname::Internal
