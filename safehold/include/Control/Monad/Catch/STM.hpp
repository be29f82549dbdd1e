// Transactions: Act<STM, T> is a deferred transactional action, made with
// stm(f) from a callable that uses the runtime's TVar operations and run
// with STM::atomically(a) as one transaction. MonadThrow raises with the
// runtime's transactional raise; MonadCatch catches with its transactional
// catch, which undoes the failed action's own writes (and only those) before
// the handler runs. Transactions have no MonadMask.
#pragma once

#include <Control/Monad/Catch/Class.hpp>
#include <Control/Monad/Catch/Deferred.hpp>

#include <Kiln/STM.hpp>

namespace Control::Monad::Catch {

struct STM;

template <class T> class [[nodiscard]] Act<STM, T> : public detail::Deferred<STM, T> {
public:
  using detail::Deferred<STM, T>::Deferred;
};

template <class F> Act<STM, detail::ResultU<F &>> stm(F f) {
  return detail::deferred<STM>(std::move(f));
}

struct STM {
  // Runs the action as one transaction and gives its result.
  template <class T> static T atomically(const Act<STM, T> &a) {
    return Kiln::atomically([&] { return a.run(); });
  }
};

template <> struct Monad<STM> : detail::DeferredMonad<STM> {};

template <> struct MonadThrow<STM> {
  using is_instance = void;
  template <class T, class E> static Act<STM, T> throwM(const CallStack &, E e) {
    return stm([se = Kiln::toException(std::move(e))]() -> T { Kiln::throwSTM(se); });
  }
};

template <> struct MonadCatch<STM> {
  using is_instance = void;
  template <class E, class A, class H>
  static Act<STM, A> catch_(const CallStack &, Act<STM, A> action, H handler) {
    return stm([action = std::move(action), handler = std::move(handler)]() -> A {
      return Kiln::catchSTM<E>([&] { return action.run(); },
                               [&](const E &e) { return handler(e).run(); });
    });
  }
};

} // namespace Control::Monad::Catch
