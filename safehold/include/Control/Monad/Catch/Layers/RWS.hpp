// The reader-writer-state layers: RWST<R, W, S, M, Strict> and
// RWST<R, W, S, M, Lazy>: an environment R, an output W (a Monoid) and a
// state S over actions of M. Distinct types that behave alike.
//
//   runRWST(a, r, s) -> Act<M, std::tuple<T, S, W>>
#pragma once

#include <Control/Monad/Catch/Layers/Threaded.hpp>
#include <Control/Monad/Catch/Monoid.hpp>

#include <tuple>

namespace Control::Monad::Catch {

template <class R, class W, class S, class M, class Strictness = Strict> struct RWST {
  static_assert(HasMonoid<W>, "the output of a reader-writer-state layer needs a Monoid instance");
  using inner = M;
  using environment = R;
  using output_type = W;
  using state_type = S;
};

template <class R, class W, class S, class M, class St>
struct ThreadedTraits<RWST<R, W, S, M, St>> {
  using Env = R;
  using X = std::pair<S, W>; // (state, output so far)
};

template <class R, class W, class S, class M, class St, class T>
Act<M, std::tuple<T, S, W>> runRWST(const Act<RWST<R, W, S, M, St>, T> &a, const R &r, S s) {
  return fmap(
      [](std::pair<T, std::pair<S, W>> p) {
        return std::tuple<T, S, W>(std::move(p.first), std::move(p.second.first),
                                   std::move(p.second.second));
      },
      a.run(r, std::pair<S, W>(std::move(s), mempty<W>())));
}

} // namespace Control::Monad::Catch
