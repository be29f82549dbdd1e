// The input context: what a calling program reads lines in.
//
// A run (runInputT and its three variants) opens a back end as a Behavior
// says, settles the preferences, creates an empty kill ring, loads the
// history file, runs the caller's code, and then writes the history back and
// closes the back end, whatever way the code ended (a return, an exception,
// Interrupt, a kill):
//
//   Settings s;                                  // file-name completion,
//   s.historyFile = U"/home/me/.myprog_history"; // this history file,
//                                                // lines added when entered
//   const int n = runInputT(s, [](InputT &in) {
//     modifyHistory(in, [](const History &h) { return addHistory(U"ls", h); });
//     return int(historyLines(getHistory(in)).size());
//   });
//
// The caller's code is a callable given the InputT of the run; its result
// (void too) is the run's result, its exception leaves the run unchanged. An
// InputT cannot be copied or moved: it lives for the run, and code holds it
// by reference only during the run. It holds five values, fixed for the run:
// the back end, the history cell, the kill-ring cell, the Prefs and the
// Settings. A calling program reaches the history through getHistory,
// putHistory and modifyHistory, and asks haveTerminalUI; nothing else.
//
// The input context adds no exception machinery of its own: inside the
// caller's code, throw, catch, mask and bracket are safehold's direct-style
// forms (Control::Monad::Catch::IO), and every part of a caught, masked or
// bracketed computation sees the same InputT. Its cells are cells: a history
// put inside an action that later raises stays put.
//
//   mapInputT(w, f)       f with its computation run inside w, where w is a
//                         callable that runs any nullary callable and gives
//                         its result (a wrapper that works for every result
//                         type): mapInputT(w, f)(in) is w([&]{ return f(in); })
//   withRunInBase(in, g)  g(run), where run(h) runs any computation h with
//                         this same InputT (the same cells, not copies)
//
// Behaviors (the action runs once, when a run starts):
//   defaultBehavior       standard input a terminal with echo on: keys from
//                         it, drawing on the terminal; else plain lines from
//                         standard input
//   preferTerm            the controlling terminal whenever it opens, else
//                         plain lines from standard input
//   useFileHandle(h)      plain lines from h, output to standard output;
//                         neither is closed
//   useFile(path)         plain lines from the file, opened in binary mode
//                         (an error opening it, a directory included, leaves
//                         the run before anything else happens); the file is
//                         closed when the run ends, standard output is not
//
// Preferences: the variants without Prefs read the file ".pelorin" in the
// home directory once, and only for a terminal-style back end; a missing
// home directory (HOME unset or empty and none in the password database), a
// missing or unreadable file give defaultPrefs, and lines that do not parse
// are skipped. The ...WithPrefs variants take the caller's Prefs and read no
// file.
//
// History: with historyFile set the file is read when the run starts (a
// missing or unreadable file gives an empty history) and cut to the newest
// maxHistorySize lines, which stays the history's limit; it is written back
// whole when the run ends, before the back end closes. A file that exists
// but could not be read is not written over. Without historyFile the
// history starts empty, has no limit, and no file is touched.
//
// One request (the front end's line, character, key or password read at a
// terminal) runs in a command context made by runInputCmdT: state layers
// of the Layout (queried from the back end), the Undo (initialUndo) and the
// HistLog (of the history at that moment) over readers of the kill-ring
// cell, the Prefs, the Settings and the completion function
// (Term::RunCompletion, which calls Settings::complete). Commands reach them
// with the Monads operations: get<Layout>, get<Undo>, get<HistLog>,
// get<KillRing> (the cell), ask<Prefs>, ask<Settings>, Term::runCompletion.
//
// Everything here belongs to the thread that called the run; modifyHistory
// reads and then writes the cell, in two steps.
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/Backend/Handle.hpp>
#include <System/Console/Pelorin/Command/History.hpp>
#include <System/Console/Pelorin/Command/KillRing.hpp>
#include <System/Console/Pelorin/Completion.hpp>
#include <System/Console/Pelorin/History.hpp>
#include <System/Console/Pelorin/Monads.hpp>
#include <System/Console/Pelorin/Prefs.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <Control/Monad/Catch/IO.hpp>

#include <Kiln/IORef.hpp>
#include <Kiln/Text.hpp>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace System::Console::Pelorin::InputT {

using Command::KillRing::KillRing;
using Monads::Ctx;
using Pelorin::History::History;

// ---------------------------------------------------------------------------
// Settings and behaviours

struct Settings {
  // The completion function of the completion command.
  Completion::CompletionFunction complete = Completion::completeFilename;
  // The history file; absent: the history lives only for the run.
  std::optional<Kiln::Text> historyFile;
  // The front end adds each line entered to the history.
  bool autoAddHistory = true;
};

// s with its completion function replaced by f.
PELORIN_EXPORT Settings setComplete(Completion::CompletionFunction f, Settings s);

// How a run opens its back end.
struct Behavior {
  std::function<Term::RunTerm()> openTerm;
};

PELORIN_EXPORT extern const Behavior defaultBehavior;
PELORIN_EXPORT extern const Behavior preferTerm;
PELORIN_EXPORT Behavior useFileHandle(Backend::Handle::Handle h);
PELORIN_EXPORT Behavior useFile(Kiln::Text path);

// ---------------------------------------------------------------------------
// The input context

class InputT;

namespace detail {
struct Access;
}

class InputT {
public:
  InputT(const InputT &) = delete;
  InputT &operator=(const InputT &) = delete;

private:
  friend struct detail::Access;
  InputT(const Term::RunTerm &rt, Kiln::IORef<History> history, Kiln::IORef<KillRing> killRing,
         const Prefs::Prefs &prefs, const Settings &settings)
      : runTerm_(rt), history_(std::move(history)), killRing_(std::move(killRing)), prefs_(prefs),
        settings_(settings) {}

  const Term::RunTerm &runTerm_;
  const Kiln::IORef<History> history_;
  const Kiln::IORef<KillRing> killRing_;
  const Prefs::Prefs &prefs_;
  const Settings &settings_;
};

namespace detail {
struct Access {
  static const Term::RunTerm &runTerm(const InputT &in) { return in.runTerm_; }
  static const Kiln::IORef<History> &history(const InputT &in) { return in.history_; }
  static const Kiln::IORef<KillRing> &killRing(const InputT &in) { return in.killRing_; }
  static const Prefs::Prefs &prefs(const InputT &in) { return in.prefs_; }
  static const Settings &settings(const InputT &in) { return in.settings_; }

  template <class F>
  static auto make(const Term::RunTerm &rt, const Kiln::IORef<History> &history,
                   const Kiln::IORef<KillRing> &killRing, const Prefs::Prefs &prefs,
                   const Settings &settings, F &f) {
    InputT in(rt, history, killRing, prefs, settings);
    return f(in);
  }
};
} // namespace detail

// Whether the run's back end is terminal-style.
inline bool haveTerminalUI(const InputT &in) {
  return Term::isTerminalStyle(detail::Access::runTerm(in));
}

inline History getHistory(const InputT &in) {
  return Kiln::readIORef(detail::Access::history(in));
}
inline void putHistory(const InputT &in, History h) {
  Kiln::writeIORef(detail::Access::history(in), std::move(h));
}
// Reads the cell, then writes f of what it read.
template <class F> void modifyHistory(const InputT &in, F &&f) {
  putHistory(in, static_cast<History>(std::forward<F>(f)(getHistory(in))));
}

// The front end's access to the run (the request operations read the back
// end, the preferences and the settings); a calling program needs none of it.
inline const Term::RunTerm &runTermOf(const InputT &in) {
  return detail::Access::runTerm(in);
}
inline const Prefs::Prefs &prefsOf(const InputT &in) {
  return detail::Access::prefs(in);
}
inline const Settings &settingsOf(const InputT &in) {
  return detail::Access::settings(in);
}

template <class W, class F> auto mapInputT(W w, F f) {
  return
      [w = std::move(w), f = std::move(f)](InputT &in) mutable { return w([&] { return f(in); }); };
}

// Runs InputT computations with the InputT it was made from.
class RunInBase {
public:
  explicit RunInBase(InputT &in) noexcept : in_(&in) {}
  template <class F> auto operator()(F &&h) const { return std::forward<F>(h)(*in_); }

private:
  InputT *in_;
};

template <class G> auto withRunInBase(InputT &in, G &&g) {
  return std::forward<G>(g)(RunInBase(in));
}

// ---------------------------------------------------------------------------
// Runs

namespace detail {

// The preferences file of the home directory, or defaultPrefs when there is
// no home directory or the file cannot be read.
PELORIN_EXPORT Prefs::Prefs readPrefsFromHome();

// Opens the back end with b, runs g on it and closes it however g ends.
template <class G> auto withBehavior(const Behavior &b, G &&g) {
  namespace C = Control::Monad::Catch;
  auto run = [&] {
    return C::IO::bracket([&] { return b.openTerm(); },
                          [](const Term::RunTerm &rt) { rt.closeTerm(); },
                          [&](const Term::RunTerm &rt) { return g(rt); });
  };
  if constexpr (std::is_void_v<std::invoke_result_t<G &, const Term::RunTerm &>>)
    run();
  else
    return run();
}

// Creates the kill ring and the history, and runs f with the five values.
template <class F>
auto execInputT(const Prefs::Prefs &prefs, const Settings &settings, const Term::RunTerm &rt,
                F &f) {
  const Kiln::IORef<KillRing> killRing =
      Kiln::newIORef(Command::KillRing::emptyStack<LineState::GraphemeList>());
  return Command::History::runHistoryFromFile(
      settings.historyFile, prefs.maxHistorySize, [&](const Kiln::IORef<History> &history) {
        return Access::make(rt, history, killRing, prefs, settings, f);
      });
}

// A run whose preferences settle(rt) gives once the back end rt is open.
template <class P, class F>
auto runWithPrefsFrom(const Behavior &b, P &&settle, const Settings &settings, F &f) {
  return withBehavior(b, [&](const Term::RunTerm &rt) {
    const Prefs::Prefs prefs = settle(rt);
    return execInputT(prefs, settings, rt, f);
  });
}
} // namespace detail

template <class F>
auto runInputTBehaviorWithPrefs(const Behavior &b, const Prefs::Prefs &prefs,
                                const Settings &settings, F &&f) {
  return detail::runWithPrefsFrom(
      b, [&](const Term::RunTerm &) { return prefs; }, settings, f);
}

template <class F> auto runInputTBehavior(const Behavior &b, const Settings &settings, F &&f) {
  return detail::runWithPrefsFrom(
      b,
      [](const Term::RunTerm &rt) {
        return Term::isTerminalStyle(rt) ? detail::readPrefsFromHome() : Prefs::defaultPrefs;
      },
      settings, f);
}

template <class F> auto runInputT(const Settings &settings, F &&f) {
  return runInputTBehavior(defaultBehavior, settings, std::forward<F>(f));
}

template <class F>
auto runInputTWithPrefs(const Prefs::Prefs &prefs, const Settings &settings, F &&f) {
  return runInputTBehaviorWithPrefs(defaultBehavior, prefs, settings, std::forward<F>(f));
}

// ---------------------------------------------------------------------------
// The command context of one request

namespace detail {
PELORIN_EXPORT void runInputCmdTU(const InputT &in, const Term::TermOps &ops,
                                  const std::function<void(Ctx)> &body);
}

// Runs body(c) as one request, c being a fresh command context: the layout
// queried once from ops, initialUndo, the log of the history as it is now,
// and the run's kill-ring cell, Prefs and Settings. Gives body's result; the
// final states are dropped.
template <class F> auto runInputCmdT(const InputT &in, const Term::TermOps &ops, F &&body) {
  Term::detail::Slot<std::invoke_result_t<F &, Ctx>> slot;
  detail::runInputCmdTU(in, ops, [&](Ctx c) { slot.run(body, c); });
  return slot.take();
}

} // namespace System::Console::Pelorin::InputT
