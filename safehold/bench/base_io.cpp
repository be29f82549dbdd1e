// The base I/O context's catch and bracket beside hand-written code that
// does the same work: a try/catch around the same action (taking and not
// taking the throwing path), a bracket written by hand with the same masking
// (acquire and release masked, use in the caller's state), and the bracket a
// C++ programmer writes without masking: a try/catch that releases and
// rethrows.
#include <KilnBench/Ratio.hpp>

#include <Control/Monad/Catch.hpp>

#include <Kiln/Mask.hpp>

#include <cstdio>
#include <utility>

namespace C = Control::Monad::Catch;

namespace {

// The steps change a counter in memory, which the compiler must neither drop
// nor keep in a register. A volatile counter does that without a compiler
// barrier, which would also force the code around it (the library's as much
// as the hand-written) to reload everything from memory.
volatile int counter = 0;
int trivial() {
  counter = counter + 1;
  return counter;
}
int raising() {
  counter = counter + 1;
  throw Kiln::userError("raised");
}

// ---------------------------------------------------------------------------
// catch

template <int (*Action)()> void HandWrittenCatch(benchmark::State &state) {
  for (auto _ : state) {
    int r;
    try {
      r = Action();
    } catch (const Kiln::IOError &) {
      r = -1;
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(HandWrittenCatch<trivial>)->Name("HandWrittenCatch");
BENCHMARK(HandWrittenCatch<raising>)->Name("HandWrittenCatchThrowing");

template <int (*Action)()> void DirectCatch(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        C::IO::catch_<Kiln::IOError>(Action, [](const Kiln::IOError &) { return -1; }));
}
BENCHMARK(DirectCatch<trivial>)->Name("DirectCatch");
BENCHMARK(DirectCatch<raising>)->Name("DirectCatchThrowing");

template <int (*Action)()> void DeferredCatch(benchmark::State &state) {
  const auto act = C::catch_<Kiln::IOError>(
      C::io(Action), [](const Kiln::IOError &) { return C::pure<C::IO>(-1); });
  for (auto _ : state)
    benchmark::DoNotOptimize(act.run());
}
BENCHMARK(DeferredCatch<trivial>)->Name("DeferredCatch");
BENCHMARK(DeferredCatch<raising>)->Name("DeferredCatchThrowing");

// ---------------------------------------------------------------------------
// bracket

int acquire() {
  return 1;
}
void release(int r) {
  counter = counter + r;
}
int use(int r) {
  return r + trivial();
}

// What the base I/O bracket does, by hand: acquire and release run masked
// (interruptibly, when the caller is unmasked), use in the caller's state;
// release runs when use raises, then the exception leaves.
int handBracket() {
  auto steps = [](Kiln::MaskingState callers) {
    const int r = acquire();
    int b;
    try {
      b = Kiln::withMaskingState(callers, [r] { return use(r); });
    } catch (...) {
      release(r);
      throw;
    }
    release(r);
    return b;
  };
  const Kiln::MaskingState s = Kiln::getMaskingState();
  if (s == Kiln::MaskingState::Unmasked)
    return Kiln::maskAsyncExceptions([&] { return steps(s); });
  return steps(s);
}

// Acquire, use, release on return and on an exception, nothing masked.
int tryCatchBracket() {
  const int r = acquire();
  int b;
  try {
    b = use(r);
  } catch (...) {
    release(r);
    throw;
  }
  release(r);
  return b;
}

void TryCatchBracket(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(tryCatchBracket());
}
BENCHMARK(TryCatchBracket);

void HandWrittenBracket(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(handBracket());
}
BENCHMARK(HandWrittenBracket);

void DirectBracket(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(C::IO::bracket(
        acquire, [](int &r) { release(r); }, [](int &r) { return use(r); }));
}
BENCHMARK(DirectBracket);

void DeferredBracket(benchmark::State &state) {
  const auto act = C::bracket(
      C::io(acquire), [](int r) { return C::io([r] { release(r); }); },
      [](int r) { return C::io([r] { return use(r); }); });
  for (auto _ : state)
    benchmark::DoNotOptimize(act.run());
}
BENCHMARK(DeferredBracket);

} // namespace

int main(int argc, char **argv) {
  // Every bracket gives the same result and releases once.
  auto outcome = [](auto bracket) {
    counter = 0;
    const int r = bracket();
    return std::pair(r, int{counter});
  };
  const auto expected = outcome(tryCatchBracket);
  if (outcome(handBracket) != expected || outcome([] {
                                            return C::IO::bracket(
                                                acquire, [](int &r) { release(r); },
                                                [](int &r) { return use(r); });
                                          }) != expected) {
    std::fprintf(stderr, "the brackets disagree\n");
    return 1;
  }
  return KilnBench::runWithRatios(argc, argv,
                                  {{"DirectCatch", "HandWrittenCatch"},
                                   {"DeferredCatch", "HandWrittenCatch"},
                                   {"DirectCatchThrowing", "HandWrittenCatchThrowing"},
                                   {"DeferredCatchThrowing", "HandWrittenCatchThrowing"},
                                   {"DirectBracket", "TryCatchBracket"},
                                   {"DirectBracket", "HandWrittenBracket"},
                                   {"DeferredBracket", "HandWrittenBracket"}});
}
