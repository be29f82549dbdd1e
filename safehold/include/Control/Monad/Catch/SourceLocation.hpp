// The source location of a call: std::source_location where the standard
// library offers it, otherwise the same interface over the compiler's
// builtins (clang before 15 cannot build the standard one with libstdc++).
#pragma once

#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace Control::Monad::Catch {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
public:
  static constexpr SourceLocation current(const char *file = __builtin_FILE(),
                                          const char *function = __builtin_FUNCTION(),
                                          unsigned line = __builtin_LINE(),
                                          unsigned column = __builtin_COLUMN()) noexcept {
    SourceLocation l;
    l.file_ = file;
    l.function_ = function;
    l.line_ = line;
    l.column_ = column;
    return l;
  }
  constexpr SourceLocation() noexcept = default;
  constexpr const char *file_name() const noexcept { return file_; }
  constexpr const char *function_name() const noexcept { return function_; }
  constexpr unsigned line() const noexcept { return line_; }
  constexpr unsigned column() const noexcept { return column_; }

private:
  const char *file_ = "";
  const char *function_ = "";
  unsigned line_ = 0;
  unsigned column_ = 0;
};
#endif

} // namespace Control::Monad::Catch
