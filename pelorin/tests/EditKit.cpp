// The scripted terminal for edit-mode tests.
#include "EditKit.hpp"

#include <System/Console/Pelorin/Backend/Terminfo.hpp>
#include <System/Console/Pelorin/Command/History.hpp>
#include <System/Console/Pelorin/Command/KillRing.hpp>
#include <System/Console/Pelorin/Command/Undo.hpp>
#include <System/Console/Pelorin/Emacs.hpp>
#include <System/Console/Pelorin/RunCommand.hpp>
#include <System/Console/Pelorin/Vi.hpp>

#include "LineHelpers.hpp"
#include "ScreenModel.hpp"

#include <Kiln/Exception.hpp>
#include <Kiln/IORef.hpp>
#include <Kiln/Utf8.hpp>

#include <deque>
#include <memory>
#include <stdexcept>

namespace EditKit {

namespace {

namespace P = System::Console::Pelorin;
namespace I = P::InputT;
namespace M = P::Monads;
namespace TI = P::Backend::Terminfo;
namespace KR = P::Command::KillRing;
namespace U = P::Command::Undo;

// The script ran out while the request waited for an event.
struct ScriptEnded final : Kiln::Exception {
  std::string showsPrec(int) const override { return "ScriptEnded"; }
};

// What the terminal shows and what was done to it.
struct Drawn {
  explicit Drawn(std::int64_t width) : screen(width, true) {}
  ScreenModel::Screen screen;
  PLS::LineChars last; // in reading order
  int bells = 0;
  int cleared = 0;
  int typedDrawn = 0; // line changes drawn as one typed grapheme
  std::vector<std::string> printed;
  // Reads the kill ring of the running input context.
  std::function<std::vector<std::string>()> killRing;
  // The screen when the script ran out, before the loop moved below the
  // line.
  std::optional<std::pair<std::vector<std::string>, std::pair<std::int64_t, std::int64_t>>> atEnd;
};

// The capability renderer's drawing steps, applied to the screen model.
class KitTerm final : public PT::Term {
public:
  explicit KitTerm(std::shared_ptr<Drawn> d) : d_(std::move(d)) {}

  void reposition(M::Ctx n, const PT::Layout &, const PLS::ShownLine &s) const override {
    step(n, [&](TI::DrawStep &st) { TI::repositionT(st, s); });
  }
  void moveToNextLine(M::Ctx n, const PLS::ShownLine &) const override {
    step(n, [&](TI::DrawStep &st) { TI::moveToNextLineT(st); });
  }
  void printLines(M::Ctx n, const std::vector<Kiln::Text> &ls) const override {
    // Each line is a step of its own, so the draw state left by one line is stored before the next
    // is drawn.
    for (const Kiln::Text &l : ls) {
      d_->printed.push_back(Kiln::toUtf8(l));
      step(n, [&](TI::DrawStep &st) { TI::printLineT(st, l); });
    }
  }
  void drawLineDiff(M::Ctx n, const PLS::ShownLine &from, const PLS::ShownLine &to) const override {
    // The target line is kept as text too, so a test can compare the edited line without reading
    // it off the screen.
    d_->last = to;
    step(n, [&](TI::DrawStep &st) { TI::drawLineDiffT(st, from, to); });
  }
  void drawTyped(M::Ctx n, const PLS::ShownLine &from, const PLS::ShownLine &to) const override {
    d_->last = to;
    ++d_->typedDrawn;
    step(n, [&](TI::DrawStep &st) { TI::drawTypedT(st, from, to); });
  }
  void clearLayout(M::Ctx n) const override {
    ++d_->cleared;
    step(n, [&](TI::DrawStep &st) { TI::clearLayoutT(st); });
  }
  void ringBell(M::Ctx n, bool audible) const override {
    ++d_->bells;
    step(n, [&](TI::DrawStep &st) { TI::ringBellT(st, audible); });
  }

private:
  // Runs one drawing function: the layout and draw state come from the context, the output goes to
  // the screen model, and the new state is put back. Without the put, the next step would start
  // from an outdated draw state.
  template <class F> void step(M::Ctx n, F f) const {
    const PT::Layout layout = M::ask<PT::Layout>(n);
    TI::DrawStep st;
    st.state = M::get<TI::DrawState>(n);
    st.width = layout.width;
    st.height = layout.height;
    f(st);
    d_->screen.apply(st.out);
    M::put(n, std::move(st.state));
  }
  std::shared_ptr<Drawn> d_;
};

// The events still to come; a Resize changes the size and is read as a
// WindowResize.
using Script = std::deque<std::variant<PT::Event, Resize, Check>>;

// The closures share the script, screen, layout and unused keys with run through the pointers, so
// a change made on either side is seen by the other.
PT::TermOps kitOps(const std::shared_ptr<Script> &script, const std::shared_ptr<Drawn> &drawn,
                   const std::shared_ptr<PT::Layout> &layout,
                   const std::shared_ptr<std::vector<PK::Key>> &unused) {
  PT::TermOps ops;
  ops.getLayout = [layout] { return *layout; };
  ops.withGetEvent = [script, drawn,
                      layout](M::Ctx, const std::function<void(const PT::GetEvent &)> &body) {
    body([script, drawn, layout]() -> PT::Event {
      for (;;) {
        if (script->empty()) {
          drawn->atEnd.emplace(drawn->screen.lines(),
                               std::pair{drawn->screen.row(), drawn->screen.col()});
          throw ScriptEnded();
        }
        // Checks are run on the way to the next real event and are never returned as one. Each
        // sees what has been drawn by the time the loop asks for more input.
        if (!std::holds_alternative<Check>(script->front()))
          break;
        const Check check = std::get<Check>(std::move(script->front()));
        script->pop_front();
        check(Seen{LineHelpers::text(drawn->last.first), LineHelpers::text(drawn->last.second),
                   drawn->bells, drawn->killRing()});
      }
      auto next = std::move(script->front());
      script->pop_front();
      // The shared layout and the screen change before the event is returned, so a getLayout call
      // made in answer to it gives the new size.
      if (const auto *r = std::get_if<Resize>(&next)) {
        *layout = PT::Layout{r->width, r->height};
        drawn->screen.resize(r->width);
        return PT::WindowResize{};
      }
      return std::get<PT::Event>(std::move(next));
    });
  };
  ops.evalTerm =
      PT::EvalTerm{std::make_shared<KitTerm>(drawn),
                   [](M::Ctx m, const std::function<void(M::Ctx)> &body) {
                     // Puts one DrawState layer on top of m, and the function after it takes one
                     // layer off with below(). The two must match, or code run below the terminal
                     // would get the wrong context.
                     M::evalStateT_(TI::DrawState{}, m, body);
                   },
                   [](M::Ctx n, const std::function<void(M::Ctx)> &body) { body(n.below()); }};
  // The keys are copied for the outcome before the block is moved into the script. They go in at
  // the back, so a later request reads them after the events still waiting there.
  ops.saveUnusedKeys = [script, unused](PK::KeyBlock ks) {
    *unused = ks.toVector();
    script->push_back(PT::Event(PT::KeyInput{std::move(ks)}));
  };
  ops.externalPrint = [script](Kiln::Text t) {
    script->push_back(PT::Event(PT::ExternalPrint{std::move(t)}));
  };
  return ops;
}

std::vector<std::string> describeAll(const Kiln::List<PLS::InsertMode> &states) {
  std::vector<std::string> out;
  for (const PLS::InsertMode &s : states)
    out.push_back(LineHelpers::describe(s));
  return out;
}

// The entries of a kill ring, top first.
std::vector<std::string> entries(const KR::KillRing &ring) {
  std::vector<std::string> out;
  for (const PLS::GraphemeList &e : ring.front)
    out.push_back(LineHelpers::text(e));
  // The back list holds its deepest entry first, so it is reversed to go on from the front: front
  // a, b and back d, c are listed as a, b, c, d.
  for (const PLS::GraphemeList &e : Kiln::reverse(ring.back))
    out.push_back(LineHelpers::text(e));
  return out;
}

} // namespace

// A block mixes quoted text, one key per character, with key names that end at a space; spaces
// outside quotes only separate. An unclosed quote or an unknown name throws.
std::vector<PK::Key> parseKeys(const std::string &block) {
  const Kiln::Text t = Kiln::decodeUtf8(block);
  std::vector<PK::Key> keys;
  std::size_t i = 0;
  while (i < t.size()) {
    if (t[i] == U' ') {
      ++i;
    } else if (t[i] == U'\'') {
      // Quoted text; '' stands for one quote.
      for (++i;; ++i) {
        if (i >= t.size())
          throw std::invalid_argument("unclosed quote in " + block);
        if (t[i] == U'\'') {
          // In 'a''b' the quote at index 2 is followed by another, so one quote key is added; this
          // step and the loop's own then move from 2 to 4, the b. A quote with no partner closes
          // the text.
          if (i + 1 < t.size() && t[i + 1] == U'\'') {
            keys.push_back(PK::simpleChar(U'\''));
            ++i;
            continue;
          }
          ++i;
          break;
        }
        keys.push_back(PK::simpleChar(t[i]));
      }
    } else {
      // With no further space find returns npos, which min cuts down to the end of the text.
      const std::size_t end = std::min(t.find(U' ', i), t.size());
      const Kiln::Text name = t.substr(i, end - i);
      const std::optional<PK::Key> k = PK::parseKey(name);
      if (!k)
        throw std::invalid_argument("no key is named " + Kiln::toUtf8(name));
      keys.push_back(*k);
      i = end;
    }
  }
  return keys;
}

// The inverse of the quoted form in parseKeys: it's becomes 'it''s'. Going byte by byte is enough,
// as no byte of a longer UTF-8 sequence equals the quote.
std::string typed(const std::string &text) {
  std::string q = "'";
  for (char ch : text)
    q += ch == '\'' ? std::string("''") : std::string(1, ch);
  return q + "'";
}

Request keyMapRequest(P::Command::KeyCommand<PLS::InsertMode, Line> map) {
  return [map = std::move(map)](const RequestArgs &r) {
    return P::RunCommand::runCommandLoop(r.ops, r.prompt, map, r.initial, r.ctx);
  };
}

Request emacsRequest() {
  return keyMapRequest(P::Emacs::emacsCommands());
}

Request viRequest() {
  return [](const RequestArgs &r) {
    // The loop is given c, not r.ctx, because the vi commands look up their ViState in the context
    // they run in.
    return P::Vi::runViT(r.ctx, [&](P::Monads::Ctx c) {
      return P::RunCommand::runCommandLoop(r.ops, r.prompt, P::Vi::viKeyCommands(), r.initial, c);
    });
  };
}

// Plays the case's steps through up to c.requests requests in one input context, so history and
// the kill ring carry over between them. The undo lists, unused keys and finished flag describe
// the last request started.
Outcome run(const Case &c) {
  auto script = std::make_shared<Script>();
  auto layout = std::make_shared<PT::Layout>(c.layout);
  auto drawn = std::make_shared<Drawn>(c.layout.width);
  auto unused = std::make_shared<std::vector<PK::Key>>();
  // A string or key vector becomes a single KeyInput with all its keys, so keys meant to arrive
  // separately need separate steps. Names are parsed here, so a bad one throws before any request
  // starts.
  for (const Step &s : c.keys) {
    if (const auto *names = std::get_if<std::string>(&s))
      script->push_back(PT::Event(PT::KeyInput{parseKeys(*names)}));
    else if (const auto *ks = std::get_if<std::vector<PK::Key>>(&s))
      script->push_back(PT::Event(PT::KeyInput{*ks}));
    else if (const auto *r = std::get_if<Resize>(&s))
      script->push_back(*r);
    else
      script->push_back(std::get<Check>(s));
  }
  const PT::TermOps ops = kitOps(script, drawn, layout, unused);
  // Only ops does any work: the other functions drop their text, run the body directly and do
  // nothing.
  const I::Behavior behavior{[ops] {
    return PT::RunTerm{[](const Kiln::Text &) {}, ops,
                       [](const std::function<void()> &body) { body(); }, [] {}};
  }};
  I::Settings settings;
  settings.complete = c.complete;
  settings.historyFile = std::nullopt;

  Outcome o;
  const PLS::Prefix prompt = PLS::stringToGraphemes(c.prompt);
  const PLS::InsertMode initial = LineHelpers::im(c.line.first, c.line.second);
  I::runInputTBehaviorWithPrefs(behavior, c.prefs, settings, [&](I::InputT &in) {
    I::putHistory(in,
                  P::History::History{P::History::Lines::fromNewestFirst(c.history), std::nullopt});
    KR::KillRing ring;
    // Pushed last to first, so the case lists its ring top first, as entries does: for a, b the
    // push of b comes first and a ends on top.
    for (auto it = c.killRing.rbegin(); it != c.killRing.rend(); ++it)
      ring = KR::push(PLS::stringToGraphemes(*it), ring);
    const Kiln::IORef<KR::KillRing> cell = I::detail::Access::killRing(in);
    Kiln::writeIORef(cell, ring);
    // Must be set before the first request, since a Check calls it and an empty std::function
    // throws. It reads the cell afresh each time, so kills made during a request show.
    drawn->killRing = [cell] { return entries(Kiln::readIORef(cell)); };
    for (int i = 0; i < c.requests; ++i) {
      o.finished = false;
      unused->clear();
      I::runInputCmdT(in, ops, [&](M::Ctx ctx) {
        // ScriptEnded is caught inside the callback, while ctx is still valid, so the undo state
        // can be read for an unfinished request as well.
        try {
          o.lines.push_back(c.request(RequestArgs{ops, prompt, initial, ctx}));
          o.finished = true;
        } catch (const ScriptEnded &) {
        }
        const U::Undo undo = M::get<U::Undo>(ctx);
        o.pastUndo = describeAll(undo.pastUndo);
        o.futureRedo = describeAll(undo.futureRedo);
      });
      // Once the script has run out, no further request is started.
      if (!o.finished)
        break;
    }
    o.killRing = drawn->killRing();
  });
  o.before = LineHelpers::text(drawn->last.first);
  o.after = LineHelpers::text(drawn->last.second);
  o.bells = drawn->bells;
  o.cleared = drawn->cleared;
  o.typedDrawn = drawn->typedDrawn;
  o.printed = drawn->printed;
  o.unused = *unused;
  // An unfinished request reports the screen saved when the script ran out; a finished one reports
  // the screen as it is now, with whatever was drawn on the way out.
  if (!o.finished && drawn->atEnd) {
    o.screen = drawn->atEnd->first;
    o.row = drawn->atEnd->second.first;
    o.col = drawn->atEnd->second.second;
  } else {
    o.screen = drawn->screen.lines();
    o.row = drawn->screen.row();
    o.col = drawn->screen.col();
  }
  return o;
}

} // namespace EditKit
