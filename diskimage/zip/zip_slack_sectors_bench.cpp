// Saves sectors of text with short zero tails (the slack behind every file's last cluster) at each
// level through the memory coder. Counters: MB/s and ratio (output / input).
#include <benchmark/benchmark.h>

#include <vector>

#include "zip/testing/slack_sectors.h"
#include "zip/zip_memory.h"

namespace {

constexpr size_t kInputBytes = 4u << 20;

const std::vector<uint8_t>& Input() {
  static const std::vector<uint8_t> input = qvtest::SlackSectors(kInputBytes);
  return input;
}

void BM_SaveSlackSectors(benchmark::State& state) {
  const uint32_t level = static_cast<uint32_t>(state.range(0));
  const std::vector<uint8_t>& input = Input();
  std::vector<uint8_t> stream;
  for (auto _ : state) {
    stream.clear();
    if (!ZipEncodeBuffer(input.data(), static_cast<uint32_t>(input.size()), level, stream)) {
      state.SkipWithError("encode failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations() * input.size()) / 1048576.0,
                                              benchmark::Counter::kIsRate);
  state.counters["ratio"] = static_cast<double>(stream.size()) / static_cast<double>(input.size());
}

}  // namespace

BENCHMARK(BM_SaveSlackSectors)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
