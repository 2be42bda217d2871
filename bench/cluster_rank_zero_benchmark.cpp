// Rank 0's own work for each part of a cluster search, without the counting: walking to the
// next part and handing it out (its message), taking its count back (the message again) and
// adding it up in search order, and making the checkpoint text that a stop signal writes. Its
// inverse is how many parts a second one rank 0 can take, which sets how large parts must be
// for a given number of cores.
#include <benchmark/benchmark.h>

#include <deque>

#include "checkpoint.h"
#include "messages.h"
#include "part_ledger.h"
#include "stop_checkpoint.h"

namespace {

void ClusterRankZeroPerPart(benchmark::State& state) {
  const std::int32_t n = 50;
  const auto ranks = static_cast<std::size_t>(state.range(0));
  PartLedger ledger(Checkpoint{n, 0, {}, std::nullopt});
  std::deque<Part> out;  // two parts a rank, counted back oldest first but one
  std::int64_t parts = 0;
  for (auto _ : state) {
    while (out.size() < 2 * ranks) {
      std::optional<Part> part = ledger.next_part();
      benchmark::DoNotOptimize(part_words(*part));
      out.push_back(std::move(*part));
    }
    // Every other count comes back before the one ahead of it, so the in-order sum waits.
    const std::size_t which = parts % 2 == 0 && out.size() > 1 ? 1 : 0;
    const Part part = out[which];
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(which));
    // Parts that take as long as meant, so the part row stays where it is.
    const PartCount count{part.sequence, {123456789, false, {}}, 10.0};
    const std::optional<PartCount> received = count_from(count_words(count, n), n);
    ledger.add(*received, 3600.0);
    const std::string text = checkpoint_text(ledger.checkpoint());
    offer_stop_checkpoint(text);
    benchmark::DoNotOptimize(text.data());
    ++parts;
  }
  state.counters["parts_per_s"] =
      benchmark::Counter(static_cast<double>(parts), benchmark::Counter::kIsRate);
}
BENCHMARK(ClusterRankZeroPerPart)->Arg(1000)->Arg(64000);

}  // namespace

BENCHMARK_MAIN();
