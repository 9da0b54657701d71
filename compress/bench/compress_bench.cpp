// Compresses 32 MiB of this machine's own executables and libraries in 65536-byte blocks, through
// the library's block compressor and through a plain greedy hash-chain encoder written in this file
// as the yardstick, and prints size ratio and speed of both. Both outputs are decoded and checked.
// No outside tool writes Plain LZ77 blocks, so the yardstick is our own simple encoder, not a
// reference implementation; the output says so.
// With "--yardstick-size FILE" it only prints the size of the container CompressFile would write for
// FILE had its blocks been made by the yardstick (scripts/bench.sh sets it beside CompressFile's).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ce/ce_compress.h"
#include "lz77/plain_lz77_writer.h"
#include "testing/plain_lz77_decoder.h"
#include "testing/sample_data.h"

namespace {

constexpr size_t kCorpusBytes = 32u << 20;
constexpr uint32_t kBlock = 65536;

void AddFolder(const std::string& folder, std::vector<uint8_t>& corpus) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) names.push_back(e->d_name);
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    if (corpus.size() >= kCorpusBytes) return;
    std::string path = folder + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 4096) continue;
    auto bytes = qvc_test::FileBytes(path);
    if (bytes.size() < 4 || bytes[0] != 0x7F || bytes[1] != 'E') continue;  // ELF only
    size_t take = std::min(bytes.size(), kCorpusBytes - corpus.size());
    corpus.insert(corpus.end(), bytes.begin(), bytes.begin() + take);
  }
}

// The yardstick, written for this benchmark: at each position the longest match the hash chain
// offers, else a literal.
class GreedyEncoder {
 public:
  explicit GreedyEncoder(uint32_t depth) : depth_(depth), head_(1u << 15), previous_(kBlock) {}
  size_t Encode(const uint8_t* in, uint32_t n, uint8_t* out) {
    std::fill(head_.begin(), head_.end(), -1);
    qvc::PlainLz77Writer writer(out);
    uint32_t i = 0;
    while (i < n) {
      uint32_t best = 0, bestOffset = 0;
      if (i + 3 <= n) {
        uint32_t h = Hash(in + i);
        int32_t c = head_[h];
        previous_[i] = c;
        head_[h] = int32_t(i);
        for (uint32_t d = depth_; c >= 0 && int32_t(i) - c <= 8192 && d; --d, c = previous_[c]) {
          uint32_t len = 0;
          while (i + len < n && in[c + len] == in[i + len]) ++len;
          if (len > best) {
            best = len;
            bestOffset = i - uint32_t(c);
          }
        }
      }
      if (best < 3) {
        writer.Literal(in[i++]);
        continue;
      }
      writer.Match(bestOffset, best);
      for (uint32_t k = 1; k < best; ++k) {
        uint32_t j = i + k;
        if (j + 3 > n) break;
        uint32_t h = Hash(in + j);
        previous_[j] = head_[h];
        head_[h] = int32_t(j);
      }
      i += best;
    }
    return writer.Finish();
  }

 private:
  static uint32_t Hash(const uint8_t* p) {
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return (v * 2654435761u) >> 17;
  }
  uint32_t depth_;
  std::vector<int32_t> head_;
  std::vector<int32_t> previous_;
};

struct Result {
  size_t output = 0;
  double seconds = 0;
  bool valid = true;
};

template <typename EncodeBlock>
Result Run(const std::vector<uint8_t>& corpus, EncodeBlock encode) {
  Result r;
  std::vector<uint8_t> out(kBlock * 2);
  std::vector<std::vector<uint8_t>> streams;
  for (size_t pos = 0; pos < corpus.size(); pos += kBlock) {
    uint32_t n = uint32_t(std::min<size_t>(kBlock, corpus.size() - pos));
    auto start = std::chrono::steady_clock::now();
    size_t size = encode(corpus.data() + pos, n, out.data());
    r.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bool raw = size >= n;
    r.output += 4 + (raw ? n : size);  // block header as in the container
    streams.emplace_back(raw ? std::vector<uint8_t>() : std::vector<uint8_t>(out.begin(), out.begin() + size));
  }
  for (size_t b = 0; b < streams.size(); ++b) {
    if (streams[b].empty()) continue;
    size_t pos = b * kBlock;
    size_t n = std::min<size_t>(kBlock, corpus.size() - pos);
    auto decoded = qvc_test::DecodePlainLz77(streams[b]);
    if (!decoded || decoded->size() != n || !std::equal(decoded->begin(), decoded->end(), corpus.begin() + pos)) {
      r.valid = false;
    }
  }
  return r;
}

// The container as CompressFile lays it out: "XPRS" and the length, then per block a header word and
// the stream, or the raw bytes when the stream is not smaller; the last block adds its length.
int PrintYardstickSize(const char* path) {
  FILE* probe = std::fopen(path, "rb");
  if (!probe) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }
  std::fclose(probe);
  auto bytes = qvc_test::FileBytes(path);
  GreedyEncoder greedy(64);
  std::vector<uint8_t> out(kBlock * 2);
  size_t total = 8;
  for (size_t pos = 0; pos < bytes.size(); pos += kBlock) {
    uint32_t n = uint32_t(std::min<size_t>(kBlock, bytes.size() - pos));
    size_t size = greedy.Encode(bytes.data() + pos, n, out.data());
    total += 4 + std::min<size_t>(size, n);
  }
  if (!bytes.empty()) total += 4;
  std::printf("%zu\n", total);
  return 0;
}

void* Allocate(void*, DWORD bytes) { return std::malloc(bytes); }
void Release(void*, void* block) { std::free(block); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--yardstick-size") == 0) return PrintYardstickSize(argv[2]);
  std::vector<uint8_t> corpus;
  for (const char* folder : {"/usr/bin", "/usr/sbin", "/usr/lib/x86_64-linux-gnu", "/usr/lib"}) AddFolder(folder, corpus);
  if (corpus.empty()) {
    std::printf("no executables found\n");
    return 1;
  }
  CECOMPRESS_ENCODER encoder = CeCompressEncodeCreate(kBlock, nullptr, Allocate, 9);
  Result ours = Run(corpus, [&](const uint8_t* in, uint32_t n, uint8_t* out) -> size_t {
    DWORD r = CeCompressEncode(encoder, out, kBlock, in, n);
    return r == 0 ? n : r;
  });
  CeCompressEncodeClose(encoder, nullptr, Release);
  GreedyEncoder greedy(64);
  Result yard = Run(corpus, [&](const uint8_t* in, uint32_t n, uint8_t* out) { return greedy.Encode(in, n, out); });

  double mb = double(corpus.size()) / 1e6;
  auto line = [&](const char* name, const Result& r) {
    std::printf("%-26s %10zu bytes  ratio %.4f  %7.1f MB/s  %s\n", name, r.output,
                double(r.output) / double(corpus.size()), mb / r.seconds, r.valid ? "decodes" : "BROKEN");
  };
  std::printf("input: %zu bytes of ELF executables and libraries\n", corpus.size());
  line("level 9 (this library)", ours);
  line("greedy hash chain", yard);
  std::printf("yardstick: a greedy hash-chain encoder written inside this benchmark (no outside tool writes\n"
              "Plain LZ77 blocks), not a reference implementation\n");
  double smaller = 100.0 * (1.0 - double(ours.output) / double(yard.output));
  double speed = mb / ours.seconds;
  std::printf("smaller than the in-benchmark yardstick by %.2f%% (target >= 3%%): %s\n", smaller, smaller >= 3 ? "met" : "MISSED");
  std::printf("speed %.1f MB/s (target >= 20 MB/s): %s\n", speed, speed >= 20 ? "met" : "MISSED");
  return ours.valid && yard.valid ? 0 : 1;
}
