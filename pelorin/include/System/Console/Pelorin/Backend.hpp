// The choice of back end when an input context starts.
//
//   defaultRunTerm()   standard input a terminal with echo on: keys from it,
//                      drawing on "/dev/tty"; otherwise (echo off, a pipe, a
//                      file, no terminal device) plain lines from standard
//                      input
//   terminalRunTerm()  keys and drawing on "/dev/tty" whenever it opens, else
//                      plain lines from standard input
// A terminal is drawn by the capability renderer when the description named
// by TERM allows it, else by the dumb renderer, on the same handles.
//
//   stdinTTY(), directTTY()   the two terminal choices alone; none only when
//                             their handles do not open
//   runDraw(handles)          the capability renderer, else the dumb one
//   fileHandleRunTerm(h)      plain lines and characters from h, output to
//                             standard output
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/Backend/Handle.hpp>
#include <System/Console/Pelorin/Backend/Posix.hpp>
#include <System/Console/Pelorin/Term.hpp>

#include <optional>

namespace System::Console::Pelorin::Backend {

PELORIN_EXPORT Term::RunTerm defaultRunTerm();
PELORIN_EXPORT Term::RunTerm terminalRunTerm();
PELORIN_EXPORT std::optional<Term::RunTerm> stdinTTY();
PELORIN_EXPORT std::optional<Term::RunTerm> directTTY();
PELORIN_EXPORT std::optional<Term::RunTerm> runDraw(const Posix::Handles &h);
PELORIN_EXPORT Term::RunTerm fileHandleRunTerm(const Handle::Handle &h);

} // namespace System::Console::Pelorin::Backend
