// The reader layer: ReaderT<R, M> runs an action of M with an environment R.
// It is a threaded layer (Layers/Threaded.hpp) with Env = R and nothing
// threaded (X = Unit), so it shares their representation and instances.
//
//   runReaderT(a, r) -> Act<M, T>
//   Act<ReaderT<R, M>, T>(f) from f(const R&) -> Act<M, T>
//   ask<Ctx>(), asks<Ctx>(f), local(f, a), reader<Ctx>(f)
//     (Ctx is ReaderT<R, M> or a layer above one; see Layers/Operations.hpp)
#pragma once

#include <Control/Monad/Catch/Layers/Threaded.hpp>

namespace Control::Monad::Catch {

template <class R, class M> struct ReaderT {
  using inner = M;
  using environment = R;
};

template <class R, class M> struct ThreadedTraits<ReaderT<R, M>> {
  using Env = R;
  using X = Unit;
};

template <class R, class M, class T>
Act<M, T> runReaderT(const Act<ReaderT<R, M>, T> &a, const R &r) {
  return fmap([](std::pair<T, Unit> p) { return std::move(p.first); }, a.run(r, Unit{}));
}

} // namespace Control::Monad::Catch
