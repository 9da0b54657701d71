/*
 * Runs the engine over temporary files, so transfers pass through a real file that can also be
 * read without the engine. The tests cover a single write, a full copy between disks of different
 * size, and a write-protected file. Each checks Ok before it uses the engine, and prints the
 * helper's error text if the setup failed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "qv/winerror.h"
#include "testing/temp_file_disk.h"

namespace {

TEST(TempFileDisk, EngineReadsAndWritesTheFile) {
  qvtest::TempFileDisk disk(8 << 20);
  ASSERT_TRUE(disk.Ok()) << disk.Error();
  DiskImageEngine& engine = disk.Engine();
  EXPECT_TRUE(engine.IsOpen());
  // A cylinder of 32 * 63 * 512 bytes is 1032192 bytes. 8 MiB holds 8 of them, and the remaining
  // 131072 bytes are not usable.
  EXPECT_EQ(engine.UsableSize(), uint64_t{8} * 32 * 63 * 512);
  std::vector<uint8_t> sector(512, 0xC3);
  uint32_t length = 512;
  ASSERT_TRUE(engine.WriteRaw(sector.data(), length, 512 * 100)) << engine.GetError();

  // The file is read while the engine still has it open, so the write must be visible without a
  // close.
  std::ifstream file(disk.Path(), std::ios::binary);
  file.seekg(512 * 100);
  std::vector<uint8_t> onFile(512);
  file.read(reinterpret_cast<char*>(onFile.data()), 512);
  EXPECT_EQ(onFile, sector);
}

TEST(TempFileDisk, CopyToBetweenTwoFiles) {
  qvtest::TempFileDisk source(4 << 20), target(6 << 20);
  ASSERT_TRUE(source.Ok() && target.Ok()) << source.Error() << target.Error();
  std::vector<uint8_t> block(0x80000);
  for (uint64_t offset = 0; offset < source.Engine().UsableSize(); offset += block.size()) {
    // Blocks are 1 << 19 bytes long, so the shift gives the block number. Each block is filled
    // with its own number, and a misplaced one shows up in the comparison.
    std::fill(block.begin(), block.end(), static_cast<uint8_t>(offset >> 19));
    // The usable size is not a multiple of the block size, so the last write is shortened to end
    // exactly there.
    uint32_t length = static_cast<uint32_t>(
        std::min<uint64_t>(block.size(), source.Engine().UsableSize() - offset));
    ASSERT_TRUE(source.Engine().WriteRaw(block.data(), length, offset));
  }
  ASSERT_TRUE(source.Engine().CopyTo(target.Engine())) << source.Engine().GetError();
  std::vector<uint8_t> a(512), b(512);
  // Half a block per step samples the start and the middle of each block.
  for (uint64_t offset = 0; offset < source.Engine().UsableSize(); offset += 0x40000) {
    uint32_t la = 512, lb = 512;
    ASSERT_TRUE(source.Engine().ReadRaw(a.data(), la, offset));
    ASSERT_TRUE(target.Engine().ReadRaw(b.data(), lb, offset));
    EXPECT_EQ(a, b) << offset;
  }
  // The larger disk does not fit on the smaller one; the error is stored in the engine being
  // copied from.
  EXPECT_FALSE(target.Engine().CopyTo(source.Engine()));
  EXPECT_EQ(target.Engine().GetError(), uint32_t{ERROR_DISK_FULL});
}

TEST(TempFileDisk, WriteProtectedFileRefusesWrites) {
  qvtest::TempFileDiskOptions options;
  options.writeProtect = true;
  options.heads = 16;
  qvtest::TempFileDisk disk(4 << 20, options);
  ASSERT_TRUE(disk.Ok()) << disk.Error();
  EXPECT_EQ(disk.Engine().Heads(), 16u);
  uint8_t sector[512] = {};
  uint32_t length = 512;
  EXPECT_FALSE(disk.Engine().WriteRaw(sector, length, 0));
  EXPECT_EQ(disk.Engine().GetError(), uint32_t{ERROR_WRITE_PROTECT});
  // Protection stops writes only.
  EXPECT_TRUE(disk.Engine().ReadRaw(sector, length, 0));
}

}  // namespace
