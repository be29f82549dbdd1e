// The library's semaphore operations beside the raw sem_* calls doing the
// same work, in one run:
//   - in this process: a wait and release pair on a free token (also with
//     both sides taking turns within one benchmark, BM_WaitReleaseVsRaw,
//     whose "ratio" counter's median is printed), a try-wait that finds no
//     token, and a value read;
//   - P processes (1, 2, 4, 8) that take turns with one token: each round,
//     every process takes and gives back the token `turns` times, waitOnSemaphore
//     and releaseSemaphore beside sem_wait and sem_post. With one process no
//     wait blocks; with more they contend, and waits block and wake.
// The other processes are this program, started again with --worker; the
// rounds are started and ended through semaphores of their own, with raw
// calls on both sides. Before timing, one round of each kind runs and is
// checked: every turn taken and the token back.
#include <System/Semaphore.hpp>

#include <KilnBench/Ratio.hpp>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <semaphore.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern char **environ;

namespace {

namespace S = System::Semaphore;

void waitRelease(benchmark::State &state, const S::Semaphore &s) {
  for (auto _ : state) {
    S::waitOnSemaphore(s);
    S::releaseSemaphore(s, 1);
  }
}

void rawWaitPost(benchmark::State &state, const S::Semaphore &s) {
  sem_t *h = s.semaphore.native();
  for (auto _ : state) {
    ::sem_wait(h);
    ::sem_post(h);
  }
}

// The pair above taking turns, a batch of 256 each: both sides meet the same
// load, so their ratio (the counter "ratio", library / raw) holds still where
// a moving load shifts the two separate rows.
void waitReleaseVsRaw(benchmark::State &state, const S::Semaphore &s) {
  constexpr int batch = 256;
  sem_t *h = s.semaphore.native();
  KilnBench::timeInTurns(
      state,
      [&] {
        for (int k = 0; k < batch; ++k) {
          S::waitOnSemaphore(s);
          S::releaseSemaphore(s, 1);
        }
      },
      [&] {
        for (int k = 0; k < batch; ++k) {
          ::sem_wait(h);
          ::sem_post(h);
        }
      });
}

void tryWaitEmpty(benchmark::State &state, const S::Semaphore &s) {
  for (auto _ : state)
    benchmark::DoNotOptimize(S::tryWaitOnSemaphore(s));
}

void rawTryWaitEmpty(benchmark::State &state, const S::Semaphore &s) {
  sem_t *h = s.semaphore.native();
  for (auto _ : state)
    benchmark::DoNotOptimize(::sem_trywait(h));
}

void getValue(benchmark::State &state, const S::Semaphore &s) {
  for (auto _ : state)
    benchmark::DoNotOptimize(S::getSemaphoreValue(s));
}

void rawGetValue(benchmark::State &state, const S::Semaphore &s) {
  sem_t *h = s.semaphore.native();
  int value = 0;
  for (auto _ : state) {
    ::sem_getvalue(h, &value);
    benchmark::DoNotOptimize(value);
  }
}

// ---------------------------------------------------------------------------
// Processes

constexpr long turns = 20000;

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "quorwell_bench_semaphore: %s: %s\n", what, std::strerror(errno));
  std::exit(2);
}

sem_t *openRaw(const std::string &name) {
  sem_t *s = ::sem_open(name.c_str(), 0);
  if (s == SEM_FAILED)
    fail("sem_open");
  return s;
}

void rawWait(sem_t *s) {
  while (::sem_wait(s) == -1)
    if (errno != EINTR)
      fail("sem_wait");
}

int value(sem_t *s) {
  int v = 0;
  if (::sem_getvalue(s, &v) == -1)
    fail("sem_getvalue");
  return v;
}

// The semaphores of one benchmark: the token the processes take turns with,
// and the start, done and stop signals of the rounds.
struct Names {
  std::string token, start, done, stop;
};

Names namesFrom(const std::string &base) {
  return {base + "_token", base + "_start", base + "_done", base + "_stop"};
}

// A worker process: each round, after its start, takes turns (through the
// library or the raw calls, after `mode`) and reports done; it ends when
// the stop signal is set at a start.
int worker(const Names &names, std::string_view mode, long perRound) {
  sem_t *start = openRaw(names.start);
  sem_t *done = openRaw(names.done);
  sem_t *stop = openRaw(names.stop);
  const S::Semaphore token = S::openSemaphore(names.token);
  sem_t *raw = token.semaphore.native();
  for (;;) {
    rawWait(start);
    if (value(stop) > 0)
      return 0;
    if (mode == "quorwell") {
      for (long i = 0; i < perRound; ++i) {
        S::waitOnSemaphore(token);
        S::releaseSemaphore(token, 1);
      }
    } else {
      for (long i = 0; i < perRound; ++i) {
        rawWait(raw);
        ::sem_post(raw);
      }
    }
    ::sem_post(done);
  }
}

std::string selfPath() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf)
    fail("readlink /proc/self/exe");
  return std::string(buf, static_cast<std::size_t>(n));
}

// P worker processes taking turns with one token, started and ended by the
// benchmark; the semaphores are removed again when it ends.
class Team {
public:
  Team(const std::string &base, std::string_view mode, int processes)
      : names_(namesFrom(base)), processes_(processes) {
    for (const std::string *n : {&names_.start, &names_.done, &names_.stop})
      signals_.push_back(S::createSemaphore(*n, 0));
    token_ = ::sem_open(names_.token.c_str(), O_CREAT | O_EXCL, 0600, 1);
    if (token_ == SEM_FAILED)
      fail("sem_open token");
    start_ = signals_[0].semaphore.native();
    done_ = signals_[1].semaphore.native();
    const std::string program = selfPath();
    for (int i = 0; i < processes; ++i) {
      std::vector<std::string> args = {program,           "--worker",           names_.token,
                                       names_.start,      names_.done,          names_.stop,
                                       std::string(mode), std::to_string(turns)};
      std::vector<char *> argv;
      for (std::string &a : args)
        argv.push_back(a.data());
      argv.push_back(nullptr);
      pid_t pid = -1;
      if (const int err =
              ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)) {
        errno = err;
        fail("posix_spawn");
      }
      pids_.push_back(pid);
    }
  }

  Team(const Team &) = delete;
  Team &operator=(const Team &) = delete;

  ~Team() {
    ::sem_post(signals_[2].semaphore.native());
    for (int i = 0; i < processes_; ++i)
      ::sem_post(start_);
    for (const pid_t pid : pids_) {
      int status = 0;
      while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
      }
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "a worker ended with status %d\n", status);
    }
    ::sem_close(token_);
    for (const std::string *n : {&names_.token, &names_.start, &names_.done, &names_.stop})
      ::sem_unlink(n->c_str());
  }

  // One round: every worker takes its turns.
  void round() {
    for (int i = 0; i < processes_; ++i)
      ::sem_post(start_);
    for (int i = 0; i < processes_; ++i)
      rawWait(done_);
  }

  // Whether a round leaves the token as it found it.
  bool tokenBack() const { return value(token_) == 1; }

private:
  Names names_;
  int processes_;
  std::vector<S::Semaphore> signals_;
  sem_t *token_ = nullptr;
  sem_t *start_ = nullptr;
  sem_t *done_ = nullptr;
  std::vector<pid_t> pids_;
};

std::string baseName(std::string_view mode, int processes) {
  static int counter = 0;
  return "/quorwell_bench_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + "_" +
         std::string(mode) + std::to_string(processes);
}

void processes(benchmark::State &state, std::string_view mode) {
  const int n = static_cast<int>(state.range(0));
  Team team(baseName(mode, n), mode, n);
  team.round();
  if (!team.tokenBack()) {
    state.SkipWithError("a round did not give the token back");
    return;
  }
  for (auto _ : state)
    team.round();
  state.counters["turns"] = static_cast<double>(n * turns);
}

void BM_Processes(benchmark::State &state) {
  processes(state, "quorwell");
}
void BM_RawProcesses(benchmark::State &state) {
  processes(state, "raw");
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 8 && std::string_view(argv[1]) == "--worker") {
    return worker(Names{argv[2], argv[3], argv[4], argv[5]}, argv[6], std::atol(argv[7]));
  }
  const std::string prefix = "/quorwell_bench_" + std::to_string(::getpid());
  const S::Semaphore one = S::createSemaphore(prefix + "_one", 1);
  const S::Semaphore empty = S::createSemaphore(prefix + "_empty", 0);
  benchmark::RegisterBenchmark("BM_WaitRelease", waitRelease, one);
  benchmark::RegisterBenchmark("BM_RawWaitPost", rawWaitPost, one);
  benchmark::RegisterBenchmark("BM_WaitReleaseVsRaw", waitReleaseVsRaw, one);
  benchmark::RegisterBenchmark("BM_TryWaitEmpty", tryWaitEmpty, empty);
  benchmark::RegisterBenchmark("BM_RawTryWaitEmpty", rawTryWaitEmpty, empty);
  benchmark::RegisterBenchmark("BM_GetValue", getValue, one);
  benchmark::RegisterBenchmark("BM_RawGetValue", rawGetValue, one);
  std::vector<std::pair<std::string, std::string>> pairs = {
      {"BM_WaitRelease", "BM_RawWaitPost"},
      {"BM_TryWaitEmpty", "BM_RawTryWaitEmpty"},
      {"BM_GetValue", "BM_RawGetValue"}};
  for (const int n : {1, 2, 4, 8}) {
    benchmark::RegisterBenchmark("BM_Processes", BM_Processes)->Arg(n)->UseRealTime();
    benchmark::RegisterBenchmark("BM_RawProcesses", BM_RawProcesses)->Arg(n)->UseRealTime();
    pairs.emplace_back("BM_Processes/" + std::to_string(n), "BM_RawProcesses/" + std::to_string(n));
  }
  const int status = KilnBench::runWithRatios(argc, argv, pairs);
  S::destroySemaphore(one);
  S::destroySemaphore(empty);
  return status;
}
