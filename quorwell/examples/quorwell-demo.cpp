// Creates a pool of two tokens under a fresh name, lets four threads take
// turns holding a token, calls off a wait that cannot be served, and removes
// the name again.
//   quorwell-demo [prefix]      (default prefix "/quorwell-demo")
#include <System/Semaphore.hpp>

#include <Kiln/Encoding.hpp>
#include <Kiln/MVar.hpp>
#include <Kiln/Show.hpp>
#include <Kiln/Thread.hpp>

#include <cstdio>
#include <string>

namespace S = System::Semaphore;

int main(int argc, char **argv) {
  const std::string prefix = argc > 1 ? argv[1] : "/quorwell-demo";
  const S::Semaphore pool = S::freshSemaphore(prefix, 2);
  const Kiln::Text name = pool.semaphoreName.getSemaphoreName;
  std::printf("created %s with %lld tokens\n", Kiln::encodeFS(name).c_str(),
              static_cast<long long>(S::getSemaphoreValue(pool)));

  // Each worker opens the semaphore by name, as another process would.
  auto done = Kiln::newEmptyMVar<int>();
  for (int i = 0; i < 4; ++i)
    Kiln::forkIO([name, done, i] {
      const S::Semaphore s = S::openSemaphore(name);
      const S::AbstractSem token{[&] { S::waitOnSemaphore(s); },
                                 [&] { S::releaseSemaphore(s, 1); }};
      const int r = S::withAbstractSem(token, [&] { return i * i; });
      Kiln::putMVar(done, r);
    });
  int sum = 0;
  for (int i = 0; i < 4; ++i)
    sum += Kiln::takeMVar(done);
  std::printf("workers done, sum %d, tokens back: %lld\n", sum,
              static_cast<long long>(S::getSemaphoreValue(pool)));

  // Take both tokens, so that the next wait has to wait, then call it off.
  S::waitOnSemaphore(pool);
  S::waitOnSemaphore(pool);
  auto outcome = Kiln::newEmptyMVar<std::string>();
  const S::WaitId w = S::forkWaitOnSemaphoreInterruptible(pool, [outcome](auto r) {
    Kiln::putMVar(outcome, r.isRight() ? std::string("took a token") : "ended: " + r.left().show());
  });
  S::interruptWaitOnSemaphore(w);
  std::printf("wait %s; tokens now %lld\n", Kiln::takeMVar(outcome).c_str(),
              static_cast<long long>(S::getSemaphoreValue(pool)));

  S::destroySemaphore(pool);
  return 0;
}
