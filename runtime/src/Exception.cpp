/*
 * Turns exceptions into text and errno values into typed IO errors. An exception of unknown type
 * is rendered by trying the runtime's two bases and then std::exception, while an IOError builds
 * its text from its own fields. Failed system calls enter through throwErrno or ioErrorFromErrno,
 * which derive a kind from the number and take the description from the C library.
 */
#include <Kiln/Exception.hpp>

#include <cerrno>
#include <cstring>
#include <typeinfo>

namespace Kiln {

Exception::~Exception() = default;
AsyncException::~AsyncException() = default;

// The pointer refers to one buffer per thread, shared by all exception objects, so the text lasts
// only until the next call of this function on the same thread.
const char *Exception::what() const noexcept {
  thread_local std::string text;
  try {
    text = show();
  } catch (...) {
    // The function is noexcept, so a failure while building the text must end here.
    text = "Kiln::Exception";
  }
  return text.c_str();
}

std::string SomeException::showsPrec(int d) const {
  if (!ptr_)
    return "<no exception>";
  // Both runtime bases come before std::exception because they accept the precedence d, which
  // what() cannot receive.
  if (const Exception *e = fromException<Exception>(*this))
    return e->showsPrec(d);
  if (const AsyncException *e = fromException<AsyncException>(*this))
    return e->showsPrec(d);
  if (const std::exception *e = fromException<std::exception>(*this))
    return e->what();
  return "unknown exception";
}

bool SomeException::isAsync() const {
  return fromException<AsyncException>(*this) != nullptr;
}

#ifdef KILN_TYPE_TEST_WITHOUT_RETHROW
namespace detail {
// The result points into the exception object that p keeps alive, so it must not outlive the last
// exception_ptr to it. An empty p has no thrown type and gives null.
const void *exceptionObjectAs(const std::exception_ptr &p, const std::type_info &target) noexcept {
  const std::type_info *thrown = p.__cxa_exception_type();
  if (!thrown)
    return nullptr;
  // The pointer is all an exception_ptr holds: the address of the thrown
  // object.
  static_assert(sizeof(std::exception_ptr) == sizeof(void *));
  void *object;
  std::memcpy(&object, static_cast<const void *>(&p), sizeof object);
  // What a handler of a class type does: match the thrown type against the
  // handler's, moving the pointer to the base subobject. A thrown pointer
  // never matches a class type.
  if (thrown->__is_pointer_p())
    return nullptr;
  return target.__do_catch(thrown, &object, 1) ? object : nullptr;
}
} // namespace detail
#endif

std::string ioErrorTypeText(IOErrorType t) {
  switch (t) {
  case IOErrorType::AlreadyExists:
    return "already exists";
  case IOErrorType::NoSuchThing:
    return "does not exist";
  case IOErrorType::ResourceBusy:
    return "resource busy";
  case IOErrorType::ResourceExhausted:
    return "resource exhausted";
  case IOErrorType::EndOfFile:
    return "end of file";
  case IOErrorType::IllegalOperation:
    return "illegal operation";
  case IOErrorType::PermissionDenied:
    return "permission denied";
  case IOErrorType::UserError:
    return "user error";
  case IOErrorType::OtherError:
    return "failed";
  case IOErrorType::InvalidArgument:
    return "invalid argument";
  case IOErrorType::InappropriateType:
    return "inappropriate type";
  case IOErrorType::HardwareFault:
    return "hardware fault";
  case IOErrorType::UnsupportedOperation:
    return "unsupported operation";
  case IOErrorType::TimeExpired:
    return "timeout";
  case IOErrorType::ResourceVanished:
    return "resource vanished";
  case IOErrorType::Interrupted:
    return "interrupted";
  }
  return "failed";
}

// The precedence is ignored. Filename "a.txt", location "open", kind NoSuchThing and description
// "gone" give "a.txt: open: does not exist (gone)"; an absent or empty part takes its punctuation
// with it, except that a filename that is present but empty still prints its colon.
std::string IOError::showsPrec(int) const {
  std::string s;
  if (filename) {
    s += *filename;
    s += ": ";
  }
  if (!location.empty()) {
    s += location;
    s += ": ";
  }
  s += ioErrorTypeText(kind);
  if (!description.empty()) {
    s += " (";
    s += description;
    s += ")";
  }
  return s;
}

namespace {
IOErrorType kindOfErrno(int e) {
  switch (e) {
  case EEXIST:
  case ENOTEMPTY:
    return IOErrorType::AlreadyExists;
  case ENOENT:
  case ENOTDIR:
  case ENXIO:
  case ESRCH:
    return IOErrorType::NoSuchThing;
  case EBUSY:
  case ETXTBSY:
  case EDEADLK:
    return IOErrorType::ResourceBusy;
  case ENOMEM:
  case ENOSPC:
  case EMFILE:
  case ENFILE:
  case EAGAIN:
  case EMLINK:
  case ENOBUFS:
  case ENOLCK:
  case EDQUOT:
    return IOErrorType::ResourceExhausted;
  case EACCES:
  case EPERM:
  case EROFS:
    return IOErrorType::PermissionDenied;
  case EINVAL:
  case EBADF:
  case ENAMETOOLONG:
  case ELOOP:
  case EDOM:
  case ERANGE:
  case EILSEQ:
    return IOErrorType::InvalidArgument;
  case EISDIR:
  case ENOTTY:
  case ESPIPE:
    return IOErrorType::InappropriateType;
  case EIO:
    return IOErrorType::HardwareFault;
  case ENOSYS:
  case EOPNOTSUPP:
  case EAFNOSUPPORT:
  case EPROTONOSUPPORT:
    return IOErrorType::UnsupportedOperation;
  case ETIMEDOUT:
    return IOErrorType::TimeExpired;
  case EPIPE:
  case ECONNRESET:
  case ENOTCONN:
    return IOErrorType::ResourceVanished;
  case EINTR:
    return IOErrorType::Interrupted;
  // Unlisted numbers, 0 included, end here; ioErrorFromErrno still passes the number itself on to
  // the IOError.
  default:
    return IOErrorType::OtherError;
  }
}
} // namespace

IOError ioErrorFromErrno(std::string location, int errnum, std::optional<std::string> filename) {
  char buf[256];
  // The GNU strerror_r may return a static string and leave buf unwritten, so the returned pointer
  // is what counts.
  const char *text = strerror_r(errnum, buf, sizeof buf);
  return IOError(kindOfErrno(errnum), std::move(location), text, errnum, std::move(filename));
}

// Reads errno on entry, so a caller with cleanup to do first must save it and use ioErrorFromErrno
// instead.
void throwErrno(std::string location, std::optional<std::string> filename) {
  throw ioErrorFromErrno(std::move(location), errno, std::move(filename));
}

IOError userError(std::string description) {
  return IOError(IOErrorType::UserError, "", std::move(description));
}

} // namespace Kiln
