// Uses quorwell alone.
#include <System/Semaphore.hpp>

#include <cstdio>

// Takes and gives back the single unit of a new semaphore, then destroys it; reaching the end is
// success.
int main() {
  namespace S = System::Semaphore;
  const S::Semaphore s = S::freshSemaphore("/kiln_consumer", 1);
  S::waitOnSemaphore(s);
  S::releaseSemaphore(s, 1);
  S::destroySemaphore(s);
  return 0;
}
