// Presets for new disks, the engine's volume objects and the loader code entry.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "engine/disk_image_engine.h"
#include "fat/fat_volume.h"
#include "qv/winerror.h"

namespace {

// The string ends at the first zero, so anything left behind it in the array goes unseen; the name
// test therefore looks at the elements one by one.
std::u16string Label(const DiskImageEngine& engine, uint32_t index) {
  return engine.GetVolumePreset(index).Label;
}

// The preset's format and FAT configuration, in field order.
struct PresetFields {
  // The expected values are given by position in braces, so changing the order here changes the
  // meaning of each list below.
  uint32_t format;
  uint8_t customFat, useLongNames, allowFat32;
  uint32_t fatNum, clusterSize, rootDirCnt;
};

// The checks do not stop at the first mismatch, so one run shows each field that differs.
void ExpectPreset(const VolumePreset& preset, const PresetFields& want) {
  EXPECT_EQ(preset.Format, want.format);
  EXPECT_EQ(preset.CustomFat, want.customFat);
  EXPECT_EQ(preset.UseLongNames, want.useLongNames);
  EXPECT_EQ(preset.AllowFat32, want.allowFat32);
  EXPECT_EQ(preset.FatNum, want.fatNum);
  EXPECT_EQ(preset.ClusterSize, want.clusterSize);
  EXPECT_EQ(preset.RootDirCnt, want.rootDirCnt);
}

TEST(Presets, InitialValues) {
  DiskImageEngine engine;
  for (uint32_t i = 0; i < kMaxPartitions; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(engine.PartitionSizePreset(i), i == 0 ? 0x1FFFFFFFE00 : 0);
    EXPECT_EQ(engine.GetVolumePreset(i).VolumePartition, VolumePartitionStandard);
    ExpectPreset(engine.GetVolumePreset(i), {FormatFat, 0, 0, 0, 0, 0, 0});
  }
  // These cover both sides of the step from one digit to two, and the last slot of the table.
  const struct {
    uint32_t index;
    const char16_t* label;
  } labels[] = {{0, u"VOLUME_0"}, {9, u"VOLUME_9"}, {10, u"VOLUME10"}, {23, u"VOLUME23"}};
  for (const auto& l : labels) EXPECT_EQ(Label(engine, l.index), l.label);
}

TEST(Presets, FatConfClampsAndStores) {
  // Each row holds three inputs and then the three values to be stored. They try values just above
  // a limit, such as 0x40001 stored as 0x40000, values exactly on it, and values below it. A FAT
  // count of 0 is raised to 1, while 0 for the other two is stored as it is.
  const struct {
    uint32_t fatNum, clusterSize, rootDirCnt;
    uint32_t wantFatNum, wantClusterSize, wantRootDirCnt;
  } cases[] = {
      {0, 0x100000, 0x10000, 1, 0x40000, 0x7FFF},
      {0xFFFFFFFF, 0x40000, 0x7FFF, 3, 0x40000, 0x7FFF},
      {4, 0x40001, 0x8000, 3, 0x40000, 0x7FFF},
      {2, 4096, 512, 2, 4096, 512},
      {3, 0, 0, 3, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fatNum);
    // A new engine for each row keeps the values of one row from hiding a missing store in the
    // next.
    DiskImageEngine engine;
    // The two flags differ, so swapping them would be noticed.
    engine.PresetVolumeFatConf(0, false, true, false, c.fatNum, c.clusterSize, c.rootDirCnt);
    ExpectPreset(engine.GetVolumePreset(0),
                 {FormatFat, 1, 1, 0, c.wantFatNum, c.wantClusterSize, c.wantRootDirCnt});
  }
}

TEST(Presets, StandardConfRestoresFatButKeepsStoredValues) {
  DiskImageEngine engine;
  engine.PresetVolumeFatConf(5, false, false, true, 1, 2048, 64);
  // This clears only the format and the custom flag; the values of the call above stay in the
  // preset.
  engine.PresetVolumeUndefinedConf(5);
  EXPECT_EQ(engine.GetVolumePreset(5).Format, FormatUndefined);
  EXPECT_EQ(engine.GetVolumePreset(5).CustomFat, 0);
  // Each setting here differs from the stored one, so the expected 1, 2048 and 64 can only come
  // from the first call. The flag values 0 and 1 also still belong to it.
  engine.PresetVolumeFatConf(5, true, true, false, 3, 4096, 128);
  ExpectPreset(engine.GetVolumePreset(5), {FormatFat, 0, 0, 1, 1, 2048, 64});
}

TEST(Presets, NameKeepsThirtyOneCharactersAndClearsTheRest) {
  DiskImageEngine engine;
  const std::u16string forty = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
  engine.PresetVolumeName(3, forty.c_str());
  // The 31 characters kept are the 26 letters and the digits 0 to 4.
  EXPECT_EQ(Label(engine, 3), forty.substr(0, 31));
  EXPECT_EQ(engine.GetVolumePreset(3).Label[31], 0);
  engine.PresetVolumeName(3, u"BOOT");
  EXPECT_EQ(Label(engine, 3), u"BOOT");
  // The earlier name filled elements 0 to 30, so without a full clear its characters would still
  // be here, behind the zero that ends the new name.
  for (int i = 4; i < 32; ++i) EXPECT_EQ(engine.GetVolumePreset(3).Label[i], 0) << i;
  engine.PresetVolumeName(3, nullptr);
  EXPECT_EQ(Label(engine, 3), u"");
}

// The setters check the index but not the value, so a negative size and an arbitrary partition
// kind come back as they were given.
TEST(Presets, SizesAndPartitionKindsAreStoredUnchecked) {
  DiskImageEngine engine;
  engine.PresetPartitionSize(0, -5);
  engine.PresetPartitionSize(23, INT64_MAX);
  engine.PresetVolumePartition(2, 7);
  EXPECT_EQ(engine.PartitionSizePreset(0), -5);
  EXPECT_EQ(engine.PartitionSizePreset(23), INT64_MAX);
  EXPECT_EQ(engine.GetVolumePreset(2).VolumePartition, 7u);
}

TEST(Presets, IndexOutsideTheTableIsIgnored) {
  DiskImageEngine engine;
  int64_t sizesBefore[kMaxPartitions];
  VolumePreset presetsBefore[kMaxPartitions];
  for (uint32_t i = 0; i < kMaxPartitions; ++i) {
    sizesBefore[i] = engine.PartitionSizePreset(i);
    presetsBefore[i] = engine.GetVolumePreset(i);
  }
  // Set beforehand to show that ignored calls do not touch the error, which means a caller gets no
  // sign that an index was refused.
  engine.SetError(ERROR_INVALID_PARAMETER);
  // 24 is the first index past the table, and 0xFFFFFFFF is what -1 becomes as an unsigned number.
  for (uint32_t index : {24u, 25u, 0xFFFFFFFFu}) {
    engine.PresetPartitionSize(index, 1 << 20);
    engine.PresetVolumeName(index, u"X");
    engine.PresetVolumeUndefinedConf(index);
    engine.PresetVolumeFatConf(index, false, true, true, 2, 512, 16);
    engine.PresetVolumePartition(index, 3);
    engine.PresetVolume(index, VolumePreset{});
  }
  for (uint32_t i = 0; i < kMaxPartitions; ++i) {
    EXPECT_EQ(engine.PartitionSizePreset(i), sizesBefore[i]) << i;
    // Comparing the bytes also covers the label behind its terminator.
    EXPECT_EQ(std::memcmp(&presetsBefore[i], &engine.GetVolumePreset(i), sizeof(VolumePreset)), 0)
        << i;
  }
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_INVALID_PARAMETER});
}

TEST(VolumeObjects, CreateTakesTheCustomConfigurationOfAMatchingPreset) {
  DiskImageEngine engine;
  // The format is left at its default, FormatFat, which is what makes this preset match the
  // requested format.
  VolumePreset custom;
  custom.CustomFat = 1;
  custom.UseLongNames = 0;
  custom.AllowFat32 = 0;
  custom.FatNum = 1;
  custom.ClusterSize = 8192;
  custom.RootDirCnt = 256;
  const VolumePreset standard;
  // Only the format differs from the custom preset, so getting the default values back shows that
  // the custom flag alone is not enough.
  VolumePreset otherFormat = custom;
  otherFormat.Format = FormatUndefined;
  const struct {
    const char* name;
    // The rows refer to the presets above and do not copy them, so those must stay alive through
    // the loop.
    const VolumePreset& preset;
    bool longNames, fat32;
    uint32_t fatNum, clusterSize, rootDirCnt;
  } cases[] = {
      {"standard", standard, true, true, 2, 0, 0},
      {"custom", custom, false, false, 1, 8192, 256},
      {"custom of another format", otherFormat, true, true, 2, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Volume> volume = engine.CreateVolume(FormatFat, c.preset);
    ASSERT_NE(volume, nullptr);
    // The cast relies on CreateVolume making a FatVolume whenever it succeeds.
    auto* fat = static_cast<FatVolume*>(volume.get());
    EXPECT_EQ(fat->kind_, uint32_t{VolumeKindFat});
    EXPECT_EQ(fat->disk_, &engine);
    EXPECT_EQ(fat->useLongNames_, c.longNames);
    EXPECT_EQ(fat->allowFat32_, c.fat32);
    EXPECT_EQ(fat->fatNum_, c.fatNum);
    EXPECT_EQ(fat->clusterSize_, c.clusterSize);
    EXPECT_EQ(fat->rootDirCnt_, c.rootDirCnt);
    EXPECT_FALSE(fat->bound_);
  }
}

TEST(VolumeObjects, CreateRefusesOtherFormats) {
  DiskImageEngine engine;
  for (uint32_t format : {0u, 2u, 0xFFFFFFFFu}) {
    // Resetting the error in each round makes each refusal set it anew.
    engine.SetError(1);
    EXPECT_EQ(engine.CreateVolume(format, VolumePreset{}), nullptr);
    EXPECT_EQ(engine.GetError(), uint32_t{ERROR_BAD_FORMAT});
  }
}

TEST(VolumeObjects, GetVolumeFindsOnlyFilledSlots) {
  DiskImageEngine engine;
  std::unique_ptr<Volume> owned = engine.CreateVolume(FormatFat, engine.GetVolumePreset(4));
  ASSERT_NE(owned, nullptr);
  // Taken before the move, since the slot owns the volume afterwards and the local pointer is
  // null.
  Volume* volume = owned.get();
  // Creating a volume does not place it in the table; only this call fills the slot.
  engine.AdoptVolume(4, std::move(owned));
  engine.SetError(1);
  EXPECT_EQ(engine.GetVolume(4), volume);
  EXPECT_EQ(engine.GetError(), 1u);
  // The first three are valid but empty slots, the other two lie outside the table; both kinds
  // give the same error.
  for (uint32_t n : {0u, 3u, 23u, 24u, 0xFFFFFFFFu}) {
    engine.SetError(1);
    EXPECT_EQ(engine.GetVolume(n), nullptr) << n;
    EXPECT_EQ(engine.GetError(), uint32_t{ERROR_FILE_NOT_FOUND}) << n;
  }
}

// A failed adjustment leaves its reason in the engine's error, and the second failure replaces the
// first: an unknown number gives one code, a missing folder another.
TEST(LoaderCode, EngineKeepsTheTableError) {
  DiskImageEngine engine;
  EXPECT_FALSE(engine.AdjustLoaderCode(99, nullptr, nullptr, nullptr));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_INVALID_PARAMETER});
  EXPECT_FALSE(engine.AdjustLoaderCode(1, u"C:\\no\\such\\folder\\BOOT.BIN", u"", u"BLDR"));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_PATH_NOT_FOUND});
  EXPECT_TRUE(engine.AdjustLoaderCode(1, u"", u"", u"BLDR"));
}

}  // namespace
