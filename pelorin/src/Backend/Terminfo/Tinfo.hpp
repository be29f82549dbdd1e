// The terminfo library, behind names that its header's macros cannot clash
// with (that header defines cr, lines, columns and the like as macros, so
// only Tinfo.cpp includes it).
//
// Every call of the library runs under one process-wide lock, with a loaded
// description made current for the call and the description that was
// current before made current again afterwards: look-ups of two back ends,
// or of a program that uses the library itself, never see each other's
// description.
#pragma once

#include "pelorin_export.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace System::Console::Pelorin::Backend::Tinfo {

// A loaded description; released (del_curterm) when the last reference goes.
class PELORIN_EXPORT Description {
public:
  struct Loaded;
  explicit Description(std::shared_ptr<Loaded> l) : loaded_(std::move(l)) {}
  Loaded &loaded() const { return *loaded_; }

private:
  std::shared_ptr<Loaded> loaded_;
};

// Loads the description of a terminal name (setupterm, always with an error
// pointer); none when the name is unknown or there is no database. fd is the
// terminal the description is for.
PELORIN_EXPORT std::optional<Description> load(const std::string &name, int fd);

// Look-ups of one group; only inside withCurrent.
class PELORIN_EXPORT Lookup {
public:
  // A flag counts as set only for a value of 1 or more.
  bool flag(const char *cap) const;
  // Absent when the description lacks it.
  std::optional<int> number(const char *cap) const;
  std::optional<std::string> string(const char *cap) const;
  // A string capability with its parameter filled in (tiparm).
  std::string withParameter(const std::string &cap, int p) const;
  // The capability with its padding, as the bytes to write (tputs).
  std::string padded(const std::string &cap, int affectedLines) const;
};

// Runs f with the description current, under the lock; the description
// current before is current again however f ends.
PELORIN_EXPORT void withCurrent(const Description &d, const std::function<void(const Lookup &)> &f);

} // namespace System::Console::Pelorin::Backend::Tinfo
