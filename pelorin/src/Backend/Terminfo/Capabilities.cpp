/*
 * Turns the symbolic output of a drawing step into terminal bytes through terminfo capabilities,
 * and reads the key sequences, size and single strings from the same description. getActions first
 * collects the capabilities into one record, or gives nothing if a required one is missing. For
 * each step, putTermOutput sends plain text straight to the handle, or has termOutput build
 * ordered pieces that writeOutput then writes. Every look-up runs inside Tinfo::withCurrent, so
 * results are carried out of its lambda through captured locals.
 */
#include "Capabilities.hpp"

#include <utility>

#include <System/Console/Pelorin/Backend/Codec.hpp>
#include <System/Console/Pelorin/Backend/Posix/Encoder.hpp>

#include <algorithm>

namespace System::Console::Pelorin::Backend::Terminfo {

namespace {

// Gives nothing only when both capabilities are missing, so any Motion it returns has at least one
// of them. moveBy relies on this when it dereferences the single step without a check.
std::optional<Motion> motion(const Tinfo::Lookup &l, const char *one, const char *many) {
  Motion m{l.string(one), l.string(many)};
  if (!m.one && !m.many)
    return std::nullopt;
  return m;
}

// The bytes that move by n (none for n <= 0: the cursor stays).
std::string moveBy(const Tinfo::Lookup &l, const Motion &m, std::int64_t n) {
  if (n <= 0)
    return {};
  // One cell takes the single-step string where there is one. Without it, the parameterised string
  // is used with a count of 1.
  if (n == 1 && m.one)
    return l.padded(*m.one, 1);
  if (m.many)
    return l.padded(l.withParameter(*m.many, static_cast<int>(n)), 1);
  // Reached only without the parameterised string, so the single step must be present. A move by 3
  // then writes it three times.
  std::string out;
  const std::string step = l.padded(*m.one, 1);
  for (std::int64_t i = 0; i < n; ++i)
    out += step;
  return out;
}

// Whether the action writes text or nothing, and so needs no capability:
// text, or a motion by no cells.
bool needsNoCapability(const Action &act) {
  switch (act.op) {
  case Action::Op::Text:
    return true;
  // Zero motions do occur: changePos gives leftA 0 when the cursor is already at its target, and
  // such a step can still skip the look-up.
  case Action::Op::LeftA:
  case Action::Op::RightA:
  case Action::Op::UpA:
  case Action::Op::DownA:
    return act.n <= 0;
  default:
    return false;
  }
}

} // namespace

std::optional<Actions> getActions(const Tinfo::Description &d) {
  std::optional<Actions> result;
  Tinfo::withCurrent(d, [&](const Tinfo::Lookup &l) {
    // Each early return in this lambda leaves result empty, since it is set only at the end. The
    // am flag is required because printText goes on to the next row after a full one and counts on
    // the terminal to wrap.
    if (!l.flag("am"))
      return;
    Actions a;
    const auto left = motion(l, "cub1", "cub");
    if (!left)
      return;
    const auto right = motion(l, "cuf1", "cuf");
    if (!right)
      return;
    const auto up = motion(l, "cuu1", "cuu");
    if (!up)
      return;
    a.left = *left;
    a.right = *right;
    a.up = *up;
    const auto el = l.string("el");
    if (!el)
      return;
    const auto clear = l.string("clear");
    if (!clear)
      return;
    const auto nel = l.string("nel");
    const auto crCap = l.string("cr");
    const auto ind = l.string("ind");
    if (nel)
      a.newline = {*nel};
    else if (crCap && ind)
      a.newline = {*crCap, *ind};
    else
      return;
    // Required even when nel supplied the newline, because motions to another row begin with a
    // carriage return of their own.
    if (!crCap)
      return;
    a.clearToLineEnd = *el;
    a.clearAll = *clear;
    a.carriageReturn = *crCap;
    // The capabilities from here on may be missing: a move down falls back to newlines, and a bell
    // without its string writes nothing.
    a.down = l.string("cud");
    a.bellAudible = l.string("bel");
    a.bellVisual = l.string("flash");
    a.deferredWrap = l.flag("xenl");
    result = std::move(a);
  });
  return result;
}

Pieces termOutput(const Tinfo::Description &d, const Actions &a, ActionOutput out) {
  Pieces pieces;
  if (std::all_of(out.begin(), out.end(), needsNoCapability)) {
    // A character typed at the end of the line, say: its text alone, with no
    // turn at the terminal library (and its lock).
    for (Action &act : out)
      if (act.op == Action::Op::Text)
        pieces.push_back(Written{false, {}, std::move(act.text)});
    return pieces;
  }
  Tinfo::withCurrent(d, [&](const Tinfo::Lookup &l) {
    std::string raw; // capability bytes not yet put in a piece
    // Must run before a text is added, so that pending motions reach the terminal ahead of it. The
    // clear is needed because a moved-from string has no guaranteed content.
    auto flushRaw = [&] {
      if (!raw.empty())
        pieces.push_back(Written{true, std::move(raw), {}});
      raw.clear();
    };
    auto text = [&](Kiln::Text t) {
      flushRaw();
      pieces.push_back(Written{false, {}, std::move(t)});
    };
    for (Action &act : out) {
      switch (act.op) {
      case Action::Op::LeftA:
        raw += moveBy(l, a.left, act.n);
        break;
      case Action::Op::RightA:
        raw += moveBy(l, a.right, act.n);
        break;
      case Action::Op::UpA:
        raw += moveBy(l, a.up, act.n);
        break;
      case Action::Op::DownA: {
        // A newline per row, or the parameterised motion where it is
        // shorter; the rows lie within the drawing, so neither scrolls.
        if (act.n <= 0)
          break;
        std::string line;
        for (const std::string &cap : a.newline)
          line += l.padded(cap, 1);
        if (a.down) {
          std::string down = l.padded(l.withParameter(*a.down, static_cast<int>(act.n)), 1);
          // The shorter form wins, and a tie goes to newlines. With a 1-byte newline and a 4-byte
          // down string, 5 rows use the down string (4 < 5) but 4 rows use newlines. The two agree
          // on the column because changePos puts a carriage return before the motion.
          if (down.size() < line.size() * std::size_t(act.n)) {
            raw += down;
            break;
          }
        }
        for (std::int64_t i = 0; i < act.n; ++i)
          raw += line;
        break;
      }
      case Action::Op::ClearToLineEnd:
        raw += l.padded(a.clearToLineEnd, 1);
        break;
      case Action::Op::Nl:
        for (const std::string &cap : a.newline)
          raw += l.padded(cap, 1);
        break;
      case Action::Op::Cr:
        raw += l.padded(a.carriageReturn, 1);
        break;
      case Action::Op::BellAudible:
        if (a.bellAudible)
          raw += l.padded(*a.bellAudible, 1);
        break;
      case Action::Op::BellVisual:
        if (a.bellVisual)
          raw += l.padded(*a.bellVisual, 1);
        break;
      case Action::Op::ClearAllA:
        raw += l.padded(a.clearAll, static_cast<int>(std::max<std::int64_t>(act.n, 1)));
        break;
      case Action::Op::WrapLine:
        // With a deferred wrap the cursor waits at the margin after a full row. The blank forces
        // it on to the next row, and one step left brings it back to column 0. The blank may join
        // the last text only while raw is empty, or it would come before bytes that are still
        // pending.
        if (a.deferredWrap) {
          // The blank joins the row's text where that was the last piece
          // (the drawing leaves room for it): a piece less per row.
          if (raw.empty() && !pieces.empty() && !pieces.back().raw)
            pieces.back().text += U' ';
          else
            text(U" ");
          raw += moveBy(l, a.left, 1);
        }
        break;
      case Action::Op::Text:
        text(std::move(act.text));
        break;
      }
    }
    // Bytes after the last text, such as a closing motion, are still in raw here.
    flushRaw();
  });
  return pieces;
}

void writeOutput(const Handle::Handle &h, const Pieces &pieces) {
  Handle::hPutFlushed(h, [&](const Handle::Output &out) {
    for (const Written &w : pieces) {
      if (w.raw)
        out.bytes(w.bytes);
      else
        out.text(w.text);
    }
  });
}

void putTermOutput(const Handle::Handle &h, const Tinfo::Description &d, const Actions &a,
                   ActionOutput out) {
  // Tested before out is moved, so the direct path below still owns its texts and writes them
  // without building pieces.
  if (!std::all_of(out.begin(), out.end(), needsNoCapability)) {
    writeOutput(h, termOutput(d, a, std::move(out)));
    return;
  }
  Handle::hPutFlushed(h, [&](const Handle::Output &o) {
    for (const Action &act : out)
      if (act.op == Action::Op::Text)
        o.text(act.text);
  });
}

Posix::KeySequences terminfoKeys(const Tinfo::Description &d) {
  static const std::pair<const char *, Key::Key> table[] = {
      {"kcub1", Key::simpleKey(Key::LeftKey)}, {"kcuf1", Key::simpleKey(Key::RightKey)},
      {"kcuu1", Key::simpleKey(Key::UpKey)},   {"kcud1", Key::simpleKey(Key::DownKey)},
      {"kbs", Key::simpleKey(Key::Backspace)}, {"kdch1", Key::simpleKey(Key::Delete)},
      {"khome", Key::simpleKey(Key::Home)},    {"kend", Key::simpleKey(Key::End)},
      {"knp", Key::simpleKey(Key::PageDown)},  {"kpp", Key::simpleKey(Key::PageUp)},
      {"kent", Key::simpleChar(U'\n')},
  };
  Posix::KeySequences keys;
  for (const auto &[cap, key] : table) {
    std::optional<std::string> seq;
    // The name is copied for the lambda: clang 14 cannot capture a structured binding.
    Tinfo::withCurrent(d, [&, name = cap](const Tinfo::Lookup &l) { seq = l.string(name); });
    // The sequence is decoded to text with the renderer's encoding, and a key whose capability is
    // missing gets no entry.
    if (seq)
      keys.emplace_back(Codec::decodeWith(Posix::Encoder::pelorinEncoding(), *seq), key);
  }
  return keys;
}

std::optional<std::pair<int, int>> tinfoSize(const Tinfo::Description &d) {
  std::optional<std::pair<int, int>> size;
  Tinfo::withCurrent(d, [&](const Tinfo::Lookup &l) {
    const auto cols = l.number("cols");
    const auto lines = l.number("lines");
    if (cols && lines)
      size.emplace(*cols, *lines);
  });
  return size;
}

std::string capabilityBytes(const Tinfo::Description &d, const char *cap) {
  std::string bytes;
  Tinfo::withCurrent(d, [&](const Tinfo::Lookup &l) {
    if (const auto s = l.string(cap))
      bytes = l.padded(*s, 1);
  });
  return bytes;
}

// A missing capability gives empty bytes, but the handle is flushed all the same.
void maybeOutput(const Handle::Handle &h, const Tinfo::Description &d, const char *cap) {
  Handle::hPutBytes(h, capabilityBytes(d, cap));
  Handle::hFlush(h);
}

} // namespace System::Console::Pelorin::Backend::Terminfo
