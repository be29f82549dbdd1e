// The capability renderer's drawing context, its Term operations, and its
// set-up from the terminal database.
#include "Capabilities.hpp"

#include <Control/Monad/Catch.hpp>

#include <Kiln/Encoding.hpp>
#include <Kiln/System.hpp>

#include <utility>

namespace System::Console::Pelorin::Backend::Terminfo {

namespace {

namespace C = Control::Monad::Catch;
using Monads::Ctx;

// The default terminal name for an unset or empty TERM.
constexpr const char *defaultTerminal = "dumb";

// Runs one drawing step in the drawing context and writes its output in one
// batch. A step that throws, or whose output cannot be written, leaves the
// drawing state as it was. The state is taken out of the context while the
// step changes it in place (its rows are then not shared, so no copy is
// made) and put back afterwards, or given back as it was on failure.
template <class F> void runActionT(Ctx n, F step) {
  const Term::Layout layout = Monads::ask<Term::Layout>(n);
  DrawStep s;
  s.state = Monads::get<DrawState>(n);
  const TermPos startPos = s.state.pos;
  Monads::put(n, DrawState{});
  s.width = layout.width;
  s.height = layout.height;
  // Room for a typical step's few actions (text, a motion or two) at once.
  s.out.reserve(4);
  try {
    step(s);
    putTermOutput(Posix::ehOut(Monads::ask<Posix::Handles>(n)), Monads::ask<Tinfo::Description>(n),
                  Monads::ask<Actions>(n), std::move(s.out));
  } catch (...) {
    s.undoRows();
    s.state.pos = startPos;
    Monads::put(n, std::move(s.state));
    throw;
  }
  Monads::put(n, std::move(s.state));
}

class DrawTerm final : public Term::Term {
public:
  void reposition(Ctx n, const Pelorin::Term::Layout &, const ShownLine &s) const override {
    runActionT(n, [&](DrawStep &d) { repositionT(d, s); });
  }
  void moveToNextLine(Ctx n, const ShownLine &) const override {
    runActionT(n, [&](DrawStep &d) { moveToNextLineT(d); });
  }
  void printLines(Ctx n, const std::vector<Kiln::Text> &ls) const override {
    for (const Kiln::Text &l : ls)
      runActionT(n, [&](DrawStep &d) { printLineT(d, l); });
  }
  void drawLineDiff(Ctx n, const ShownLine &from, const ShownLine &to) const override {
    runActionT(n, [&](DrawStep &d) { drawLineDiffT(d, from, to); });
  }
  void drawTyped(Ctx n, const ShownLine &from, const ShownLine &to) const override {
    runActionT(n, [&](DrawStep &d) { drawTypedT(d, from, to); });
  }
  void clearLayout(Ctx n) const override {
    runActionT(n, [&](DrawStep &d) { clearLayoutT(d); });
  }
  void ringBell(Ctx n, bool audible) const override {
    runActionT(n, [&](DrawStep &d) { ringBellT(d, audible); });
  }
  void redrawLine(Ctx n, const ShownLine &s) const override {
    runActionT(n, [&](DrawStep &d) {
      d.emit(cr);
      d.resetState();
      drawLineDiffT(d, ShownLine{}, s);
    });
  }
};

// The drawing context: readers of the capabilities and the description and
// the drawing state, on the context that holds the handles. Each computation
// starts at the origin with no rows written.
Term::EvalTerm evalDraw(const Tinfo::Description &d, const Actions &a) {
  return Term::EvalTerm{
      std::make_shared<DrawTerm>(),
      [d, a](Ctx withHandles, const std::function<void(Ctx)> &body) {
        Monads::runReaderT_(a, withHandles, [&](Ctx c1) {
          Monads::runReaderT_(d, c1, [&](Ctx c2) { Monads::evalStateT_(DrawState{}, c2, body); });
        });
      },
      [](Ctx n, const std::function<void(Ctx)> &body) { body(n.below().below().below()); }};
}

// The keypad transmit mode around a request's key reading; it is switched off
// however the reading ends, also when switching it on failed. The signal
// handlers of the request know both strings, prepared here.
Term::Wrapper wrapKeypad(const Handle::Handle &out, const Tinfo::Description &d) {
  return [out, d](const std::function<void()> &body) {
    const std::optional<int> fd = Handle::handleFd(out);
    const auto keypad = [&] {
      C::IO::finally(
          [&] {
            maybeOutput(out, d, "smkx");
            body();
          },
          [&] { maybeOutput(out, d, "rmkx"); });
    };
    if (fd)
      Posix::withKeypadOnSignals(*fd, capabilityBytes(d, "smkx"), capabilityBytes(d, "rmkx"),
                                 keypad);
    else
      keypad();
  };
}

Posix::LayoutGetter tinfoLayout(const Tinfo::Description &d) {
  return [d]() -> std::optional<Term::Layout> {
    if (const auto size = tinfoSize(d))
      return Term::Layout{size->first, size->second};
    return std::nullopt;
  };
}

} // namespace

std::optional<Term::RunTerm> runTerminfoDraw(Posix::Handles h) {
  const std::optional<std::string> term = Kiln::lookupEnv("TERM");
  const std::string name = term && !term->empty() ? *term : defaultTerminal;
  const std::optional<Tinfo::Description> d =
      Tinfo::load(name, Posix::unsafeHandleToFD(Posix::ehOut(h)));
  if (!d)
    return std::nullopt;
  const std::optional<Actions> actions = getActions(*d);
  if (!actions)
    return std::nullopt;
  std::vector<Posix::LayoutGetter> getters = Posix::posixLayouts(h);
  getters.push_back(tinfoLayout(*d));
  const Handle::Handle out = Posix::ehOut(h);
  const Tinfo::Description desc = *d;
  return Posix::posixRunTerm(std::move(h), std::move(getters),
                             Kiln::makeLazy([desc] { return terminfoKeys(desc); }),
                             wrapKeypad(out, desc), evalDraw(desc, *actions));
}

} // namespace System::Console::Pelorin::Backend::Terminfo
