// The compile-time context: actions are constant-evaluated values that hold a
// result or a failure message. Compile::run<F>() runs the action that F()
// gives during compilation; when it failed (a throwM), the build stops and the
// compiler's diagnostic spells out the exception's text form, character by
// character, in the name of ThrowMInCompileTimeContext<...>.
//
// Exceptions thrown here need a constant-evaluated text form: a member
//     constexpr CompileText compileShowsPrec(int d) const;
// CompileError is such a type, holding a message.
#pragma once

#include <Control/Monad/Catch/Class.hpp>

#include <Control/Monad/Catch/SourceLocation.hpp>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Control::Monad::Catch {

// Text of bounded length that constant evaluation can build (longer text is
// cut off at the capacity).
struct CompileText {
  static constexpr std::size_t capacity = 200;
  char chars[capacity]{};
  std::size_t size = 0;

  constexpr CompileText() = default;
  constexpr CompileText(std::string_view s) { append(s); }
  constexpr CompileText(const char *s) { append(std::string_view(s)); }
  constexpr CompileText &append(std::string_view s) {
    for (char c : s)
      if (size < capacity)
        chars[size++] = c;
    return *this;
  }
  constexpr std::string_view view() const { return std::string_view(chars, size); }
  friend constexpr bool operator==(const CompileText &a, const CompileText &b) {
    return a.view() == b.view();
  }
};

template <class E>
concept CompileException = requires(const E &e, int d) {
  { e.compileShowsPrec(d) } -> std::same_as<CompileText>;
};

// An exception of the compile-time context: its text form is its message.
struct CompileError {
  CompileText message;
  constexpr CompileText compileShowsPrec(int) const { return message; }
};

struct Compile;

template <class T> class [[nodiscard]] Act<Compile, T> {
public:
  constexpr Act(T v) : value_(std::move(v)) {}
  static constexpr Act failure(CompileText message) { return Act(Failed{}, message); }

  constexpr bool failed() const { return !value_.has_value(); }
  constexpr const CompileText &message() const { return message_; }
  // Precondition: !failed().
  constexpr const T &value() const { return *value_; }

private:
  struct Failed {};
  constexpr Act(Failed, CompileText m) : message_(m) {}
  std::optional<T> value_;
  CompileText message_;
};

template <char... Text> struct ThrowMInCompileTimeContext {
  static_assert(sizeof...(Text) == 0, "throwM in the compile-time context");
  static constexpr bool stopped = sizeof...(Text) != 0;
};

namespace detail {
template <CompileText M, std::size_t... I> constexpr bool spellFailure(std::index_sequence<I...>) {
  return ThrowMInCompileTimeContext<M.chars[I]...>::stopped;
}
} // namespace detail

struct Compile {
  // The value of the action F() gives, computed during compilation.
  template <auto F> static consteval auto run() {
    constexpr auto result = F();
    if constexpr (result.failed()) {
      constexpr bool stopped =
          detail::spellFailure<result.message()>(std::make_index_sequence<result.message().size>{});
      static_assert(!stopped, "throwM in the compile-time context");
      return result.value();
    } else {
      return result.value();
    }
  }
};

template <> struct Monad<Compile> {
  using is_instance = void;
  template <class T> static constexpr Act<Compile, std::decay_t<T>> pure(T &&x) {
    return Act<Compile, std::decay_t<T>>(std::forward<T>(x));
  }
  template <class A, class K> static constexpr auto bind(Act<Compile, A> m, K k) {
    using R = std::invoke_result_t<K &, A>;
    if (m.failed())
      return R::failure(m.message());
    return k(m.value());
  }
};

template <> struct MonadThrow<Compile> {
  using is_instance = void;
  template <class T, CompileException E>
  static constexpr Act<Compile, T> throwM(const CallStack &, const E &e) {
    return Act<Compile, T>::failure(e.compileShowsPrec(0));
  }
  template <class T, CompileException E>
  static constexpr Act<Compile, T> throwHere(SourceLocation, const E &e) {
    return Act<Compile, T>::failure(e.compileShowsPrec(0));
  }
};

} // namespace Control::Monad::Catch
