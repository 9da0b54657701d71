// Test support for the FAT volume tests (header only):
//   FatTestDisk disk(64 << 20);        // temporary disk file with one partition from sector 63
//   FatVolume& v = disk.Volume();      // bound to partition 0
//   disk.Fsck() / disk.Mtools("mdir -/ ::") run the outside checkers on the partition
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/disk_image_engine.h"
#include "fat/fat_volume.h"
#include "qv/win.h"
#include "testing/temp_file_disk.h"

namespace fattest {

struct ToolResult {
  int exitCode = -1;
  std::string output;
};

inline ToolResult RunTool(const std::string& command) {
  ToolResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) result.output.append(buffer, got);
  const int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline bool HaveTool(const char* name) {
  return RunTool(std::string("command -v ") + name).exitCode == 0;
}

// Bytes of a Linux file.
inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A temporary Linux folder removed at destruction.
class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    path_ = std::string(base != nullptr && *base ? base : "/var/tmp") + "/qvfat-XXXXXX";
    if (mkdtemp(path_.data()) == nullptr) path_.clear();
  }
  ~TempFolder() {
    if (!path_.empty()) RunTool("rm -rf '" + path_ + "'");
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A host file opened through the platform layer, closed at destruction.
class HostFile {
 public:
  HostFile(const std::string& path, bool write) {
    handle_ = CreateFileA(path.c_str(), write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                          FILE_SHARE_READ, nullptr, write ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
  }
  ~HostFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HANDLE Handle() const { return handle_; }
  bool Ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// An empty host file to copy from, opened for reading; a device such as /dev/null is no host file.
class EmptyHostFile {
 public:
  EmptyHostFile() : file_(Create(folder_), false) {}
  HANDLE Handle() const { return file_.Handle(); }
  bool Ok() const { return file_.Ok(); }

 private:
  static std::string Create(const TempFolder& folder) {
    const std::string path = folder.Path() + "/empty";
    std::ofstream(path, std::ios::binary | std::ios::trunc);
    return path;
  }
  TempFolder folder_;
  HostFile file_;
};

inline std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return bytes;
}

inline VolumeEntryInfo FileRecord(uint64_t size, uint32_t attributes = 0x20) {
  VolumeEntryInfo info;
  std::memset(&info, 0, sizeof(info));
  info.Size = size;
  info.Attributes = attributes;
  // 2021-06-15 10:20:31.23 as FILETIME ticks
  const uint64_t ticks = 132682260312300000ull;
  info.CreationTime = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  info.LastAccessTime = info.CreationTime;
  info.LastWriteTime = info.CreationTime;
  return info;
}

struct FatTestDiskOptions {
  uint32_t startSector = 63;
  uint32_t bytesPerSector = 512;
  uint32_t partitionType = 0;  // type byte written into the table entry
};

// A disk file with an MBR holding one partition; the engine knows it as partition 0.
class FatTestDisk {
 public:
  explicit FatTestDisk(uint64_t size, const FatTestDiskOptions& options = {})
      : disk_(size, MakeDiskOptions(options)), options_(options) {
    if (!disk_.Ok()) return;
    DiskImageEngine& engine = disk_.Engine();
    const uint32_t bps = options.bytesPerSector;
    const uint64_t sectors = engine.UsableSize() / bps;
    std::vector<uint8_t> mbr(bps, 0);
    uint8_t* entry = mbr.data() + 446;
    entry[4] = static_cast<uint8_t>(options.partitionType);
    const uint32_t count = static_cast<uint32_t>(sectors - options.startSector);
    std::memcpy(entry + 8, &options.startSector, 4);
    std::memcpy(entry + 12, &count, 4);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    uint32_t length = bps;
    engine.WriteRaw(mbr.data(), length, 0);
    DiskPartition p;
    p.TableSectorOffset = 0;
    p.EntrySlot = 0;
    p.Type = options.partitionType;
    p.AbsoluteStart = static_cast<uint64_t>(options.startSector) * bps;
    p.PartitionSize = static_cast<uint64_t>(count) * bps;
    p.VolumeSize = static_cast<uint64_t>(count) * bps;
    engine.Partitions().Clear();
    engine.Partitions().Add(p);
    volume_ = std::make_unique<FatVolume>(&engine);
  }

  bool Ok() const { return disk_.Ok(); }
  DiskImageEngine& Engine() { return disk_.Engine(); }
  FatVolume& Volume() { return *volume_; }
  // A fresh volume object, as after closing and opening the disk again.
  FatVolume& Remount() {
    volume_ = std::make_unique<FatVolume>(&disk_.Engine());
    volume_->Mount(0);
    return *volume_;
  }
  uint64_t PartitionOffset() const {
    return static_cast<uint64_t>(options_.startSector) * options_.bytesPerSector;
  }
  const std::string& Path() const { return disk_.Path(); }
  // "file@@offset" for mtools' -i option.
  std::string MtoolsImage() const { return "'" + Path() + "@@" + std::to_string(PartitionOffset()) + "'"; }
  ToolResult Mtools(const std::string& command) const {
    return RunTool("MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=0 " + command);
  }
  // fsck.fat -n on a copy of the partition.
  ToolResult Fsck() const {
    const std::string copy = Path() + ".part";
    RunTool("dd if='" + Path() + "' of='" + copy + "' bs=1M iflag=skip_bytes skip=" +
            std::to_string(PartitionOffset()) + " conv=sparse status=none");
    ToolResult result = RunTool("fsck.fat -n -v '" + copy + "'");
    unlink(copy.c_str());
    return result;
  }
  // Copies the partition's bytes out of the disk file into a Linux file, and back.
  void ExtractPartition(const std::string& target) const {
    RunTool("dd if='" + Path() + "' of='" + target + "' bs=1M iflag=skip_bytes skip=" +
            std::to_string(PartitionOffset()) + " conv=sparse status=none");
  }
  void ImportPartition(const std::string& source) const {
    RunTool("dd if='" + source + "' of='" + Path() + "' bs=1M oflag=seek_bytes seek=" +
            std::to_string(PartitionOffset()) + " conv=notrunc,sparse status=none");
  }

 private:
  static qvtest::TempFileDiskOptions MakeDiskOptions(const FatTestDiskOptions& options) {
    qvtest::TempFileDiskOptions o;
    o.bytesPerSector = options.bytesPerSector;
    return o;
  }
  qvtest::TempFileDisk disk_;
  FatTestDiskOptions options_;
  std::unique_ptr<FatVolume> volume_;
};

}  // namespace fattest
