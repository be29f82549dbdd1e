// The POSIX terminal back end: terminal handles and window size, key
// sequences and their decoding, the event source, signals and terminal modes,
// and the back-end records (terminal style and file style).
//
// A terminal sends a key as one character or as an escape sequence. A block
// of characters read at once is decoded with a trie of known sequences
// (TreeMap): the longest path through the trie that the input follows is one
// key; an ESC that starts no known sequence makes the next key a meta key.
//
//   insertIntoTree(seq, v, t)  t with seq bound to v (a later binding of the
//                              same sequence replaces the earlier); an empty
//                              sequence is an ErrorCall
//   lookupChars(t, cs)         the key of the sequence cs starts with and the
//                              characters after it; the lookup follows cs as
//                              far as the trie reaches and never falls back to
//                              a shorter sequence
//   lexKeys(t, cs)             the keys of a block, in input order; never fails
//   builtinKeySequences        the arrows, backspace and control-arrows,
//                              and the usual other forms of Home, End and
//                              Delete (ESC[1~ ESC[7~ ESC[H, ESC[4~ ESC[8~
//                              ESC[F, ESC[3~)
//   builtinsBeside(db)         the built-in sequences that do not clash with
//                              the database's: none of them is the start of
//                              the other (the same sequence is no clash:
//                              the database's meaning wins)
//   getKeySequences(fd, db, prefs)
//                              the table of one request: the built-in
//                              sequences beside db's, then the database's, then
//                              the terminal's erase and kill characters, then
//                              the user's custom sequences for TERM (later
//                              ones win); built at its first use
//   mapLines(t)                the trie as indented lines, for debugging
//
// Window size: a list of getters asked in order (the window-size request on
// the output handle, then ROWS and COLUMNS, then for the capability renderer
// the terminal description's size); tryGetLayouts takes the first answer at
// least 3 columns wide and 3 rows high, else 80 by 24.
//
// The back ends:
//   posixRunTerm(handles, getters, databaseKeys, keyWrapper, bridge)
//       the terminal back end a renderer opens: while a request reads keys
//       (withGetEvent) the input is unbuffered and unechoed, the output line
//       buffered, both handles in the lossy encoding, the key table built and
//       the resize handler installed; all of it is undone when it ends, the
//       keyWrapper (the keypad mode) last. Keys are read in blocks: one
//       waiting read, then every character already there.
//   posixFileRunTerm(handles), fileRunTerm(handle)
//       plain line and character reads; fileRunTerm writes standard output
//       and never closes the caller's handle
//   withSigIntHandler(body)
//       the interrupt key raises Interrupt in the thread that entered it,
//       once per press; the previous handler is back afterwards
//   While a request of posixRunTerm reads keys, the signals that end or stop
//   the process put the terminal back first (withTerminalSignals), and a
//   continue after a stop queues a Continued event.
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/Backend/Handle.hpp>
#include <System/Console/Pelorin/Backend/Posix/Encoder.hpp>
#include <System/Console/Pelorin/Key.hpp>
#include <System/Console/Pelorin/Prefs.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/Lazy.hpp>
#include <Kiln/Show.hpp>
#include <Kiln/Text.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace System::Console::Pelorin::Backend::Posix {

namespace K = Pelorin::Key;
using Encoder::ExternalHandle;
using K::Key;

// ---------------------------------------------------------------------------
// Terminal handles

// The handle keys are read from, the handle everything is drawn on, and the
// release of exactly what the opener opened (run once, by the back end that
// owns the record).
struct Handles {
  ExternalHandle hIn;
  ExternalHandle hOut;
  std::function<void()> closeHandles;
};

inline Handle::Handle ehIn(const Handles &h) {
  return h.hIn.eH;
}
inline Handle::Handle ehOut(const Handles &h) {
  return h.hOut.eH;
}

// Keys from standard input (OtherMode), drawing on "/dev/tty" opened for
// writing (CodingMode); none when standard input is not a terminal (nothing
// is opened then) or the device does not open. Closing closes the device
// only.
PELORIN_EXPORT std::optional<Handles> stdinTTYHandles();
// Keys and drawing on "/dev/tty", opened once for reading and once for
// writing (both CodingMode); none when either does not open (what was opened
// is closed again). Closing closes the input, then the output.
PELORIN_EXPORT std::optional<Handles> ttyHandles();

// The descriptor behind a handle; an IOError (illegal operation,
// "unsafeHandleToFd") for a handle that is not a descriptor.
PELORIN_EXPORT std::int32_t unsafeHandleToFD(const Handle::Handle &h);

// ---------------------------------------------------------------------------
// The key-sequence trie

template <class K, class V> class TreeMap {
public:
  // One level: each element leads to the value whose sequence ends there
  // (if any) and to the sequences that continue.
  using Node = std::map<K, std::pair<std::optional<V>, TreeMap>>;

  TreeMap() = default;
  explicit TreeMap(Node node) : node_(std::make_shared<Node>(std::move(node))) {}
  TreeMap(const TreeMap &) = default;
  TreeMap(TreeMap &&) noexcept = default;
  TreeMap &operator=(const TreeMap &) = default;
  TreeMap &operator=(TreeMap &&) noexcept = default;
  // Releases the nodes this trie alone owns level by level, so a trie as
  // deep as a long sequence is destroyed without stack depth.
  ~TreeMap() {
    std::vector<std::shared_ptr<Node>> work;
    work.push_back(std::move(node_));
    while (!work.empty()) {
      std::shared_ptr<Node> n = std::move(work.back());
      work.pop_back();
      if (n && n.use_count() == 1)
        for (auto &entry : *n)
          work.push_back(std::move(entry.second.second.node_));
    }
  }

  const Node &node() const {
    static const Node *const empty = new Node;
    return node_ ? *node_ : *empty;
  }
  bool empty() const { return !node_ || node_->empty(); }

private:
  // Shared, and never changed once built: copying a trie is O(1).
  std::shared_ptr<Node> node_;
};

template <class K, class V, class Seq>
TreeMap<K, V> insertIntoTree(const Seq &seq, const V &value, const TreeMap<K, V> &tree) {
  if (seq.empty())
    throw Kiln::ErrorCall("Can't insert empty list into a treemap!");
  // The path of nodes from the root, then rebuilt from the bottom up.
  std::vector<TreeMap<K, V>> path{tree};
  for (std::size_t i = 0; i + 1 < seq.size(); ++i) {
    const auto &node = path.back().node();
    const auto it = node.find(seq[i]);
    path.push_back(it == node.end() ? TreeMap<K, V>() : it->second.second);
  }
  std::optional<TreeMap<K, V>> below;
  for (std::size_t i = seq.size(); i-- > 0;) {
    typename TreeMap<K, V>::Node node = path[i].node();
    auto &entry = node[seq[i]];
    if (below)
      entry.second = std::move(*below);
    else
      entry.first = value;
    below = TreeMap<K, V>(std::move(node));
  }
  return std::move(*below);
}

// The value of the sequence at the start of cs, and the position after it.
template <class K, class V, class Seq>
std::optional<std::pair<V, std::size_t>> lookupChars(const TreeMap<K, V> &tree, const Seq &cs,
                                                     std::size_t from = 0) {
  const TreeMap<K, V> *t = &tree;
  for (std::size_t i = from; i < cs.size(); ++i) {
    const auto &node = t->node();
    const auto it = node.find(cs[i]);
    if (it == node.end())
      return std::nullopt;
    const auto &[value, subtree] = it->second;
    const bool last = i + 1 == cs.size();
    if (value && (last || subtree.empty()))
      return std::make_pair(*value, i + 1);
    t = &subtree;
  }
  return std::nullopt;
}

using KeyTree = TreeMap<char32_t, Key>;

// The (sequence, key) pairs of a table.
using KeySequences = std::vector<std::pair<Kiln::Text, Key>>;

PELORIN_EXPORT const KeySequences &builtinKeySequences();
PELORIN_EXPORT KeySequences builtinsBeside(const KeySequences &database);

PELORIN_EXPORT K::KeyBlock lexKeys(const KeyTree &tree, Kiln::TextView cs);

// The erase character as Backspace and the kill character as KillLine, as the
// terminal on fd has them; a disabled one gives no entry. An IOError when fd
// is not a terminal.
PELORIN_EXPORT KeySequences ttyControlKeys(int fd);

// The custom sequences of prefs that apply to the terminal named by TERM (an
// unset TERM is the empty name): those without a terminal name and those
// naming exactly this one, in list order.
PELORIN_EXPORT KeySequences getCustomKeySeqs(const Prefs::Prefs &prefs);

// Inserts the pairs in order, leaving out empty sequences.
PELORIN_EXPORT KeyTree keyTreeOf(const std::vector<const KeySequences *> &tables);

// The key table of one request on the terminal fd. The terminal attributes,
// TERM and the preferences are read now; the table (and the database's keys)
// at its first use.
PELORIN_EXPORT Kiln::Lazy<KeyTree> getKeySequences(int fd, const Kiln::Lazy<KeySequences> &database,
                                                   const Prefs::Prefs &prefs);

PELORIN_EXPORT std::vector<std::string> mapLines(const KeyTree &tree);

// ---------------------------------------------------------------------------
// Window size

using Term::Layout;

// One source of the window size; none when it has no answer.
using LayoutGetter = std::function<std::optional<Layout>()>;

// The window size of the terminal behind the handle (TIOCGWINSZ); none when
// the request fails.
PELORIN_EXPORT LayoutGetter ioctlLayout(const Handle::Handle &h);
// COLUMNS by ROWS; none when either is unset or not a whole number in range.
PELORIN_EXPORT LayoutGetter envLayout();
PELORIN_EXPORT std::vector<LayoutGetter> posixLayouts(const Handles &h);
// The first answer of at least 3 by 3, asking each getter at most once and
// none after it; 80 by 24 when none answers.
PELORIN_EXPORT Layout tryGetLayouts(const std::vector<LayoutGetter> &getters);

// ---------------------------------------------------------------------------
// Reading keys

// The characters read so far (first) and every character more that the
// handle has available without waiting, in the order read. The end of input
// ends the block; the next read reports it.
PELORIN_EXPORT Kiln::Text getBlockOfChars(const Handle::Handle &h, Kiln::Text first);
// The next block of input: waits for a character and gives it with every
// character more available without waiting, taken in one turn at the handle.
// At the end of input before any character: an IOError of kind EndOfFile.
PELORIN_EXPORT Kiln::Text getNextBlockOfChars(const Handle::Handle &h);

// The next event: a queued one, or one KeyInput decoded from the next block
// of input, read by a reader thread for this wait only (withPosixGetEvent
// keeps one reader thread for the whole request).
PELORIN_EXPORT Term::Event getEvent(const Handle::Handle &in, const Kiln::Lazy<KeyTree> &table,
                                    const Kiln::TChan<Term::Event> &events);

// ---------------------------------------------------------------------------
// Signals and terminal modes

// Runs body with handler installed for the signal (run in a new thread for
// each signal); the previous handler is put back however body ends.
PELORIN_EXPORT void withHandler(int signal, std::function<void()> handler,
                                const std::function<void()> &body);
// A WindowResize at the end of the queue for each window-size change.
PELORIN_EXPORT void withWindowHandler(const Kiln::TChan<Term::Event> &events,
                                      const std::function<void()> &body);
// Interrupt raised in the calling thread for each interrupt key.
PELORIN_EXPORT void withSigIntHandler(const std::function<void()> &body);

// Runs body with the handles in key-reading mode: input unbuffered and
// unechoed, output line buffered, both in the lossy encoding; every setting
// is put back however body ends. Inside withTerminalSignals the key-reading
// settings are what a continue after a stop puts back.
PELORIN_EXPORT void wrapTerminalOps(const Handles &h, const std::function<void()> &body);

// The terminal on the signals that end or stop the process while a request
// has it. Signals are process-wide, and a default action ends or stops the
// process at once, wherever its threads are: so the handlers are C handlers
// that put the terminal back themselves, with async-signal-safe calls only,
// from settings and bytes prepared before (they never need a runtime thread).
//
//   withTerminalSignals(h, onContinue, body)
//       runs body (the whole key-reading span of a request) with a handler
//       for each of SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGTSTP that is at
//       its default action when body starts (a program's own handler, an
//       ignored signal and the handler of withInterrupt are left alone). The
//       terminal's settings are read when body starts. On SIGINT, SIGTERM,
//       SIGHUP or SIGQUIT the handler puts those settings back, switches the
//       keypad mode off (when withKeypadOnSignals registered it), sets the
//       signal's default action again and raises it: the process ends as it
//       would have. On SIGTSTP it puts the terminal back the same way and
//       stops the process; when the process continues (SIGCONT), it sets the
//       key-reading settings (registered by wrapTerminalOps) and the keypad
//       mode again and calls onContinue in a thread of its own, once per
//       continue. Each disposition is put back when body ends, however it
//       ends (one that a program changed meanwhile is left as it is). One
//       request at a time is guarded: a request that starts while another
//       holds the guard (in another thread) runs without one.
//   withKeypadOnSignals(out, on, off, body)
//       body with the bytes that switch the keypad mode on and off (as the
//       renderer writes them to the descriptor out) known to the handlers;
//       nothing outside withTerminalSignals
PELORIN_EXPORT void withTerminalSignals(const Handles &h, std::function<void()> onContinue,
                                        const std::function<void()> &body);
PELORIN_EXPORT void withKeypadOnSignals(int out, const std::string &on, const std::string &off,
                                        const std::function<void()> &body);

// withGetEvent of a terminal back end, without the key wrapper: body runs in
// key-reading mode with the request's key table and the resize handler.
PELORIN_EXPORT void withPosixGetEvent(const Kiln::TChan<Term::Event> &events, const Handles &h,
                                      const Kiln::Lazy<KeySequences> &databaseKeys, Monads::Ctx c,
                                      const std::function<void(const Term::GetEvent &)> &body);

// ---------------------------------------------------------------------------
// The back ends

// The terminal back end. databaseKeys is computed at its first use; the
// bridge is the renderer's EvalTerm from a context with a reader layer of
// Handles on top of the caller's.
PELORIN_EXPORT Term::RunTerm posixRunTerm(Handles h, std::vector<LayoutGetter> getters,
                                          Kiln::Lazy<KeySequences> databaseKeys,
                                          Term::Wrapper keyWrapper, Term::EvalTerm bridge);
PELORIN_EXPORT Term::RunTerm posixFileRunTerm(Handles h);
PELORIN_EXPORT Term::RunTerm fileRunTerm(const Handle::Handle &in);

} // namespace System::Console::Pelorin::Backend::Posix

// "TreeMap (fromList [('a',(Nothing,TreeMap (fromList [])))])"
template <class K, class V>
struct Kiln::Show<System::Console::Pelorin::Backend::Posix::TreeMap<K, V>> {
  static std::string showsPrec(int d,
                               const System::Console::Pelorin::Backend::Posix::TreeMap<K, V> &t) {
    std::string body = "fromList [";
    bool first = true;
    for (const auto &[k, entry] : t.node()) {
      if (!first)
        body += ",";
      first = false;
      body += "(" + Kiln::show(k) + ",(" + Kiln::show(entry.first) + "," +
              showsPrec(0, entry.second) + "))";
    }
    body += "]";
    return Kiln::showParen(d > Kiln::appPrec, "TreeMap (" + body + ")");
  }
};
