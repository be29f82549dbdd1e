// The worker-thread handle: an input context run by a thread of its own,
// for programs whose main loop cannot be written inside runInputT.
//
//   namespace P = System::Console::Pelorin;
//   const P::IO::InputState h = P::IO::initializeInput(P::defaultSettings);
//   std::optional<Kiln::Text> line = P::IO::queryInput(h, [](const P::InputT::InputT &in) {
//     return P::getInputLine(in, U"> ");
//   });
//   P::IO::closeInput(h);
//
//   initializeInput(settings)  starts the worker, which runs one input context
//                              (runInputTBehavior with defaultBehavior and
//                              the settings) for the life of the handle
//   queryInput(h, action)      runs action(in) in the worker and gives its
//                              result, or raises the exception it raised;
//                              requests are carried out one at a time, in
//                              the order their callers got them into the
//                              handle's one-slot mailbox (callers waiting for
//                              the slot are served first come, first served)
//   closeInput(h)              lets every request already in line finish,
//                              stops the worker and waits until its input
//                              context has ended (history written, back end
//                              closed)
//   cancelInput(h)             kills the worker wherever it is and waits until
//                              its input context has ended; a request in
//                              progress is abandoned
//
// Every operation may be called from any thread. The handle is a value that
// never changes; once closeInput or cancelInput has been called it is spent.
// No call waits for an answer that cannot come:
//   - a queryInput whose action raises gets that exception (the worker then
//     ends, its input context shut down as for any exception);
//   - a queryInput on a handle whose worker has ended or is being stopped,
//     one still waiting for the slot when the worker ends, and one whose
//     request was in progress when cancelInput killed the worker raise
//     ErrorCall ("queryInput: the input handle is closed", "queryInput: the
//     input handle was cancelled"); when the worker ended because its input
//     context could not start (the back end did not open), that failure is
//     raised instead;
//   - a second closeInput or cancelInput (after either) raises ErrorCall
//     ("closeInput: the input handle is already closed", likewise
//     "cancelInput: ..."); a closeInput or cancelInput after the worker ended
//     on its own returns at once.
// Nothing closes a handle for the caller: one that is never closed or
// cancelled keeps its worker and its back end.
#pragma once

#include "pelorin_export.h"

#include <System/Console/Pelorin/InputT.hpp>

#include <Kiln/Exception.hpp>
#include <Kiln/MVar.hpp>
#include <Kiln/Thread.hpp>
#include <Kiln/Unit.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace System::Console::Pelorin::IO {

// One request for the worker: run carries out the action in the worker's
// input context and puts its result (or its exception) into the caller's
// mailbox; abandon answers the caller with a failure when the action will
// never run.
struct Request {
  std::function<void(const InputT::InputT &)> run;
  std::function<void(Kiln::SomeException)> abandon;
};

namespace detail {
struct RequestSlot;
}

// The handle's one-slot mailbox of requests (an absent request is the order
// to stop). It differs from an MVar in one way: once the worker has ended it
// is closed, and every caller waiting to put into it, or putting later, is
// told so instead of waiting forever. Copies share the mailbox.
class PELORIN_EXPORT RequestVar {
public:
  RequestVar();

  // Waits while the slot is full (first come, first served), then puts r.
  // Raises the closing failure once the mailbox is closed.
  void put(std::optional<Request> r) const;
  // Waits while the slot is empty, then takes its content.
  std::optional<Request> take() const;

private:
  friend struct detail::RequestSlot;
  std::shared_ptr<detail::RequestSlot> s_;
};

struct InputState {
  Kiln::ThreadId forkedThread;
  RequestVar requestVar;
  // Filled once, when the worker has ended; it then stays full.
  Kiln::MVar<Kiln::Unit> subthreadFinished;
};

PELORIN_EXPORT InputState initializeInput(InputT::Settings settings);
PELORIN_EXPORT void closeInput(const InputState &h);
PELORIN_EXPORT void cancelInput(const InputState &h);

// The worker's body: runs the input context and its request loop, then
// closes the mailbox (answering a request left in it) and fills finished.
PELORIN_EXPORT void runPelorin(InputT::Settings settings, RequestVar requests,
                               Kiln::MVar<Kiln::Unit> finished);

namespace detail {

// A request's answer: its value, or the failure to raise in the caller.
template <class T> using Answer = std::variant<T, Kiln::SomeException>;

// Puts a request into the handle's slot for queryInput; raises when the
// handle is spent.
PELORIN_EXPORT void submit(const InputState &h, Request r);
// The failure a caller gets for an action that ended by the exception being
// handled now: the exception itself, or, for the kill of cancelInput, the
// handle's "cancelled" error.
PELORIN_EXPORT Kiln::SomeException answerForCurrentException();

template <class T> using Valued = std::conditional_t<std::is_void_v<T>, Kiln::Unit, T>;

} // namespace detail

template <class F> auto queryInput(const InputState &h, F action) {
  using R = std::invoke_result_t<F &, const InputT::InputT &>;
  using V = detail::Valued<R>;
  const auto box = Kiln::newEmptyMVar<detail::Answer<V>>();
  Request r{[box, action = std::move(action)](const InputT::InputT &in) mutable {
              try {
                if constexpr (std::is_void_v<R>) {
                  action(in);
                  Kiln::putMVar(box, detail::Answer<V>(Kiln::unit));
                } else {
                  Kiln::putMVar(box, detail::Answer<V>(std::in_place_index<0>, action(in)));
                }
              } catch (...) {
                Kiln::putMVar(box, detail::Answer<V>(detail::answerForCurrentException()));
                throw;
              }
            },
            [box](Kiln::SomeException e) { Kiln::putMVar(box, detail::Answer<V>(std::move(e))); }};
  detail::submit(h, std::move(r));
  detail::Answer<V> a = Kiln::takeMVar(box);
  if (a.index() == 1)
    std::get<1>(a).rethrow();
  if constexpr (!std::is_void_v<R>)
    return std::get<0>(std::move(a));
}

} // namespace System::Console::Pelorin::IO
