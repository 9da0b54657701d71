// Outside checkers on a disk made by the library: the partition table through sfdisk, each FAT
// volume through fsck.fat and mtools (on a copy of the volume's sectors).
#pragma once
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "boot/testing/run_command.h"

namespace qvtest {

struct DumpedPartition {
  uint64_t start = 0;  // sectors
  uint64_t size = 0;
  std::string type;  // as sfdisk writes it, lower-case hex
  bool bootable = false;
};

inline bool HaveCardCheckers() {
  for (const char* tool : {"sfdisk", "fsck.fat", "mtype", "mdir", "mattrib", "dd"}) {
    if (!qvboottest::HaveProgram(tool)) return false;
  }
  return true;
}

// The partitions "sfdisk --dump" lists, in its order.
inline std::vector<DumpedPartition> SfdiskDump(const std::string& disk, std::string& output) {
  output = qvboottest::RunCommand("sfdisk --dump '" + disk + "'").Output;
  std::vector<DumpedPartition> found;
  const std::regex line(R"(start=\s*(\d+),\s*size=\s*(\d+),\s*type=([0-9a-fA-F]+)(,\s*bootable)?)");
  for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it) {
    DumpedPartition p;
    p.start = std::stoull((*it)[1]);
    p.size = std::stoull((*it)[2]);
    p.type = (*it)[3];
    p.bootable = (*it)[4].matched;
    found.push_back(p);
  }
  return found;
}

// Copies sectors [start, start + count) of the disk into a file of their own.
inline bool ExtractSectors(const std::string& disk, uint64_t start, uint64_t count,
                           const std::string& file) {
  return qvboottest::RunCommand("dd if='" + disk + "' of='" + file + "' bs=512 skip=" +
                                std::to_string(start) + " count=" + std::to_string(count) +
                                " status=none")
             .ExitCode == 0;
}

inline qvboottest::CommandResult Mtools(const std::string& command, const std::string& volume,
                                        const std::string& args) {
  return qvboottest::RunCommand("MTOOLS_SKIP_CHECK=1 " + command + " -i '" + volume + "' " + args);
}

}  // namespace qvtest
