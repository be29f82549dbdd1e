// The writer layers: WriterT<W, M, Strict> and WriterT<W, M, Lazy> collect an
// output W (a Monoid) beside actions of M. Distinct types that behave alike.
//
//   runWriterT(a) -> Act<M, std::pair<T, W>>; execWriterT
#pragma once

#include <Control/Monad/Catch/Layers/Threaded.hpp>
#include <Control/Monad/Catch/Monoid.hpp>

namespace Control::Monad::Catch {

template <class W, class M, class Strictness = Strict> struct WriterT {
  static_assert(HasMonoid<W>, "the output of a writer layer needs a Monoid instance");
  using inner = M;
  using output_type = W;
};

template <class W, class M, class St> struct ThreadedTraits<WriterT<W, M, St>> {
  using Env = Unit;
  using X = W;
};

template <class W, class M, class St, class T>
Act<M, std::pair<T, W>> runWriterT(const Act<WriterT<W, M, St>, T> &a) {
  return a.run(Unit{}, mempty<W>());
}
template <class W, class M, class St, class T>
Act<M, W> execWriterT(const Act<WriterT<W, M, St>, T> &a) {
  return fmap([](std::pair<T, W> p) { return std::move(p.second); }, runWriterT(a));
}

} // namespace Control::Monad::Catch
