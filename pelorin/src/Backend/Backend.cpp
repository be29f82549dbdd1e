/*
 * Picks the back end for a session: the terminal choices open handles and pass them through drawOn
 * to runDraw, and when they yield nothing the default choices read standard input as a file
 * instead.
 */
#include <System/Console/Pelorin/Backend.hpp>

#include <System/Console/Pelorin/Backend/DumbTerm.hpp>
#include <System/Console/Pelorin/Backend/Terminfo.hpp>

#include <Control/Monad/Catch.hpp>

namespace System::Console::Pelorin::Backend {

namespace {

namespace C = Control::Monad::Catch;

// The back end drawn on handles the choice opened; should setting it up
// fail, the handles are closed again before the failure goes on.
std::optional<Term::RunTerm> drawOn(std::optional<Posix::Handles> h) {
  if (!h)
    return std::nullopt;
  // A normal return leaves the handles open, because the back end built on them still needs them.
  return C::IO::bracketOnError([&] { return *h; },
                               [](const Posix::Handles &opened) { opened.closeHandles(); },
                               [](const Posix::Handles &opened) { return runDraw(opened); });
}

} // namespace

std::optional<Term::RunTerm> runDraw(const Posix::Handles &h) {
  // An empty result moves on to the dumb terminal with the same handles.
  if (std::optional<Term::RunTerm> capable = Terminfo::runTerminfoDraw(h))
    return capable;
  return DumbTerm::runDumbTerm(h);
}

std::optional<Term::RunTerm> stdinTTY() {
  return drawOn(Posix::stdinTTYHandles());
}

std::optional<Term::RunTerm> directTTY() {
  return drawOn(Posix::ttyHandles());
}

Term::RunTerm fileHandleRunTerm(const Handle::Handle &h) {
  return Posix::fileRunTerm(h);
}

Term::RunTerm defaultRunTerm() {
  const Handle::Handle in = Handle::stdinHandle();
  // With echo off, standard input is read file-style and stdinTTY is never tried.
  if (!Handle::hGetEcho(in))
    return fileHandleRunTerm(in);
  if (std::optional<Term::RunTerm> rt = stdinTTY())
    return std::move(*rt);
  return fileHandleRunTerm(in);
}

Term::RunTerm terminalRunTerm() {
  // Unlike defaultRunTerm, this does not look at the echo setting first.
  if (std::optional<Term::RunTerm> rt = directTTY())
    return std::move(*rt);
  return fileHandleRunTerm(Handle::stdinHandle());
}

} // namespace System::Console::Pelorin::Backend
