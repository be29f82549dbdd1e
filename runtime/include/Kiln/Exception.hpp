// Exceptions of the runtime.
//
// - Exception: base of the system's own synchronous exception types; each has
//   a text form (showsPrec). Derives from std::exception.
// - AsyncException: base of the asynchronous exceptions (ThreadKilled, ...).
//   It does NOT derive from std::exception, so `catch (const std::exception&)`
//   cannot swallow a kill.
// - SomeException: any exception at all, held by its std::exception_ptr.
//   Rethrowing it rethrows the very object that was caught (no slicing).
// - IOError, ErrorCall, ThreadKilled: the runtime's concrete kinds.
#pragma once

#include "kiln_export.h"

#include <Kiln/Show.hpp>

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace Kiln {

class KILN_EXPORT Exception : public std::exception {
public:
  ~Exception() override;
  virtual std::string showsPrec(int d) const = 0;
  std::string show() const { return showsPrec(0); }
  // The text shown to a user; the text form unless a kind says otherwise.
  virtual std::string displayException() const { return show(); }
  // The text form; valid until the next call of what() on this thread.
  const char *what() const noexcept override;
};

class KILN_EXPORT AsyncException {
public:
  virtual ~AsyncException();
  virtual std::string showsPrec(int d) const = 0;
  std::string show() const { return showsPrec(0); }
};

// Thrown to a thread by killThread.
class KILN_EXPORT ThreadKilled final : public AsyncException {
public:
  std::string showsPrec(int) const override { return "thread killed"; }
};

class KILN_EXPORT SomeException {
public:
  explicit SomeException(std::exception_ptr p) : ptr_(std::move(p)) {}
  // The exception being handled; call only inside a catch block.
  static SomeException current() { return SomeException(std::current_exception()); }

  const std::exception_ptr &ptr() const noexcept { return ptr_; }
  [[noreturn]] void rethrow() const { std::rethrow_exception(ptr_); }
  // Text form of the held exception.
  std::string showsPrec(int d) const;
  std::string show() const { return showsPrec(0); }
  // True when the held exception is of an asynchronous kind (an
  // AsyncException). Whether an exception arrived asynchronously is decided
  // by how it arrived, not by its kind (see Kiln/Mask.hpp).
  bool isAsync() const;

private:
  std::exception_ptr ptr_;
};

template <class E> SomeException toException(E e) {
  if constexpr (std::is_same_v<std::decay_t<E>, SomeException>)
    return e;
  else
    return SomeException(std::make_exception_ptr(std::move(e)));
}

// Whether fromException tests class types without rethrowing: through the
// exception object's type_info and the catch-matching test of the C++ ABI,
// which g++ and clang share with libstdc++.
#if defined(__GLIBCXX__) && defined(__cpp_rtti)
#define KILN_TYPE_TEST_WITHOUT_RETHROW 1
namespace detail {
// The held object as a handler for `target` (a class type) would see it,
// adjusted to that base, or nullptr when such a handler would not catch it.
KILN_EXPORT const void *exceptionObjectAs(const std::exception_ptr &p,
                                          const std::type_info &target) noexcept;
} // namespace detail
#endif

// The held exception as an E (or a type derived from E), or nullptr. The
// pointer refers to the held object and lives as long as the SomeException.
template <class E> const E *fromException(const SomeException &se) {
  if constexpr (std::is_same_v<E, SomeException>) {
    return &se;
  }
#ifdef KILN_TYPE_TEST_WITHOUT_RETHROW
  else if constexpr (std::is_class_v<E>) {
    return se.ptr() ? static_cast<const E *>(detail::exceptionObjectAs(se.ptr(), typeid(E)))
                    : nullptr;
  }
#endif
  else {
    if (!se.ptr())
      return nullptr;
    try {
      se.rethrow();
    } catch (const E &e) {
      return &e;
    } catch (...) {
      return nullptr;
    }
  }
}

template <> struct Show<SomeException> {
  static std::string showsPrec(int d, const SomeException &e) { return e.showsPrec(d); }
};
template <class E>
struct Show<
    E, std::enable_if_t<std::is_base_of_v<Exception, E> || std::is_base_of_v<AsyncException, E>>> {
  static std::string showsPrec(int d, const E &e) { return e.showsPrec(d); }
};

// An error that only misuse can cause; the message is fixed by the operation.
class KILN_EXPORT ErrorCall : public Exception {
public:
  explicit ErrorCall(std::string message) : message_(std::move(message)) {}
  const std::string &message() const noexcept { return message_; }
  std::string showsPrec(int) const override { return message_; }

private:
  std::string message_;
};

enum class IOErrorType {
  AlreadyExists,
  NoSuchThing,
  ResourceBusy,
  ResourceExhausted,
  EndOfFile,
  IllegalOperation,
  PermissionDenied,
  UserError,
  OtherError,
  InvalidArgument,
  InappropriateType,
  HardwareFault,
  UnsupportedOperation,
  TimeExpired,
  ResourceVanished,
  Interrupted,
};

// The description of a kind, e.g. "does not exist".
KILN_EXPORT std::string ioErrorTypeText(IOErrorType t);

template <> struct Show<IOErrorType> {
  static std::string showsPrec(int, IOErrorType t) { return ioErrorTypeText(t); }
};

// An input/output failure: its kind, where it happened (the operation), a
// description, the errno value when the system reported one, and the file.
class KILN_EXPORT IOError : public Exception {
public:
  IOError(IOErrorType errorKind, std::string errorLocation, std::string errorDescription,
          std::optional<int> errorNumber = std::nullopt,
          std::optional<std::string> fileName = std::nullopt)
      : kind(errorKind), location(std::move(errorLocation)),
        description(std::move(errorDescription)), errnum(errorNumber),
        filename(std::move(fileName)) {}

  // "file: location: kind (description)", leaving out empty parts.
  std::string showsPrec(int d) const override;

  IOErrorType kind;
  std::string location;
  std::string description;
  std::optional<int> errnum;
  std::optional<std::string> filename;
};

// An IOError for a failed system call: the kind follows errno, the
// description is the system's text for it.
KILN_EXPORT IOError ioErrorFromErrno(std::string location, int errnum,
                                     std::optional<std::string> filename = std::nullopt);
// Throws ioErrorFromErrno(location, errno, filename).
[[noreturn]] KILN_EXPORT void throwErrno(std::string location,
                                         std::optional<std::string> filename = std::nullopt);
KILN_EXPORT IOError userError(std::string description);

inline bool isDoesNotExistError(const IOError &e) {
  return e.kind == IOErrorType::NoSuchThing;
}
inline bool isAlreadyExistsError(const IOError &e) {
  return e.kind == IOErrorType::AlreadyExists;
}
inline bool isPermissionError(const IOError &e) {
  return e.kind == IOErrorType::PermissionDenied;
}
inline bool isEOFError(const IOError &e) {
  return e.kind == IOErrorType::EndOfFile;
}
inline bool isUserError(const IOError &e) {
  return e.kind == IOErrorType::UserError;
}

} // namespace Kiln
