// A drawing context for tests that records every Term operation as a line
// of text instead of drawing:
//
//   "drawLineDiff ab| -> abc|"      (a line pair is left|right)
//   "moveToNextLine abc|"
//   "printLines [\"x\",\"y\"]"
//   "reposition Layout {width = 80, height = 24} -> Layout {...} ab|"
//                                   (the old layout, then the one read
//                                    through the drawing context)
//   "clearLayout"
//   "ringBell True"                 (audible) / "ringBell False" (visual)
//
// recordingEvalTerm(log) gives an EvalTerm whose drawing context is the
// caller's context with a reader layer of DrawingLayer on top; liftE runs
// the caller's actions below it.
#pragma once

#include <System/Console/Pelorin/Monads.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include "LineHelpers.hpp"

#include <Kiln/Show.hpp>
#include <Kiln/Utf8.hpp>

#include <memory>
#include <string>
#include <vector>

namespace PelorinTest {

namespace PT = System::Console::Pelorin::Term;
namespace PM = System::Console::Pelorin::Monads;
namespace PLS = System::Console::Pelorin::LineState;

using Log = std::vector<std::string>;

// "left|right"
inline std::string showChars(const PLS::ShownLine &line) {
  return LineHelpers::text(line.screenBefore()) + "|" + LineHelpers::text(line.after);
}

// The reader layer that marks the drawing context.
struct DrawingLayer {
  int id = 0;
};

class RecordingTerm final : public PT::Term {
public:
  explicit RecordingTerm(std::shared_ptr<Log> log) : log_(std::move(log)) {}

  void reposition(PM::Ctx n, const PT::Layout &old, const PLS::ShownLine &s) const override {
    log_->push_back("reposition " + Kiln::show(old) + " -> " + Kiln::show(PM::ask<PT::Layout>(n)) +
                    " " + showChars(s));
  }
  void moveToNextLine(PM::Ctx, const PLS::ShownLine &s) const override {
    log_->push_back("moveToNextLine " + showChars(s));
  }
  void printLines(PM::Ctx, const std::vector<Kiln::Text> &ls) const override {
    log_->push_back("printLines " + Kiln::show(ls));
  }
  void drawLineDiff(PM::Ctx, const PLS::ShownLine &from, const PLS::ShownLine &to) const override {
    log_->push_back("drawLineDiff " + showChars(from) + " -> " + showChars(to));
  }
  void clearLayout(PM::Ctx) const override { log_->push_back("clearLayout"); }
  void ringBell(PM::Ctx, bool audible) const override {
    log_->push_back(std::string("ringBell ") + (audible ? "True" : "False"));
  }

private:
  std::shared_ptr<Log> log_;
};

inline PT::EvalTerm recordingEvalTerm(std::shared_ptr<Log> log) {
  return PT::EvalTerm{std::make_shared<RecordingTerm>(std::move(log)),
                      [](PM::Ctx m, const std::function<void(PM::Ctx)> &body) {
                        PM::runReaderT_(DrawingLayer{1}, m, body);
                      },
                      [](PM::Ctx n, const std::function<void(PM::Ctx)> &body) { body(n.below()); }};
}

} // namespace PelorinTest
