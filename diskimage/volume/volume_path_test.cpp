/*
 * Checks how a volume resolves paths and keeps raw access inside its partition. The path tests set
 * currentDir_ directly and open no disk, as the code they call works on text alone. The binding
 * tests go through Mount, first on an engine without partitions, then on one backed by a temporary
 * file whose partition is entered by hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/disk_image_engine.h"
#include "fat/fat_volume.h"
#include "qv/winerror.h"
#include "testing/temp_file_disk.h"

namespace {

std::u16string Text(const WideString& s) { return s.GetWide(); }

class VolumePathTest : public ::testing::Test {
 protected:
  // Declared before volume, which is given its address, so that it is built first and destroyed
  // last.
  DiskImageEngine engine;
  FatVolume volume{&engine};
};

TEST_F(VolumePathTest, NormalisesPaths) {
  struct Case {
    const char16_t* current;
    const char16_t* path;
    const char16_t* expected;
  };
  // In the sixth case three ".." meet only two components, and the extra one stays at the root.
  // "..." and "..x" are ordinary names, since only whole "." and ".." components collapse.
  const Case cases[] = {
      {u"\\X\\", u"A\\B", u"\\X\\A\\B\\"},
      {u"\\X\\", u"\\..\\", u"\\"},
      {u"\\", u"\\A\\.\\B\\..\\C", u"\\A\\C\\"},
      {u"\\", u"\\A\\...\\", u"\\A\\...\\"},
      {u"\\", u"\\A\\..x\\", u"\\A\\..x\\"},
      {u"\\X\\Y\\", u"..\\..\\..\\Z", u"\\Z\\"},
      {u"\\X\\", u"", u"\\X\\"},
      {u"", u"A", u"\\A\\"},
  };
  for (const Case& c : cases) {
    // Set directly, since SetCurrentDir would turn the empty start of the last case into a
    // normalised path.
    ASSERT_TRUE(volume.currentDir_.AssignWide(c.current));
    WideString out;
    ASSERT_TRUE(volume.NormalisePath(c.path, out));
    EXPECT_EQ(Text(out), std::u16string(c.expected)) << "path of " << std::u16string(c.path).size();
  }
}

TEST_F(VolumePathTest, SplitsPaths) {
  struct Case {
    const char16_t* path;
    const char16_t* directory;
    const char16_t* name;
  };
  const Case cases[] = {
      {u"\\A\\B.TXT", u"\\A\\", u"B.TXT"},
      {u"B.TXT", u"\\CUR\\", u"B.TXT"},
      {u"\\A\\", u"\\A\\", u""},
      {u"\\B.TXT", u"\\", u"B.TXT"},
  };
  ASSERT_TRUE(volume.currentDir_.AssignWide(u"\\CUR\\"));
  for (const Case& c : cases) {
    WideString directory, name;
    ASSERT_TRUE(volume.SplitPath(c.path, directory, name));
    EXPECT_EQ(Text(directory), std::u16string(c.directory));
    EXPECT_EQ(Text(name), std::u16string(c.name));
  }
}

TEST(VolumeBindingTest, MountBeyondPartitionsFailsWithNotFound) {
  DiskImageEngine engine;
  FatVolume volume(&engine);
  EXPECT_FALSE(volume.Mount(0));
  EXPECT_EQ(engine.GetError(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(volume.bound_);
}

TEST(VolumeBindingTest, RawAccessIsConfinedToThePartition) {
  qvtest::TempFileDisk disk(4 << 20);
  ASSERT_TRUE(disk.Ok()) << disk.Error();
  DiskImageEngine& engine = disk.Engine();
  DiskPartition partition;
  // The partition covers bytes 32256 to 83455, well inside the 4 MiB file.
  partition.AbsoluteStart = 512 * 63;
  partition.VolumeSize = 512 * 100;
  ASSERT_TRUE(engine.Partitions().Add(partition));
  FatVolume volume(&engine);
  ASSERT_TRUE(volume.Mount(0));
  char buffer[1024] = {};
  uint32_t length = sizeof(buffer);
  EXPECT_FALSE(volume.ReadBytes(buffer, length, 512 * 100));
  EXPECT_EQ(engine.GetError(), static_cast<uint32_t>(ERROR_SECTOR_NOT_FOUND));
  length = sizeof(buffer);
  // The last sector starts at 50688 of 51200, so only 512 of the 1024 bytes asked for remain.
  EXPECT_TRUE(volume.ReadBytes(buffer, length, 512 * 99));
  EXPECT_EQ(length, 512u);
  // Set again because the read above cut length to 512.
  length = sizeof(buffer);
  EXPECT_FALSE(volume.WriteBytes(buffer, length, 512 * 100));
  EXPECT_EQ(engine.GetError(), static_cast<uint32_t>(ERROR_SECTOR_NOT_FOUND));
}

}  // namespace
