// Throughput of raw save, raw restore and disk-to-disk copy of a 1 GiB disk (or the MiB count
// given as the first argument), each printed next to dd with 512 KiB blocks moving the same bytes
// in the same run. Exits with 1 when one of ours falls below 80% of dd.
// Run by hand: whole_disk_bench [MiB]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "boot/testing/run_command.h"
#include "engine/disk_image_engine.h"
#include "testing/emulated_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<bool()>& run, bool& ok) {
  const Clock::time_point start = Clock::now();
  ok = run() && ok;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool Dd(const std::string& arguments) {
  return qvboottest::RunCommand("dd bs=512K status=none " + arguments).ExitCode == 0;
}

// Fills the disk image with bytes that no stage can skip or squeeze.
void FillWithNoise(qvtest::EmulatedMachine& machine, unsigned disk, uint64_t size) {
  std::vector<uint64_t> chunk(8 << 20 >> 3);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (uint64_t offset = 0; offset < size; offset += chunk.size() * 8) {
    for (uint64_t& word : chunk) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    const uint64_t length = std::min<uint64_t>(chunk.size() * 8, size - offset);
    machine.WriteBytes(disk, offset, chunk.data(), length);
  }
}

std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

int main(int argc, char** argv) {
  const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const uint64_t diskBytes = mib << 20;
  qvtest::EmulatedMachine machine;
  qvtest::EmulatedDiskSpec spec;
  spec.size = diskBytes;
  machine.AddDisk(0, spec);
  machine.AddDisk(1, spec);
  FillWithNoise(machine, 0, diskBytes);
  const std::string image = machine.Folder() + "/saved.qmi";
  const std::string ddOut = machine.Folder() + "/dd.out";
  const std::string disk0 = machine.ImagePath(0);
  const std::string disk1 = machine.ImagePath(1);

  DiskImageEngine engine;
  bool ok = engine.OpenDiskImage(0, false, true, nullptr, false);
  const uint64_t usable = engine.UsableSize();
  engine.CloseDiskImage();
  if (!ok) {
    std::fprintf(stderr, "cannot open the disk: %u\n", engine.GetError());
    return 2;
  }
  const std::string count = " iflag=count_bytes count=" + std::to_string(usable);

  struct Stage {
    const char* name;
    std::function<bool()> ours;
    std::function<bool()> dd;
    double best[2] = {1e9, 1e9};
  };
  Stage stages[] = {
      {"save raw",
       [&] {
         return engine.OpenDiskImage(0, false, true, nullptr, false) &&
                engine.SaveDiskImage(U16(image).c_str(), 0, true) && engine.CloseDiskImage();
       },
       [&] { return Dd("if='" + disk0 + "' of='" + ddOut + "'" + count); }},
      {"restore raw",
       [&] {
         return engine.RestoreDiskImage(1, true, U16(image).c_str(), nullptr, false) &&
                engine.CloseDiskImage();
       },
       [&] {
         return Dd("if='" + image + "' of='" + disk1 + "' conv=notrunc iflag=skip_bytes,count_bytes skip=32 count=" +
                   std::to_string(usable));
       }},
      {"copy disk",
       [&] {
         return engine.OpenDiskImage(0, false, true, nullptr, false) &&
                engine.CopyDiskImage(1, false) && engine.CloseDiskImage();
       },
       [&] { return Dd("if='" + disk0 + "' of='" + disk1 + "' conv=notrunc" + count); }},
  };
  // Alternating rounds, best of each, so that neither side profits from a warmer cache.
  for (int round = 0; round < 3; ++round) {
    for (Stage& stage : stages) {
      stage.best[0] = std::min(stage.best[0], Seconds(stage.ours, ok));
      stage.best[1] = std::min(stage.best[1], Seconds(stage.dd, ok));
    }
  }
  if (!ok) {
    std::fprintf(stderr, "a stage failed (last error %u)\n", engine.GetError());
    return 2;
  }
  bool fastEnough = true;
  const double gib = static_cast<double>(usable) / (1 << 30);
  std::printf("%-12s %12s %12s %8s\n", "stage", "ours GiB/s", "dd GiB/s", "ratio");
  for (const Stage& stage : stages) {
    const double ratio = stage.best[1] / stage.best[0];
    std::printf("%-12s %12.2f %12.2f %8.2f%s\n", stage.name, gib / stage.best[0],
                gib / stage.best[1], ratio, ratio < 0.8 ? "  below 0.80" : "");
    fastEnough = fastEnough && ratio >= 0.8;
  }
  return fastEnough ? 0 : 1;
}
