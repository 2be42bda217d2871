// The engines side by side, in one run. Rates are backtrack steps per second: every row visit
// that ends in a backtrack is one, so a rate compares the engines' speed through the same tree.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#ifdef QUEENS_X86_KERNELS
#include <x86intrin.h>

#include "avx512_lanes.h"
#endif

#include "parallel_search.h"
#include "plain_bitmask_search.h"
#include "progress_reporter.h"
#include "search_state.h"
#include "search_with_counter.h"
#include "support/step_by_step_search.h"

namespace {

int all_threads() { return usable_processors(); }

Count search(std::int32_t n, int threads, std::atomic<std::int64_t>* progress = nullptr,
             Kernel kernel = fastest_kernel()) {
  return find_first_solution(n, {threads, kernel, progress});
}

// The processor's time-stamp counter, which ticks at its nominal clock whatever the core's own
// clock does: ticks per row visit are cycles per visit at that clock. None elsewhere.
std::uint64_t ticks() {
#ifdef QUEENS_X86_KERNELS
  return __rdtsc();
#else
  return 0;
#endif
}

// Row visits that end in a backtrack: all but the n - 1 on the way to the solution.
std::int64_t backtrack_steps(std::int32_t n, std::int64_t visits) { return visits - (n - 1); }

// elapsed_ticks covers every iteration; with more than one thread, a cycle per visit is one of
// the whole machine's.
void report(benchmark::State& state, std::int32_t n, std::int64_t visits, std::int64_t moves,
            std::uint64_t elapsed_ticks) {
  const auto steps = static_cast<double>(backtrack_steps(n, visits));
  state.counters["cycles_per_visit"] =
      benchmark::Counter(static_cast<double>(elapsed_ticks) / static_cast<double>(visits),
                         benchmark::Counter::kAvgIterations);
  state.counters["backtrack_steps"] = steps;
  state.counters["moves"] = static_cast<double>(moves);
  state.counters["steps_per_s"] =
      benchmark::Counter(steps, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["visits_per_s"] = benchmark::Counter(
      static_cast<double>(visits), benchmark::Counter::kIsIterationInvariantRate);
}

void StepByStep(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  trace_enabled = false;
  const std::uint64_t start = ticks();
  for (auto _ : state) solve_queens_step_by_step(n);
  const std::uint64_t elapsed = ticks() - start;
  // Both engines walk the same tree, so the fast one tells the visits.
  report(state, n, search(n, 1).visits, move_count, elapsed);
}

void PlainBitmask(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  std::int64_t visits = 0;
  const std::uint64_t start = ticks();
  for (auto _ : state) benchmark::DoNotOptimize(visits = plain_bitmask_search(n));
  const std::uint64_t elapsed = ticks() - start;
  Count result = search(n, all_threads());
  report(state, n, visits, *to_int64(moves_of(n, result)), elapsed);
}

// The engine publishes its count as the program's search does, whether anyone reads it or not.
void Engine(benchmark::State& state, int threads, bool live_reader = false,
            Kernel kernel = fastest_kernel()) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  std::ostringstream progress_text;
  Count result;
  const std::uint64_t start = ticks();
  for (auto _ : state) {
    // The reader is the one a terminal gets: a thread that reads the count and draws the line.
    const ProgressReporter reader(ProgressTarget{live_reader ? &progress_text : nullptr, 80}, n);
    result = search(n, threads, &search_progress, kernel);
    benchmark::DoNotOptimize(result);
  }
  const std::uint64_t elapsed = ticks() - start;
  report(state, n, result.visits, *to_int64(moves_of(n, result)), elapsed);
}

void EngineOneThread(benchmark::State& state) { Engine(state, 1); }
// The kernel a processor with AVX2 but without AVX-512 gets, chosen as the program chooses it
// under QUEENS_MAX_ISA=avx2.
void EngineOneThreadAvx2(benchmark::State& state) {
  Engine(state, 1, false, fastest_kernel(VectorCap::kAvx2));
}
// The kernel of a processor without AVX2, and of every ARM processor, as QUEENS_MAX_ISA=none
// chooses it.
void EngineOneThreadNoVector(benchmark::State& state) {
  Engine(state, 1, false, fastest_kernel(VectorCap::kNone));
}
void EngineAllThreads(benchmark::State& state) { Engine(state, all_threads()); }

// The AVX-512 kernel as a processor without the vector population count (VPOPCNTDQ, before Ice
// Lake) runs it, counting by table: the program gives it only to such a processor, so the
// benchmark calls it directly, on one thread, through the same units and batches as the
// engine's search. Its answer must be the engine's.
void EngineOneThreadAvx512ByTable(benchmark::State& state) {
#ifdef QUEENS_X86_KERNELS
  const auto n = static_cast<std::int32_t>(state.range(0));
  if (!kernel_runs_here(Kernel::kAvx512Lanes)) {
    state.SkipWithError("this processor has no AVX-512");
    return;
  }
  Count result;
  const std::uint64_t start = ticks();
  for (auto _ : state) {
    result = find_first_solution_counting_by(n, count_in_avx512_lanes_counting_by_table);
    benchmark::DoNotOptimize(result);
  }
  const std::uint64_t elapsed = ticks() - start;
  const Count engine = search(n, 1);
  if (result.visits != engine.visits || result.columns != engine.columns) {
    state.SkipWithError("the kernel counted by table differs from the engine");
    return;
  }
  report(state, n, result.visits, *to_int64(moves_of(n, result)), elapsed);
#else
  state.SkipWithError("the AVX-512 kernel is built for x86 only");
#endif
}
void EngineAllThreadsLiveReader(benchmark::State& state) { Engine(state, all_threads(), true); }

// The boards every engine runs on beside the plain bitmask search.
void against_plain_bitmask(benchmark::internal::Benchmark* runs) {
  runs->Arg(28)->Arg(30)->Arg(31)->Arg(34)->Unit(benchmark::kMillisecond)->Iterations(1);
}

}  // namespace

// Against the step-by-step search, on boards it finishes in seconds.
BENCHMARK(StepByStep)->Arg(20)->Arg(24)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(EngineAllThreads)->Arg(20)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

// Against the plain bitmask search, on boards that take it from milliseconds to seconds.
BENCHMARK(PlainBitmask)->Apply(against_plain_bitmask);
BENCHMARK(EngineOneThread)->Apply(against_plain_bitmask);
BENCHMARK(EngineOneThreadAvx2)->Apply(against_plain_bitmask);
BENCHMARK(EngineOneThreadNoVector)->Apply(against_plain_bitmask);
BENCHMARK(EngineOneThreadAvx512ByTable)->Apply(against_plain_bitmask);
BENCHMARK(EngineAllThreads)->Apply(against_plain_bitmask)->UseRealTime();

// The cost of a progress display: the same search with and without a live reader of its count.
// Repeated, and interleaved by bench/run.sh, so that the machine's drift falls on both alike.
BENCHMARK(EngineAllThreads)
    ->Name("NoReader")
    ->Arg(34)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly()
    ->UseRealTime();
BENCHMARK(EngineAllThreadsLiveReader)
    ->Name("LiveReader")
    ->Arg(34)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly()
    ->UseRealTime();

// The rate across board sizes: row visits per second with all threads should hold as the
// board, and the tree's shape with it, changes.
BENCHMARK(EngineAllThreads)
    ->Name("RateAcrossBoards")
    ->Arg(34)
    ->Arg(36)
    ->Arg(38)
    ->Arg(41)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK_MAIN();
