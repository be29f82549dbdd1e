// Helpers of the layer tests: the outcome of running an action of a base
// context (its value, or the text of the exception that ended it).
#pragma once

#include <Control/Monad/Catch.hpp>

#include <string>

namespace LayerHelpers {

using namespace Control::Monad::Catch;
using Kiln::ErrorCall;

// The outcome of running an action of a base context: the value, or the
// text of the exception that ended it.
template <class T> using Outcome = Either<std::string, T>;

template <class T> Outcome<T> observe(const Act<IO, T> &a) {
  try {
    return Right<T>{a.run()};
  } catch (...) {
    return Left<std::string>{SomeException::current().show()};
  }
}
template <class T> Outcome<T> observe(const Act<EitherEx, T> &a) {
  if (a.run().isLeft())
    return Left<std::string>{a.run().left().show()};
  return Right<T>{a.run().right()};
}

template <class M, class T> Act<M, T> raise(const char *what) {
  return throwM(ErrorCall(what));
}

template <class T> std::string showOutcome(const Outcome<T> &o) {
  if (o.isLeft())
    return "raised " + o.left();
  if constexpr (Kiln::Showable<T>)
    return Kiln::show(o.right());
  else
    return "a value";
}

} // namespace LayerHelpers
