// Throughput of CopyTo from one 1 GiB disk file to another, next to "dd bs=512K" on the same files
// in the same run. Exits with 1 when the engine falls below 80% of dd's rate.
// Usage: QvDiskImage_copy_to_bench [folder] (default $TMPDIR or /var/tmp).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/direct_disk_device.h"
#include "engine/disk_image_engine.h"
#include "qv/win.h"

namespace {

constexpr uint64_t kDiskBytes = uint64_t{1} << 30;
constexpr int kRounds = 3;

bool MakeFile(const std::string& path, bool fill) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  // This sets the length without writing data, so an unfilled file starts sparse. The source is
  // filled so that the copies read real blocks instead of holes.
  bool ok = ftruncate(fd, static_cast<off_t>(kDiskBytes)) == 0;
  if (fill) {
    std::vector<uint8_t> block(1 << 20);
    for (uint64_t offset = 0; ok && offset < kDiskBytes; offset += block.size()) {
      // One byte in eight is set, from the block's MiB number mixed with the position, so
      // neighbouring blocks differ; the pattern repeats after 256 MiB.
      for (size_t i = 0; i < block.size(); i += 8)
        block[i] = static_cast<uint8_t>(offset >> 20 ^ i);
      ok = pwrite(fd, block.data(), block.size(), static_cast<off_t>(offset)) ==
           static_cast<ssize_t>(block.size());
    }
  }
  close(fd);
  return ok;
}

bool OpenOnFile(DiskImageEngine& engine, const std::string& path, bool writeProtect) {
  HANDLE file =
      CreateFileA(path.c_str(), writeProtect ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  auto device = std::make_unique<DirectDiskDevice>();
  device->AttachFile(file, writeProtect);
  // The device is attached with no disk number and no header offset. Attaching leaves the usable
  // size alone, so it has to be set in the next step before CopyTo has a range to copy.
  engine.AttachDevice(std::move(device), -1, 0, static_cast<int64_t>(kDiskBytes));
  return engine.SetUsableSize(static_cast<int64_t>(kDiskBytes));
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double TimeDd(const std::string& source, const std::string& target) {
  // conv=notrunc keeps the target's length and its allocated blocks, so dd overwrites in place
  // under the same conditions as the engine.
  const std::string command =
      "dd if='" + source + "' of='" + target + "' bs=512K conv=notrunc status=none";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return Seconds(std::chrono::steady_clock::now() - start);
}

double TimeCopyTo(const std::string& source, const std::string& target) {
  DiskImageEngine from, to;
  // Both files are opened before the clock starts, so the time covers the copy alone. A result of
  // -1 marks a failure.
  if (!OpenOnFile(from, source, true) || !OpenOnFile(to, target, false)) return -1;
  const auto start = std::chrono::steady_clock::now();
  if (!from.CopyTo(to)) {
    std::fprintf(stderr, "CopyTo failed with %u\n", from.GetError());
    return -1;
  }
  const double seconds = Seconds(std::chrono::steady_clock::now() - start);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  // The argument comes first, then TMPDIR if it is set and not empty, then /var/tmp.
  const std::string folder = argc > 1 ? argv[1] : (tmp != nullptr && *tmp != 0 ? tmp : "/var/tmp");
  const std::string source = folder + "/qv-copy-bench-source.img";
  const std::string target = folder + "/qv-copy-bench-target.img";
  if (!MakeFile(source, true) || !MakeFile(target, false)) {
    std::fprintf(stderr, "cannot create 1 GiB files in %s\n", folder.c_str());
    return 2;
  }
  // Alternate the two so that both meet the same cache state; keep each one's best round.
  double bestDd = 0, bestEngine = 0;
  for (int round = 0; round < kRounds; ++round) {
    // dd runs first, so in the first round it also has to allocate the target's blocks; later
    // rounds write over them, and the best round leaves that cost out.
    const double dd = TimeDd(source, target);
    const double engine = TimeCopyTo(source, target);
    // A time of zero or less ends the run, which lets 0 stand for "no round yet" in the best times
    // below and keeps the divisions valid.
    if (dd <= 0 || engine <= 0) {
      unlink(source.c_str());
      unlink(target.c_str());
      return 2;
    }
    if (bestDd == 0 || dd < bestDd) bestDd = dd;
    if (bestEngine == 0 || engine < bestEngine) bestEngine = engine;
  }
  unlink(source.c_str());
  unlink(target.c_str());
  const double mib = static_cast<double>(kDiskBytes) / (1 << 20);
  // If dd's best is 0.5 s and the engine's 0.6 s, the rates are 2048 and about 1707 MiB/s, and the
  // ratio of 0.83 passes.
  const double ddRate = mib / bestDd, engineRate = mib / bestEngine;
  const double ratio = engineRate / ddRate;
  std::printf("dd bs=512K  %8.1f MiB/s\n", ddRate);
  std::printf("CopyTo      %8.1f MiB/s\n", engineRate);
  std::printf("ratio       %8.2f (at least 0.80 wanted)\n", ratio);
  // A slow engine exits with 1, while 2 is kept for runs that could not create the files or finish
  // a copy.
  return ratio >= 0.8 ? 0 : 1;
}
