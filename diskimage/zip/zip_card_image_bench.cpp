// Saves and restores a 256 MiB card image (two FAT16 volumes holding some tens of MB of programs,
// libraries and text, the rest empty) through the byte streams at each level, next to gzip -6 and
// gunzip of the same raw image in the same run. Counters: MB/s, ratio (output / input) and, for
// our runs, speed relative to gzip -6 (save) or gunzip (restore).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image/byte_streams.h"
#include "image/testing/transfer_fixture.h"
#include "zip/testing/card_image_builder.h"
#include "zip/zip_stream.h"

namespace {

constexpr uint64_t kCardBytes = 256ull << 20;
// Binary megabytes, so the card counts as exactly 256 of them and a run of 2 s is reported as 128
// MB/s.
constexpr double kMB = 1048576.0;

// The raw card, gzip's output for it and the two reference speeds, shared by the benchmarks. When
// built is false, error holds the text that Ready reports. The speeds stay 0 until the gzip
// benchmarks have run, which the later ones test before dividing.
struct CardImage {
  qvtest::HostTempFile raw;
  qvtest::HostTempFile gzipped;
  std::string error;
  bool built = false;
  double gzipMBs = 0;
  double gunzipMBs = 0;

  CardImage() {
    if (!qvtest::HaveCardTools()) {
      error = "sfdisk, mkfs.fat or mtools missing";
      return;
    }
    qvtest::CardVolume system;
    system.startSector = 63;
    system.sectorCount = (180ull << 20) / 512;
    system.files = qvtest::PickHostFiles("/usr/lib/x86_64-linux-gnu", 24ull << 20, 4ull << 20, 64 << 10);
    for (const auto& f : qvtest::PickHostFiles("/usr/bin", 8ull << 20, 2ull << 20, 16 << 10)) {
      system.files.push_back(f);
    }
    qvtest::CardVolume data;
    // The second volume starts right behind the first and takes the rest: 180 MiB is 368640
    // sectors, so it starts at sector 368703 and gets 524288 - 368703 = 155585 sectors, about 76
    // MiB.
    data.startSector = system.startSector + system.sectorCount;
    data.sectorCount = kCardBytes / 512 - data.startSector;
    data.files = qvtest::PickHostFiles("/usr/include", 10ull << 20, 1ull << 20, 8 << 10);
    built = qvtest::BuildCardImage(raw.Path(), kCardBytes, {system, data}, error);
  }
};

// Built on the first call and kept until the program exits, so that the benchmarks work on the
// same bytes and the files are gathered once.
CardImage& Image() {
  static CardImage image;
  return image;
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double FileBytes(const std::string& path) {
  std::error_code ec;
  return static_cast<double>(std::filesystem::file_size(path, ec));
}

bool Ready(benchmark::State& state) {
  if (Image().built) return true;
  state.SkipWithError(Image().error.c_str());
  // The state is already marked as skipped, so this loop runs no iteration; the caller then
  // returns at once.
  for (auto _ : state) {
  }
  return false;
}

void BM_Gzip6(benchmark::State& state) {
  if (!Ready(state)) return;
  CardImage& image = Image();
  // Writing to standard output with -c leaves the raw image in place, which Disks still has to
  // read.
  const std::string command = "gzip -6 -c " + qvtest::Quoted(image.raw.Path()) + " > " +
                              qvtest::Quoted(image.gzipped.Path());
  for (auto _ : state) {
    // The time covers the shell and the start of the process as well as the compression.
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("gzip failed");
    state.SetIterationTime(Seconds(start));
    // Kept in the shared image because BM_ZipSave divides its own speed by it.
    image.gzipMBs = kCardBytes / kMB / Seconds(start);
  }
  state.counters["MB/s"] = image.gzipMBs;
  state.counters["ratio"] = FileBytes(image.gzipped.Path()) / kCardBytes;
}

// Reads the file BM_Gzip6 left behind, so it has to run after it.
void BM_Gunzip(benchmark::State& state) {
  if (!Ready(state)) return;
  CardImage& image = Image();
  qvtest::HostTempFile out;
  const std::string command = "gunzip -c < " + qvtest::Quoted(image.gzipped.Path()) + " > " +
                              qvtest::Quoted(out.Path());
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("gunzip failed");
    state.SetIterationTime(Seconds(start));
    image.gunzipMBs = kCardBytes / kMB / Seconds(start);
  }
  state.counters["MB/s"] = image.gunzipMBs;
}

// One disk holding the card, and the image file saved from it at each level.
struct Disks {
  qvtest::TempFileDisk card{kCardBytes, qvtest::OneSectorCylinders()};
  // Indexed by the level itself, 1 to 3, hence four entries.
  qvtest::HostTempFile saved[4];
  Disks() {
    std::FILE* in = std::fopen(Image().raw.Path().c_str(), "rb");
    std::vector<uint8_t> chunk(1 << 20);
    // Copies in 1 MiB steps. The card is a whole multiple of that, so 256 full reads cover it; a
    // short read ends the copy.
    for (uint64_t at = 0; in != nullptr && at < kCardBytes; at += chunk.size()) {
      if (std::fread(chunk.data(), 1, chunk.size(), in) != chunk.size()) break;
      uint32_t length = static_cast<uint32_t>(chunk.size());
      card.Engine().WriteRaw(chunk.data(), length, at);
    }
    if (in != nullptr) std::fclose(in);
  }
};

// Filled on the first call, which the benchmarks make before they start the clock, so the copy is
// not part of a measured time.
Disks& TheDisks() {
  static Disks disks;
  return disks;
}

void BM_ZipSave(benchmark::State& state) {
  if (!Ready(state)) return;
  const uint32_t level = static_cast<uint32_t>(state.range(0));
  Disks& disks = TheDisks();
  double mbs = 0;
  for (auto _ : state) {
    // Opening, flushing and closing the file are timed too, as they are within the gzip command.
    // The error is looked at after the close, so the file is closed on failure as well.
    const auto start = std::chrono::steady_clock::now();
    TransferState t;
    HANDLE file = disks.saved[level].OpenForWriting();
    BeginTransfer(t, disks.card.Engine(), file, TransferDirection::DiskToFile);
    EncodeZipStream(t, file, level);
    FlushFileSide(t);
    disks.saved[level].Close();
    if (t.error != 0) state.SkipWithError("save failed");
    state.SetIterationTime(Seconds(start));
    mbs = kCardBytes / kMB / Seconds(start);
  }
  state.counters["MB/s"] = mbs;
  state.counters["ratio"] = FileBytes(disks.saved[level].Path()) / kCardBytes;
  // Left out when gzip has not run, for example under a filter. 60 MB/s against 20 for gzip gives
  // 3.
  if (Image().gzipMBs > 0) state.counters["x_gzip6"] = mbs / Image().gzipMBs;
}

void BM_ZipRestore(benchmark::State& state) {
  if (!Ready(state)) return;
  const uint32_t level = static_cast<uint32_t>(state.range(0));
  Disks& disks = TheDisks();
  // A separate disk takes the restored bytes, so the card that the saves read stays as it was.
  qvtest::TempFileDisk target(kCardBytes, qvtest::OneSectorCylinders());
  double mbs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    TransferState t;
    // This is the file BM_ZipSave wrote at the same level, so that benchmark must have run first.
    HANDLE file = disks.saved[level].OpenForReading();
    BeginTransfer(t, target.Engine(), file, TransferDirection::FileToDisk);
    DecodeZipStream(t, file);
    FlushDiskSide(t);
    disks.saved[level].Close();
    if (t.error != 0) state.SkipWithError("restore failed");
    state.SetIterationTime(Seconds(start));
    mbs = kCardBytes / kMB / Seconds(start);
  }
  state.counters["MB/s"] = mbs;
  if (Image().gunzipMBs > 0) state.counters["x_gunzip"] = mbs / Image().gunzipMBs;
}

}  // namespace

// The order of registration is the order of running, and later benchmarks need the files and
// speeds of earlier ones. One iteration handles the whole card. Manual time is needed because gzip
// works in a child process, whose CPU time is not counted as ours.
BENCHMARK(BM_Gzip6)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gunzip)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipSave)->Arg(1)->Arg(2)->Arg(3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipRestore)->Arg(1)->Arg(2)->Arg(3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
