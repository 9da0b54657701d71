// Test support for whole-disk operations: a scratch folder for image files and host trees, host
// file bytes, UTF-16 names, and the engine's disk facts in one record.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "boot/testing/run_command.h"
#include "engine/disk_image_engine.h"

namespace qvtest {

using Bytes = std::vector<uint8_t>;

// Tests put seeded Pattern bytes into a ScratchFolder, hand its paths to the engine as UTF-16, and
// compare what ReadHostBytes brings back; GetFacts, MountedVolumes and CancelAt observe or
// interrupt the engine itself. U16 widens char by char, so names must be plain ASCII.
inline std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class ScratchFolder {
 public:
  ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != 0 ? base : "/var/tmp") + "/qvwhole-XXXXXX";
    // mkdtemp replaces the X's in place, so the path is taken afterwards; on failure it stays
    // empty and Ok() is false.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the same folder a second time.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool Ok() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::u16string File16(const std::string& name) const { return U16(File(name)); }

 private:
  std::string path_;
};

// A missing file gives no bytes and a short one only what it has: offset 32 and length 512 on a
// 100-byte file return 68 bytes.
inline Bytes ReadHostBytes(const std::string& path, uint64_t offset = 0, uint64_t length = ~0ull) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  in.seekg(static_cast<std::streamoff>(offset));
  Bytes bytes;
  if (length == ~0ull) {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    bytes.resize(length);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
    bytes.resize(static_cast<size_t>(in.gcount()));
  }
  return bytes;
}

inline void WriteHostBytes(const std::string& path, const Bytes& bytes, uint64_t offset = 0) {
  // Opening for both reading and writing keeps the bytes outside the written range but fails on a
  // missing file, which the second open then creates.
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!out) out.open(path, std::ios::binary | std::ios::out);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline uint64_t HostFileSize(const std::string& path) {
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(path, error);
  // ~0 marks a missing file, since 0 is the size of an empty one.
  return error ? ~0ull : size;
}

inline Bytes Pattern(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes bytes(size);
  // Only whole words are filled: with size 10, bytes 8 and 9 stay 0. Splitting by shifts gives the
  // same bytes on any host.
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const uint32_t word = rng();
    bytes[i] = static_cast<uint8_t>(word);
    bytes[i + 1] = static_cast<uint8_t>(word >> 8);
    bytes[i + 2] = static_cast<uint8_t>(word >> 16);
    bytes[i + 3] = static_cast<uint8_t>(word >> 24);
  }
  return bytes;
}

struct DiskFacts {
  int32_t diskNum = 0;
  uint32_t media = 0, letters = 0, heads = 0, sectors = 0, bytes = 0, partitions = 0;
  int64_t deviceSize = 0;
  uint64_t usable = 0;
};

inline bool GetFacts(DiskImageEngine& engine, DiskFacts& facts) {
  return engine.GetDiskInfo(facts.diskNum, facts.media, facts.letters, facts.deviceSize,
                            facts.usable, facts.heads, facts.sectors, facts.bytes,
                            facts.partitions);
}

inline size_t MountedVolumes(const DiskImageEngine& engine) {
  size_t count = 0;
  // Scans every slot, not just those with a partition, so a volume left behind after a close is
  // counted too.
  for (uint32_t i = 0; i < kMaxPartitions; ++i) count += engine.MountedVolume(i) != nullptr ? 1 : 0;
  return count;
}

// Refuses the progress report with the given number (counting from 0).
struct CancelAt {
  size_t report = 0;
  size_t seen = 0;
  static bool Callback(void* context, uint64_t, uint64_t) {
    auto* self = static_cast<CancelAt*>(context);
    // With report = 2, calls 0 and 1 are accepted and call 2 is refused; later calls are accepted
    // again.
    return self->seen++ != self->report;
  }
  // The engine gets a pointer to this object, which must stay alive and in place while operations
  // report.
  void Attach(DiskImageEngine& engine) { engine.SetProgressCallback(&Callback, this); }
};

}  // namespace qvtest
