// Helpers for the partition table tests: sector access on a test engine and sfdisk's view of a file.
#pragma once
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "boot/testing/run_command.h"
#include "engine/disk_image_engine.h"
#include "partition/partition_entry.h"

namespace qvparttest {

inline std::vector<uint8_t> ReadSector(DiskImageEngine& engine, uint64_t number) {
  std::vector<uint8_t> sector(engine.BytesPerSector());
  uint32_t length = uint32_t(sector.size());
  if (!engine.ReadRaw(sector.data(), length, number * sector.size())) sector.clear();
  return sector;
}

inline bool WriteSector(DiskImageEngine& engine, uint64_t number, const std::vector<uint8_t>& data) {
  uint32_t length = uint32_t(data.size());
  return engine.WriteRaw(data.data(), length, number * data.size());
}

struct SfdiskPartition {
  uint64_t Start;
  uint64_t Size;
  uint32_t Type;
};

// sfdisk --dump of a disk image file: every partition line, in its order (extended ones included).
inline bool SfdiskDump(const std::string& path, std::vector<SfdiskPartition>& out,
                       std::string& text) {
  const qvboottest::CommandResult result = qvboottest::RunCommand("sfdisk --dump '" + path + "'");
  text = result.Output;
  if (result.ExitCode != 0) return false;
  const std::regex line(R"(start=\s*(\d+),\s*size=\s*(\d+),\s*type=([0-9a-fA-F]+))");
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
    out.push_back({std::stoull((*it)[1]), std::stoull((*it)[2]),
                   uint32_t(std::stoul((*it)[3], nullptr, 16))});
  }
  return true;
}

}  // namespace qvparttest
