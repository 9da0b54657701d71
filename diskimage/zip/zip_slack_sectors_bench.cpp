// Saves sectors that end in short zero tails (the slack behind every file's last cluster) at each
// level through the memory coder: text of common words with tails of 1 to 239 bytes, and varied
// text with tails of 230 to 239 bytes, the deepest trees. Counters: MB/s and ratio (output / input).
#include <benchmark/benchmark.h>

#include <vector>

#include "zip/testing/slack_sectors.h"
#include "zip/zip_memory.h"

namespace {

constexpr size_t kInputBytes = 4u << 20;

const std::vector<uint8_t>& Input(bool varied) {
  static const std::vector<uint8_t> words = qvtest::SlackSectors(kInputBytes);
  static const std::vector<uint8_t> deep = [] {
    qvtest::SlackSectorsOptions options;
    options.shortestTail = 230;
    options.longestTail = 239;
    options.variedText = true;
    return qvtest::SlackSectors(kInputBytes, options);
  }();
  return varied ? deep : words;
}

void BM_SaveSlackSectors(benchmark::State& state) {
  const uint32_t level = static_cast<uint32_t>(state.range(0));
  const std::vector<uint8_t>& input = Input(state.range(1) != 0);
  std::vector<uint8_t> stream;
  for (auto _ : state) {
    stream.clear();
    if (!ZipEncodeBuffer(input.data(), static_cast<uint32_t>(input.size()), level, stream)) {
      state.SkipWithError("encode failed");
    }
  }
  const double megabytes = static_cast<double>(state.iterations() * input.size()) / 1048576.0;
  state.counters["MB/s"] = benchmark::Counter(megabytes, benchmark::Counter::kIsRate);
  state.counters["ratio"] = static_cast<double>(stream.size()) / static_cast<double>(input.size());
}

}  // namespace

// Arguments: level, then 0 for word text with tails of 1..239, 1 for varied text with tails of 230..239.
BENCHMARK(BM_SaveSlackSectors)
    ->ArgsProduct({{1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK_MAIN();
