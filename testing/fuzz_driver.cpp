// Runs a fuzz target without libFuzzer: a fixed number of random and mutated inputs, so a short
// fuzzing pass is part of every test run (and of the sanitizer build). Seeds come from argv files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> corpus;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const char* runsText = std::getenv("QV_FUZZ_RUNS");
  const int runs = runsText ? std::atoi(runsText) : 2000;
  std::mt19937 rng(12345);
  for (const auto& seed : corpus) LLVMFuzzerTestOneInput(seed.data(), seed.size());
  for (int run = 0; run < runs; ++run) {
    std::vector<uint8_t> input;
    if (!corpus.empty() && run % 4 != 0) {
      input = corpus[rng() % corpus.size()];
      const int flips = 1 + rng() % 16;
      for (int f = 0; f < flips && !input.empty(); ++f) {
        const size_t at = rng() % input.size();
        switch (rng() % 3) {
          case 0: input[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
          case 1: input[at] = static_cast<uint8_t>(rng()); break;
          default: input.resize(at); break;
        }
      }
    } else {
      input.resize(rng() % 4096);
      for (auto& b : input) b = static_cast<uint8_t>(rng());
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("fuzz smoke: %d inputs, %zu seeds\n", runs, corpus.size());
  return 0;
}
