/*
 * Turns blocks of terminal input into keys by walking a tree of known character sequences. The
 * tree merges four tables: the built-in sequences, those of the terminal database, the control
 * characters set on the terminal, and the user's own. getKeySequences collects them and defers the
 * merge until the tree is first forced; lexKeys then splits each block that getNextBlockOfChars
 * reads. mapLines renders a tree as indented text.
 */
#include <System/Console/Pelorin/Backend/Posix.hpp>

#include <Kiln/Encoding.hpp>
#include <Kiln/System.hpp>

#include <termios.h>
#include <unistd.h>

namespace System::Console::Pelorin::Backend::Posix {

namespace {

constexpr char32_t esc = 0x1B;

Key ctrl(K::BaseKey b) {
  return K::ctrlKey(K::simpleKey(b));
}

} // namespace

// Built on first use and never destroyed, so the reference stays valid even while static objects
// are being torn down at exit.
const KeySequences &builtinKeySequences() {
  static const KeySequences *table = new KeySequences{
      {U"\x1b[D", K::simpleKey(K::LeftKey)},
      {U"\x1b[C", K::simpleKey(K::RightKey)},
      {U"\x1b[A", K::simpleKey(K::UpKey)},
      {U"\x1b[B", K::simpleKey(K::DownKey)},
      {U"\b", K::simpleKey(K::Backspace)},
      {U"\x1b[1;5D", ctrl(K::LeftKey)},
      {U"\x1b[1;5C", ctrl(K::RightKey)},
      {U"\x1b[5D", ctrl(K::LeftKey)},
      {U"\x1b[5C", ctrl(K::RightKey)},
      {U"\x1b[OD", ctrl(K::LeftKey)},
      {U"\x1b[OC", ctrl(K::RightKey)},
      // The forms of Home, End and Delete that tmux, screen, the Linux
      // console and rxvt send whatever TERM says, so that those keys work
      // there whatever the terminal description holds.
      {U"\x1b[1~", K::simpleKey(K::Home)},
      {U"\x1b[4~", K::simpleKey(K::End)},
      {U"\x1b[7~", K::simpleKey(K::Home)},
      {U"\x1b[8~", K::simpleKey(K::End)},
      {U"\x1b[H", K::simpleKey(K::Home)},
      {U"\x1b[F", K::simpleKey(K::End)},
      {U"\x1b[3~", K::simpleKey(K::Delete)},
  };
  return *table;
}

// Drops a built-in sequence when a different database sequence is a prefix of it or begins with
// it, as the two would compete for the same input. A database entry ESC [ 1, for example, removes
// ESC [ 1 ~, ESC [ 1 ; 5 D and ESC [ 1 ; 5 C. An equal sequence is no clash and stays, because the
// database table is inserted after this one.
KeySequences builtinsBeside(const KeySequences &database) {
  const auto clash = [&](const Kiln::Text &seq) {
    for (const auto &[own, key] : database) {
      if (own.empty() || own == seq)
        continue;
      if (own.starts_with(seq) || seq.starts_with(own))
        return true;
    }
    return false;
  };
  KeySequences kept;
  for (const auto &entry : builtinKeySequences())
    if (!clash(entry.first))
      kept.push_back(entry);
  return kept;
}

// A known sequence is tried first at each position, so ESC [ A is an arrow and not meta-[ followed
// by A. Where nothing matches, ESC x gives meta-x, and ESC ESC a gives a single meta-a, since the
// flag is merely set twice. An ESC that ends the block has no key to modify and is emitted as a
// plain character, so meta is never left pending on return.
K::KeyBlock lexKeys(const KeyTree &tree, Kiln::TextView cs) {
  K::KeyBlock keys;
  keys.reserve(cs.size());
  // Set by an ESC that starts no known sequence: the next key is a meta key.
  bool meta = false;
  auto emit = [&](Key k) {
    keys.push_back(meta ? K::metaKey(k) : k);
    meta = false;
  };
  std::size_t i = 0;
  while (i < cs.size()) {
    if (const auto found = lookupChars(tree, cs, i)) {
      emit(found->first);
      i = found->second;
    } else if (cs[i] == esc && i + 1 < cs.size()) {
      meta = true;
      ++i;
    } else {
      emit(K::simpleChar(cs[i]));
      ++i;
    }
  }
  return keys;
}

KeySequences ttyControlKeys(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0)
    Kiln::throwErrno("getTerminalAttributes");
  KeySequences out;
  // A disabled slot holds _POSIX_VDISABLE instead of a real character; registering it would bind
  // that value to a key.
  if (t.c_cc[VERASE] != _POSIX_VDISABLE)
    out.emplace_back(Kiln::Text(1, t.c_cc[VERASE]), K::simpleKey(K::Backspace));
  if (t.c_cc[VKILL] != _POSIX_VDISABLE)
    out.emplace_back(Kiln::Text(1, t.c_cc[VKILL]), K::simpleKey(K::KillLine));
  return out;
}

KeySequences getCustomKeySeqs(const Prefs::Prefs &prefs) {
  const std::optional<std::string> term = Kiln::lookupEnv("TERM");
  const Kiln::Text termName = term ? Kiln::decodeFS(*term) : Kiln::Text();
  KeySequences out;
  // An entry without a terminal name applies everywhere; a named one needs an exact match with
  // TERM.
  for (const auto &[name, seq, key] : prefs.customKeySequences)
    if (!name || *name == termName)
      out.emplace_back(seq, key);
  return out;
}

// Tables are inserted in the order given, so that order settles which key a sequence listed twice
// gets. Empty sequences are skipped, as they would match without consuming input.
KeyTree keyTreeOf(const std::vector<const KeySequences *> &tables) {
  KeyTree tree;
  for (const KeySequences *table : tables)
    for (const auto &[seq, key] : *table)
      if (!seq.empty())
        tree = insertIntoTree(seq, key, tree);
  return tree;
}

Kiln::Lazy<KeyTree> getKeySequences(int fd, const Kiln::Lazy<KeySequences> &database,
                                    const Prefs::Prefs &prefs) {
  // Read now and not in the deferred part, so a failing tcgetattr throws from this call, and the
  // settings used are those in force at it.
  KeySequences control = ttyControlKeys(fd);
  KeySequences custom = getCustomKeySeqs(prefs);
  return Kiln::makeLazy([database, control = std::move(control), custom = std::move(custom)] {
    const KeySequences &fromDatabase = database.force();
    const KeySequences builtins = builtinsBeside(fromDatabase);
    return keyTreeOf({&builtins, &fromDatabase, &control, &custom});
  });
}

std::vector<std::string> mapLines(const KeyTree &tree) {
  std::vector<std::string> lines;
  // Depth first, with an explicit stack: a subtree's lines come right after
  // its entry's key, one space further in.
  struct Frame {
    KeyTree::Node::const_iterator next, end;
    std::size_t indent;
  };
  std::vector<Frame> stack{{tree.node().begin(), tree.node().end(), 0}};
  while (!stack.empty()) {
    Frame &f = stack.back();
    if (f.next == f.end) {
      stack.pop_back();
      continue;
    }
    // The frame is advanced before the child is pushed, so it resumes at the next sibling. f must
    // not be used after push_back, which may move the frames; c and entry refer into the tree and
    // stay valid.
    const auto &[c, entry] = *f.next++;
    const std::size_t indent = f.indent;
    lines.push_back(std::string(indent, ' ') + Kiln::show(c));
    lines.push_back(std::string(indent + 1, ' ') + Kiln::show(entry.first));
    stack.push_back({entry.second.node().begin(), entry.second.node().end(), indent + 1});
  }
  return lines;
}

namespace {

// A paste's block is held while its keys are made: without the spare room
// it grew with.
Kiln::Text heldBlock(Kiln::Text block) {
  // Counted in characters, not bytes: 4000 spare are left alone, 5000 cause a shrink, so small
  // blocks avoid a second allocation.
  if (block.capacity() - block.size() > 4096)
    block.shrink_to_fit();
  return block;
}

} // namespace

Kiln::Text getBlockOfChars(const Handle::Handle &h, Kiln::Text first) {
  Handle::hGetReadyChars(h, first);
  return heldBlock(std::move(first));
}

Kiln::Text getNextBlockOfChars(const Handle::Handle &h) {
  return heldBlock(Handle::hGetCharBlock(h));
}

} // namespace System::Console::Pelorin::Backend::Posix
