#include "Tinfo.hpp"

#include <curses.h>
#include <mutex>
#include <term.h>

namespace System::Console::Pelorin::Backend::Tinfo {

struct Description::Loaded {
  TERMINAL *term;
  ~Loaded();
};

namespace {

// The library's current description is process-wide state.
std::mutex &libraryLock() {
  static std::mutex *m = new std::mutex; // never destroyed
  return *m;
}

// Makes t current until destroyed, then the previous one again.
class MadeCurrent {
public:
  explicit MadeCurrent(TERMINAL *t) : previous_(set_curterm(t)) {}
  MadeCurrent(const MadeCurrent &) = delete;
  MadeCurrent &operator=(const MadeCurrent &) = delete;
  ~MadeCurrent() { set_curterm(previous_); }

private:
  TERMINAL *previous_;
};

// Where tputs puts its characters.
thread_local std::string *padOutput = nullptr;
int putPadChar(int c) {
  padOutput->push_back(static_cast<char>(c));
  return c;
}

} // namespace

Description::Loaded::~Loaded() {
  const std::lock_guard<std::mutex> g(libraryLock());
  // Every group makes it current only for its length, so it is not current
  // now; should it be, nothing is current afterwards.
  if (cur_term == term)
    set_curterm(nullptr);
  del_curterm(term);
}

std::optional<Description> load(const std::string &name, int fd) {
  const std::lock_guard<std::mutex> g(libraryLock());
  TERMINAL *const previous = cur_term;
  int error = 0;
  const int r = setupterm(name.c_str(), fd, &error);
  TERMINAL *const loaded = cur_term;
  set_curterm(previous);
  if (r != OK || loaded == nullptr || loaded == previous)
    return std::nullopt;
  auto l = std::make_shared<Description::Loaded>();
  l->term = loaded;
  return Description(std::move(l));
}

void withCurrent(const Description &d, const std::function<void(const Lookup &)> &f) {
  const std::lock_guard<std::mutex> g(libraryLock());
  const MadeCurrent current(d.loaded().term);
  f(Lookup{});
}

bool Lookup::flag(const char *cap) const {
  return tigetflag(cap) >= 1;
}

std::optional<int> Lookup::number(const char *cap) const {
  const int n = tigetnum(cap);
  if (n < 0)
    return std::nullopt;
  return n;
}

std::optional<std::string> Lookup::string(const char *cap) const {
  const char *s = tigetstr(cap);
  if (s == nullptr || s == reinterpret_cast<const char *>(-1))
    return std::nullopt;
  return std::string(s);
}

std::string Lookup::withParameter(const std::string &cap, int p) const {
  // The usual motion (cub, cuf, cuu, cud): the parameter written in decimal
  // in one place and no other operation; filled in here rather than by the
  // library's interpreter and its formatted printing.
  const std::size_t at = cap.find('%');
  if (at != std::string::npos && cap.compare(at, 5, "%p1%d") == 0 &&
      cap.find('%', at + 5) == std::string::npos)
    return cap.substr(0, at) + std::to_string(p) + cap.substr(at + 5);
  const char *s = tiparm(cap.c_str(), p);
  return s ? std::string(s) : std::string();
}

std::string Lookup::padded(const std::string &cap, int affectedLines) const {
  // Without a delay ($<...>) the library writes the capability as it is.
  if (cap.find("$<") == std::string::npos)
    return cap;
  std::string out;
  padOutput = &out;
  tputs(cap.c_str(), affectedLines, putPadChar);
  padOutput = nullptr;
  return out;
}

} // namespace System::Console::Pelorin::Backend::Tinfo
