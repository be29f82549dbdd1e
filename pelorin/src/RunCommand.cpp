// The command loop over the untyped core of command trees.
#include <System/Console/Pelorin/RunCommand.hpp>

#include <System/Console/Pelorin/Prefs.hpp>

#include <Control/Monad/Catch/IO.hpp>

#include <cstddef>
#include <utility>
#include <vector>

namespace System::Console::Pelorin::RunCommand::detail {

namespace {

namespace CD = Command::detail;
using Command::Effect;
using Key::Key;
using LineState::ShownLine;
using Pelorin::Key::KeyBlock;
using Term::Event;
using Term::Layout;

// The lines of a text: split at each line feed; a final line feed adds no
// empty line, and the empty text has none.
std::vector<Kiln::Text> splitLines(const Kiln::Text &t) {
  std::vector<Kiln::Text> ls;
  std::size_t start = 0;
  while (start < t.size()) {
    const std::size_t nl = t.find(U'\n', start);
    if (nl == Kiln::Text::npos) {
      ls.push_back(t.substr(start));
      break;
    }
    ls.push_back(t.substr(start, nl - start));
    start = nl + 1;
  }
  return ls;
}

bool isLineChange(const CD::Tree &t) {
  const auto *d = std::get_if<CD::DoEffectU>(&t->v);
  return d && std::holds_alternative<Command::LineChange>(d->effect);
}

class Loop {
public:
  Loop(const Term::TermOps &ops, const LineState::Prefix &prompt, ShownLine s, Ctx n,
       const Term::GetEvent &getEvent)
      : ops_(ops), et_(ops.evalTerm), term_(*ops.evalTerm.term), prompt_(prompt), s_(std::move(s)),
        n_(n), getEvent_(getEvent) {}

  CD::Value run(const CD::KeyMapU &start) {
    Term::drawLine(term_, n_, s_);
    // The node the loop is at, in the tree that holds it (never copied out
    // of it); what follows it is on stack_.
    CD::Tree node = CD::node(CD::GetKeyU{start});
    for (;;) {
      applyKeys(node);
      switch (node->v.index()) {
      case 0: // GetKey, no keys left: wait for more
        readMoreKeys();
        break;
      case 1: {                   // DoEffect
        const CD::Tree at = node; // holds d while node moves on
        const CD::DoEffectU &d = std::get<CD::DoEffectU>(at->v);
        if (std::holds_alternative<Command::LineChange>(d.effect)) {
          // Of a run of line changes only the last is drawn: look at what
          // follows, with the keys of this event applied, before drawing.
          node = CD::viewNode(d.rest.force(), stack_);
          applyKeys(node);
          if (!isLineChange(node))
            drawEffect(d.effect);
        } else {
          drawEffect(d.effect);
          node = CD::viewNode(d.rest.force(), stack_);
        }
        break;
      }
      case 2: { // an action of the request's context
        const CD::Tree at = node;
        const CD::ActionU &a = std::get<CD::ActionU>(at->v);
        node = CD::viewNode(Term::liftEIn(et_, n_, [&](Ctx m) { return a.action(m); }), stack_);
        break;
      }
      default: { // Result
        CD::Value v = std::get<CD::PureU>(node->v).value;
        // Let go of the node, so that v is the value's only holder where
        // nothing else keeps it and the result is moved out, not copied.
        node = nullptr;
        ops_.saveUnusedKeys(pending_.from(next_));
        term_.moveToNextLine(n_, s_);
        return v;
      }
      }
    }
  }

private:
  // Feeds pending keys to the node while it waits for a key. An unbound key
  // rings the bell and drops the rest of the keys.
  // A run of character keys the waiting map answers for as a whole
  // (KeyMap::lookupRun) is used up in one step.
  void applyKeys(CD::Tree &node) {
    while (next_ < pending_.size()) {
      const auto *g = std::get_if<CD::GetKeyU>(&node->v);
      if (!g)
        return;
      // g is not used once node is replaced.
      if (std::optional<Command::KeyRun<CD::Tree>> run =
              g->keyMap.lookupRun(pending_.chars(next_))) {
        next_ += run->count;
        // A paste's keys are let go before its text becomes the line's.
        if (next_ == pending_.size())
          dropPending();
        node = CD::viewNode(run->value, stack_);
        continue;
      }
      std::optional<Command::KeyConsumed<CD::Tree>> r = g->keyMap.lookupKM(pending_[next_]);
      if (!r)
        r = lookupInstead(g->keyMap);
      if (!r) {
        dropPending();
        // The bell, then the same wait again.
        node = CD::node(CD::DoEffectU{Command::RingBell{}, Kiln::Lazy<CD::Tree>::ready(node)});
        return;
      }
      if (r->consumption == Command::Consumption::Consumed)
        ++next_;
      node = CD::viewNode(r->value, stack_);
    }
    dropPending();
  }

  // ctrl-m (a carriage return, from a terminal that does not turn it into
  // a line feed) that the map does not bind, as Return where the map binds
  // Return; the pending key becomes Return.
  std::optional<Command::KeyConsumed<CD::Tree>> lookupInstead(const CD::KeyMapU &km) {
    const Key ret = Pelorin::Key::simpleChar(U'\n');
    if (pending_[next_] != Pelorin::Key::simpleChar(U'\r'))
      return std::nullopt;
    std::optional<Command::KeyConsumed<CD::Tree>> r = km.lookupKM(ret);
    if (r)
      pending_.replace(next_, ret);
    return r;
  }

  void dropPending() {
    // The room a paste took is given back.
    pending_.clear();
    next_ = 0;
  }

  // Waits for the next event and handles it; keys become pending.
  void readMoreKeys() {
    using Control::Monad::Catch::IO;
    Event ev = IO::catchAll([&] { return getEvent_(); },
                            [&](const Kiln::SomeException &e) -> Event {
                              term_.moveToNextLine(n_, s_);
                              e.rethrow();
                            });
    switch (ev.index()) {
    case 0: // WindowResize
      drawReposition();
      return;
    case 1: { // KeyInput
      const Prefs::Prefs &prefs = Monads::ask<Prefs::Prefs>(n_);
      KeyBlock &keys = std::get<Term::KeyInput>(ev).keys;
      if (prefs.customBindings.empty() && next_ == pending_.size()) {
        // The usual case, nothing left over: the event's keys are taken over
        // (a paste's are many).
        pending_ = std::move(keys);
        next_ = 0;
        return;
      }
      // The keys left over, then the event's, each replaced by what it is
      // bound to; a paste arrives as one event: room for it at once.
      KeyBlock all = pending_.from(next_);
      all.reserve(all.size() + keys.size());
      for (std::size_t i = 0; i < keys.size(); ++i) {
        const Key k = keys[i];
        const auto bound = prefs.customBindings.find(k);
        if (bound == prefs.customBindings.end())
          all.push_back(k);
        else
          for (const Key &b : bound->second)
            all.push_back(b);
      }
      pending_ = std::move(all);
      next_ = 0;
      return;
    }
    case 2: // ErrorEvent
      term_.moveToNextLine(n_, s_);
      std::get<Term::ErrorEvent>(ev).exception.rethrow();
    case 3: // ExternalPrint
      Term::clearLine(term_, n_, s_);
      term_.printLines(n_, splitLines(std::get<Term::ExternalPrint>(ev).text));
      Term::drawLine(term_, n_, s_);
      return;
    default: // Continued: the window may have changed meanwhile too
      storeLayout();
      term_.redrawLine(n_, s_);
      return;
    }
  }

  void drawEffect(const Effect &e) {
    switch (e.index()) {
    case 0: { // LineChange
      const Command::LineChange &c = std::get<Command::LineChange>(e);
      ShownLine t = c.change(prompt_);
      // A grapheme typed onto the line on the screen (the same nodes, not
      // merely equal graphemes): drawn without comparing the lines.
      if (c.typedOnto && c.typedOnto->sharesWith(s_.before) && t.after.sharesWith(s_.after) &&
          t.prompt.sharesWith(s_.prompt))
        term_.drawTyped(n_, s_, t);
      else
        term_.drawLineDiff(n_, s_, t);
      s_ = std::move(t);
      return;
    }
    case 1: // PrintLines
      if (!s_.empty())
        term_.moveToNextLine(n_, s_);
      term_.printLines(n_, std::get<Command::PrintLines>(e).lines);
      Term::drawLine(term_, n_, s_);
      return;
    case 2: // ClearScreen
      term_.clearLayout(n_);
      Term::drawLine(term_, n_, s_);
      return;
    default: // RingBell
      switch (Monads::ask<Prefs::Prefs>(n_).bellStyle) {
      case Prefs::BellStyle::NoBell:
        return;
      case Prefs::BellStyle::VisualBell:
        term_.ringBell(n_, false);
        return;
      case Prefs::BellStyle::AudibleBell:
        term_.ringBell(n_, true);
        return;
      }
    }
  }

  // Stores the window size read now; gives the one stored before.
  Layout storeLayout() {
    const Layout old = Term::liftEIn(et_, n_, [](Ctx m) { return Monads::get<Layout>(m); });
    const Layout now = ops_.getLayout();
    Term::liftEIn(et_, n_, [&](Ctx m) { Monads::put(m, now); });
    return old;
  }

  // Stores the new window size; redraws only when it differs.
  void drawReposition() {
    const Layout old = storeLayout();
    const Layout now = Term::liftEIn(et_, n_, [](Ctx m) { return Monads::get<Layout>(m); });
    if (old != now)
      term_.reposition(n_, old, s_);
  }

  const Term::TermOps &ops_;
  const Term::EvalTerm &et_;
  const Term::Term &term_;
  const LineState::Prefix &prompt_;
  ShownLine s_; // what is on the screen, prompt included
  Ctx n_;       // the drawing context
  const Term::GetEvent &getEvent_;
  // The continuations still to apply after the node the loop is at.
  CD::ContStack stack_;
  KeyBlock pending_; // keys of the current events; used up to next_
  std::size_t next_ = 0;
};

} // namespace

CD::Value runCommandLoopU(const Term::TermOps &ops, const LineState::Prefix &prompt,
                          const LineState::ShownLine &initial, const CD::KeyMapU &start, Ctx ctx) {
  return Term::evalIn(ops.evalTerm, ctx, [&](Ctx n) {
    return Term::withGetEvent(ops, n, [&](const Term::GetEvent &getEvent) {
      return Loop(ops, prompt, initial, n, getEvent).run(start);
    });
  });
}

} // namespace System::Console::Pelorin::RunCommand::detail
