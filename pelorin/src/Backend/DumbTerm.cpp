#include <System/Console/Pelorin/Backend/DumbTerm.hpp>

#include <System/Console/Pelorin/Backend/WCWidth.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include "Backend/LineDiff.hpp"

#include <optional>

namespace System::Console::Pelorin::Backend::DumbTerm {

namespace {

using LineState::GraphemeList;
using LineState::ShownLine;
using Monads::Ctx;

Kiln::Text backs(std::int64_t n) {
  return n > 0 ? Kiln::Text(std::size_t(n), U'\b') : Kiln::Text();
}
Kiln::Text spaces(std::int64_t n) {
  return n > 0 ? Kiln::Text(std::size_t(n), U' ') : Kiln::Text();
}

Kiln::Text textOf(const GraphemeList &a, const GraphemeList &b) {
  return LineState::graphemesToString(a) + LineState::graphemesToString(b);
}

// Whole frames of w cells dropped from the front until the rest fits: the
// rest and the cells it uses.
std::pair<GraphemeList, std::int64_t> dropFrames(std::int64_t w, GraphemeList gs) {
  for (;;) {
    const WCWidth::Dropped d = WCWidth::dropWidth(w, gs);
    if (d.rest.empty())
      return {gs, d.used};
    if (d.rest.sharesWith(gs)) // nothing fits: no frame to drop (never for w >= 2)
      return {gs, 0};
    gs = d.rest;
  }
}

// Shows the last frame of xs (the left part of a line from a frame's start
// on) and what fits of ys after it, with the cursor after the frame.
void refitFrom(Ctx n, const GraphemeList &xs, const GraphemeList &ys) {
  const std::int64_t w = maxWidth(n);
  const auto [shown, p] = dropFrames(w, xs);
  Monads::put(n, Window{p});
  const WCWidth::Taken after = WCWidth::takeWidth(w - p, ys);
  printText(n, U"\r" + textOf(shown, after.prefix) + spaces(w - after.used - p) + backs(w - p));
}

// The graphemes of the frame the cursor is in, from its start up to the
// place where the line changed, in reading order: the `cells` cells before
// the first `skip` graphemes of the new line's before list. None when they
// do not lie in that list, or when nothing wide enough to end a frame comes
// before them there (the frame may then be the line's first, which starts
// with the prompt): the caller fits the whole line then.
std::optional<GraphemeList> frameHead(const ShownLine &to, std::size_t skip, std::int64_t cells) {
  GraphemeList xs = to.before;
  for (; skip > 0; --skip, xs = xs.tail())
    if (xs.empty())
      return std::nullopt;
  GraphemeList head;
  std::int64_t used = 0;
  for (; used < cells; xs = xs.tail()) {
    if (xs.empty())
      return std::nullopt;
    used += WCWidth::gWidth(xs.head());
    head = cons(xs.head(), std::move(head));
  }
  if (used != cells)
    return std::nullopt;
  for (; !xs.empty(); xs = xs.tail())
    if (WCWidth::gWidth(xs.head()) > 0)
      return head;
  return std::nullopt;
}

// The bridge's drawing operations.
class DumbTermOps final : public Term::Term {
public:
  void reposition(Ctx n, const Pelorin::Term::Layout &, const ShownLine &s) const override {
    refitLine(n, s);
  }
  void moveToNextLine(Ctx n, const ShownLine &) const override { printText(n, U"\r\n"); }
  void printLines(Ctx n, const std::vector<Kiln::Text> &ls) const override {
    for (const Kiln::Text &l : ls)
      printText(n, l + U"\r\n");
  }
  void drawLineDiff(Ctx n, const ShownLine &from, const ShownLine &to) const override {
    drawLineDiff_(n, from, to);
  }
  void clearLayout(Ctx n) const override { clearLayoutD(n); }
  void ringBell(Ctx n, bool audible) const override {
    if (audible)
      printText(n, U"\a");
  }
  // The line fitted anew from a carriage return.
  void redrawLine(Ctx n, const ShownLine &s) const override { refitLine(n, s); }
};

} // namespace

Kiln::Text clearDeadText(std::int64_t n) {
  return spaces(n) + backs(n);
}

void printText(Ctx n, const Kiln::Text &text) {
  const Handle::Handle out = Posix::ehOut(Monads::ask<Posix::Handles>(n));
  Handle::hPutStr(out, text);
  Handle::hFlush(out);
}

std::int64_t maxWidth(Ctx n) {
  return Monads::ask<Pelorin::Term::Layout>(n).width - 1;
}

void refitLine(Ctx n, const ShownLine &line) {
  refitFrom(n, line.screenBefore(), line.after);
}

void drawLineDiff_(Ctx n, const ShownLine &from, const ShownLine &to) {
  const GraphemeList &ys1 = from.after;
  const GraphemeList &ys2 = to.after;
  const std::int64_t p = Monads::get<Window>(n).pos;
  const std::int64_t w = maxWidth(n);
  const auto [xs1d, xs2d] = leftDiff(from, to);
  const std::int64_t xw1 = WCWidth::gsWidth(xs1d);
  const std::int64_t xw2 = WCWidth::gsWidth(xs2d);
  const std::int64_t newP = p + xw2 - xw1;
  if (xw1 > p) {
    refitLine(n, to);
    return;
  }
  if (newP >= w) {
    // The cursor leaves the window to the right: the frames are cut again
    // from the start of the one it was in.
    if (const auto head = frameHead(to, xs2d.size(), p - xw1))
      refitFrom(n, Kiln::append(*head, xs2d), ys2);
    else
      refitLine(n, to);
    return;
  }
  Monads::put(n, Window{newP});
  if (xs1d.empty() && xs2d.empty() && ys1 == ys2)
    return;
  if (xs2d.empty() && appendEquals(xs1d, ys1, ys2)) {
    printText(n, backs(xw1));
    return;
  }
  if (xs1d.empty() && appendEquals(xs2d, ys2, ys1)) {
    printText(n, LineState::graphemesToString(xs2d));
    return;
  }
  const WCWidth::Taken shown2 = WCWidth::takeWidth(w - newP, ys2);
  const std::int64_t k1 = WCWidth::dropWidth(w - p, ys1).used;
  const std::int64_t extra = xw1 + k1 - xw2 - shown2.used;
  printText(n,
            backs(xw1) + textOf(xs2d, shown2.prefix) + clearDeadText(extra) + backs(shown2.used));
}

void clearLayoutD(Ctx n) {
  printText(n, U"\r" + spaces(maxWidth(n)) + U"\r");
}

Term::EvalTerm evalDumb() {
  return Term::EvalTerm{std::make_shared<DumbTermOps>(),
                        [](Ctx withHandles, const std::function<void(Ctx)> &body) {
                          Monads::evalStateT_(initWindow, withHandles, body);
                        },
                        [](Ctx n, const std::function<void(Ctx)> &body) { body(n.below()); }};
}

std::optional<Term::RunTerm> runDumbTerm(Posix::Handles h) {
  std::vector<Posix::LayoutGetter> getters = Posix::posixLayouts(h);
  return Posix::posixRunTerm(
      std::move(h), std::move(getters), Kiln::Lazy<Posix::KeySequences>::ready({}),
      [](const std::function<void()> &body) { body(); }, evalDumb());
}

} // namespace System::Console::Pelorin::Backend::DumbTerm
