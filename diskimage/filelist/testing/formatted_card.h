// Test support (header only): a temporary disk file laid out from the engine's presets, every FAT
// preset formatted and mounted as the engine's volume of that number, plus outside checkers:
//   FormattedCard card(96 << 20, {{24 << 20, true}, {48 << 20, true}, {0, false}});
//   card.Engine().CopyFileToVolume(0, ...);  card.Flush();  card.Fsck(0);  card.Mtools(0, "mdir")
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/disk_image_engine.h"
#include "fat/testing/fat_test_disk.h"
#include "qv/codepage.h"
#include "qv/fileapi.h"
#include "testing/temp_file_disk.h"
#include "volume/volume.h"

namespace cardtest {

using fattest::RunTool;
using fattest::ToolResult;

struct CardVolume {
  int64_t bytes;      // partition size preset; 0 ends the list (the rest of the disk stays free)
  bool fat;           // false: left undefined, no volume
  const char16_t* label = u"CARD";
  bool standardConf = true;
  bool allowFat32 = true;
  uint32_t clusterSize = 0;
};

class FormattedCard {
 public:
  FormattedCard(uint64_t diskBytes, const std::vector<CardVolume>& volumes) : disk_(diskBytes) {
    if (!disk_.Ok()) {
      error_ = disk_.Error();
      return;
    }
    DiskImageEngine& engine = disk_.Engine();
    for (uint32_t i = 0; i < kMaxPartitions; ++i) {
      engine.PresetPartitionSize(i, i < volumes.size() ? volumes[i].bytes : 0);
    }
    for (uint32_t i = 0; i < volumes.size(); ++i) {
      const CardVolume& v = volumes[i];
      if (!v.fat) {
        engine.PresetVolumeUndefinedConf(i);
      } else {
        engine.PresetVolumeFatConf(i, v.standardConf, true, v.allowFat32, 2, v.clusterSize, 0);
      }
      engine.PresetVolumeName(i, v.label);
    }
    if (!engine.WritePartitions(false) || !engine.ReadPartitionTable()) {
      error_ = "partitioning failed with " + std::to_string(engine.GetError());
      return;
    }
    for (uint32_t i = 0; i < engine.Partitions().Count() && i < volumes.size(); ++i) {
      const VolumePreset& preset = engine.GetVolumePreset(i);
      if (preset.Format != FormatFat) continue;
      std::unique_ptr<Volume> volume = engine.CreateVolume(FormatFat, preset);
      if (volume == nullptr || !volume->Mount(i) ||
          !volume->Format(preset.Label, preset.VolumePartition, false)) {
        error_ = "volume " + std::to_string(i) + " failed with " + std::to_string(engine.GetError());
        return;
      }
      engine.AdoptVolume(i, std::move(volume));
    }
    ok_ = true;
  }

  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }
  DiskImageEngine& Engine() { return disk_.Engine(); }
  const std::string& Path() const { return disk_.Path(); }

  bool Flush() {
    for (uint32_t i = 0; i < kMaxPartitions; ++i) {
      Volume* volume = disk_.Engine().MountedVolume(i);
      if (volume != nullptr && !volume->Flush()) return false;
    }
    return true;
  }
  uint64_t Offset(uint32_t volumeNum) { return disk_.Engine().GetPartition(volumeNum)->AbsoluteStart; }
  // mtools on one volume: command is e.g. "mdir -/ ::" or "mtype ::/A.TXT".
  ToolResult Mtools(uint32_t volumeNum, const std::string& command) {
    const std::string image = "'" + Path() + "@@" + std::to_string(Offset(volumeNum)) + "'";
    const size_t space = command.find(' ');
    const std::string withImage = space == std::string::npos
                                      ? command + " -i " + image
                                      : command.substr(0, space) + " -i " + image + command.substr(space);
    return RunTool("MTOOLS_SKIP_CHECK=1 " + withImage);
  }
  // fsck.fat -n on a copy of one volume.
  ToolResult Fsck(uint32_t volumeNum) {
    const DiskPartition& p = *disk_.Engine().GetPartition(volumeNum);
    const std::string copy = Path() + ".vol";
    RunTool("dd if='" + Path() + "' of='" + copy + "' bs=64K iflag=skip_bytes,count_bytes skip=" +
            std::to_string(p.AbsoluteStart) + " count=" + std::to_string(p.VolumeSize) +
            " conv=sparse status=none");
    ToolResult result = RunTool("fsck.fat -n '" + copy + "'");
    RunTool("rm -f '" + copy + "'");
    return result;
  }

 private:
  qvtest::TempFileDisk disk_;
  std::string error_;
  bool ok_ = false;
};

// A fixture: volume 0 FAT16 "SYSTEM", volume 1 FAT32 "DATA" (a custom configuration with small
// clusters), partition 2 left undefined, and a host folder for the files to copy.
class CardTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kMiB = 1 << 20;

  void SetUp() override {
    ASSERT_TRUE(card_.Ok()) << card_.Error();
    ASSERT_FALSE(folder_.Path().empty());
  }
  DiskImageEngine& engine() { return card_.Engine(); }
  uint32_t error() { return card_.Engine().GetError(); }
  // A Linux path in the host folder, and the same path in the Windows form the library takes.
  std::string Local(const std::string& name) const { return folder_.Path() + "/" + name; }
  std::u16string Host(const std::string& name) const {
    return qvp::ToWide(qvp::LinuxPathToHost(Local(name)));
  }

  FormattedCard card_{96 * kMiB,
                      {CardVolume{24 * kMiB, true, u"SYSTEM"},
                       CardVolume{48 * kMiB, true, u"DATA", false, true, 512},
                       CardVolume{16 * kMiB, false}}};
  fattest::TempFolder folder_;
};

inline bool HaveCheckers() {
  return fattest::HaveTool("fsck.fat") && fattest::HaveTool("mtype") && fattest::HaveTool("sfdisk");
}

}  // namespace cardtest
