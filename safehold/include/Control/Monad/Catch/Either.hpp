// One of two alternatives: the failure alternative Left holding an L, or the
// value alternative Right holding an R.
#pragma once

#include <Kiln/Show.hpp>

#include <utility>
#include <variant>

namespace Control::Monad::Catch {

// Keeps each alternative in its own wrapper type, so an Either whose two sides have the same type
// still knows which it holds; the wrappers convert to Either, and callers test isLeft or isRight
// before reading.
template <class L> struct Left {
  L value;
  friend bool operator==(const Left &, const Left &) = default;
};
template <class R> struct Right {
  R value;
  friend bool operator==(const Right &, const Right &) = default;
};
template <class L> Left(L) -> Left<L>;
template <class R> Right(R) -> Right<R>;

template <class L, class R> class Either {
public:
  using left_type = L;
  using right_type = R;

  // Implicit, so a function that gives an Either can return a bare Left<L>.
  Either(Left<L> l) : v_(std::in_place_index<0>, std::move(l)) {}
  Either(Right<R> r) : v_(std::in_place_index<1>, std::move(r)) {}

  bool isLeft() const noexcept { return v_.index() == 0; }
  bool isRight() const noexcept { return v_.index() == 1; }
  // Precondition: isLeft().
  const L &left() const { return std::get<0>(v_).value; }
  // Mutable so that loops such as tailRecM's can move the value out; isLeft() stays true
  // afterwards.
  L &left() { return std::get<0>(v_).value; }
  // Precondition: isRight().
  const R &right() const { return std::get<1>(v_).value; }
  R &right() { return std::get<1>(v_).value; }

  // The alternative counts too: Left 3 and Right 3 differ.
  friend bool operator==(const Either &, const Either &) = default;

private:
  std::variant<Left<L>, Right<R>> v_;
};

// R comes first because no argument can deduce it: left<int>(e) names R and deduces L.
template <class R, class L> Either<L, R> left(L l) {
  return Left<L>{std::move(l)};
}
template <class L, class R> Either<L, R> right(R r) {
  return Right<R>{std::move(r)};
}

} // namespace Control::Monad::Catch

namespace Kiln {
template <Showable L, Showable R> struct Show<Control::Monad::Catch::Either<L, R>> {
  // Testing isLeft() first keeps the accessors' preconditions.
  static std::string showsPrec(int d, const Control::Monad::Catch::Either<L, R> &e) {
    return e.isLeft() ? showCon(d, "Left", e.left()) : showCon(d, "Right", e.right());
  }
};
} // namespace Kiln
