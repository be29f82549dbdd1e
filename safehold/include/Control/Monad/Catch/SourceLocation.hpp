// The source location of a call, with std::source_location's interface.
//
// It is one class under every compiler, so that the types holding it (the
// frames of a call-site record) have the same layout in a library built by one
// compiler and a program built by another. Only how `current()` learns the
// location differs: from std::source_location where the standard library
// offers it, otherwise from the compiler's builtins (clang before 15 cannot
// build the standard one with libstdc++).
#pragma once

#include <cstdint>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace Control::Monad::Catch {

class SourceLocation {
public:
#if defined(__cpp_lib_source_location)
  static constexpr SourceLocation
  current(std::source_location here = std::source_location::current()) noexcept {
    return SourceLocation(here.file_name(), here.function_name(), here.line(), here.column());
  }
#else
  static constexpr SourceLocation
  current(const char *fileName = __builtin_FILE(), const char *functionName = __builtin_FUNCTION(),
          std::uint_least32_t lineNumber = __builtin_LINE(),
          std::uint_least32_t columnNumber = __builtin_COLUMN()) noexcept {
    return SourceLocation(fileName, functionName, lineNumber, columnNumber);
  }
#endif

  constexpr SourceLocation() noexcept = default;
  constexpr const char *file_name() const noexcept {
    return file_;
  }
  constexpr const char *function_name() const noexcept {
    return function_;
  }
  constexpr std::uint_least32_t line() const noexcept {
    return line_;
  }
  constexpr std::uint_least32_t column() const noexcept {
    return column_;
  }

private:
  constexpr SourceLocation(const char *fileName, const char *functionName,
                           std::uint_least32_t lineNumber,
                           std::uint_least32_t columnNumber) noexcept
      : file_(fileName), function_(functionName), line_(lineNumber), column_(columnNumber) {}

  const char *file_ = "";
  const char *function_ = "";
  std::uint_least32_t line_ = 0;
  std::uint_least32_t column_ = 0;
};

// The layout every compiler gives it: two pointers and two 32-bit numbers.
static_assert(sizeof(SourceLocation) == 2 * sizeof(const char *) + 2 * sizeof(std::uint_least32_t));

} // namespace Control::Monad::Catch
