// Image files through the whole-disk operations: header, raw and compressed payloads, temporary
// files, refusals before anything is written, and restores that end early.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "image/image_file_header.h"
#include "qv/winerror.h"
#include "testing/emulated_machine.h"
#include "wholedisk/testing/whole_disk_test_support.h"

namespace {

using qvtest::Bytes;
using qvtest::EmulatedDiskSpec;

constexpr uint64_t kCylinderBytes = 32 * 63 * 512;  // the engine's default geometry
// Three cylinders of 1,032,192 bytes: 3,096,576 bytes or 6048 sectors.
constexpr uint64_t kSourceUsable = 3 * kCylinderBytes;
// The step in which a raw payload reaches the target. The source payload is five whole blocks and
// a shorter sixth of 475,136 bytes.
constexpr uint64_t kBlock = 524288;

// Reading a header is itself a check: the parse must return 0, so every test that calls this also
// proves the header on the host file valid. A failed parse is reported, but the test goes on.
ImageFileHeader HeaderOf(const std::string& path) {
  const Bytes bytes = qvtest::ReadHostBytes(path, 0, kImageHeaderBytes);
  ImageFileHeader header;
  EXPECT_EQ(ParseImageHeader(bytes.data(), static_cast<uint32_t>(bytes.size()), header), 0u);
  return header;
}

// Half random, half zeros and text, so that every level has something to find.
Bytes SourceContent(uint64_t size) {
  Bytes bytes = qvtest::Pattern(size, 7);
  // The text has 11 characters, so the index modulo 11 repeats it without a gap. Runs of 1500
  // zeros and up to 1500 text bytes alternate, which is what makes the compressed files smaller
  // than the raw one.
  for (uint64_t i = size / 2; i < size; ++i) bytes[i] = i % 3000 < 1500 ? 0 : "disk image "[i % 11];
  return bytes;
}

// Disk 0 holds the known source data and disk 1 unrelated data. The tests save the first into
// image files and restore those onto the second, onto an image file or onto a disk they add
// themselves.
class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.Ok());
    EmulatedDiskSpec spec;
    // The extra 102,400 bytes are less than a cylinder, so the usable size is still exactly three
    // cylinders and the saved images hold kSourceUsable bytes.
    spec.size = kSourceUsable + 100 * 1024;
    machine.AddDisk(0, spec);  // the source disk
    machine.AddDisk(1, spec);  // a target of the same size
    source = SourceContent(kSourceUsable);
    machine.WriteBytes(0, 0, source.data(), source.size());
    // The target is filled to its last byte with data from another seed, so a sector that a
    // restore wrote can be told from one it left alone.
    const Bytes other = qvtest::Pattern(spec.size, 99);
    machine.WriteBytes(1, 0, other.data(), other.size());
  }

  // Saves disk 0 into the named file.
  void SaveSource(const std::string& name, uint32_t compression) {
    // The engine must be closed on entry and is closed again on return, so a test can go straight
    // on to open or restore something else. Overwriting is allowed, so a name may be used twice.
    ASSERT_TRUE(engine.OpenDiskImage(0, false, false, nullptr, false)) << engine.GetError();
    ASSERT_TRUE(engine.SaveDiskImage(scratch.File16(name).c_str(), compression, true))
        << engine.GetError();
    ASSERT_TRUE(engine.CloseDiskImage());
  }

  Bytes DiskBytes(unsigned disk, uint64_t offset, uint64_t length) {
    return machine.ReadBytes(disk, offset, static_cast<size_t>(length));
  }

  // Members are destroyed in reverse order: the engine goes first, while the emulated disks and
  // the folder with its image files still exist.
  qvtest::EmulatedMachine machine;
  qvtest::ScratchFolder scratch;
  DiskImageEngine engine;
  Bytes source;
};

TEST_F(ImageFiles, CreatedImageHasHeaderAndEmptyMbrAndOpensWithItsGeometry) {
  // A preset size of 0 for the first partition gives a disk without partitions, hence the zero
  // counts below and an MBR that holds nothing but its signature.
  engine.PresetPartitionSize(0, 0);
  const std::u16string name = scratch.File16("card.qmi");
  // 8 MiB is 8,388,608 bytes, a little more than eight cylinders (8,257,536). The rest is dropped,
  // so the usable size is a whole number of cylinders.
  ASSERT_TRUE(engine.CreateDiskImage(-1, false, 8 << 20, 0, name.c_str(), false))
      << engine.GetError();
  qvtest::DiskFacts facts;
  ASSERT_TRUE(qvtest::GetFacts(engine, facts));
  EXPECT_EQ(facts.diskNum, -1);
  EXPECT_EQ(facts.usable, 8 * kCylinderBytes);
  EXPECT_EQ(facts.partitions, 0u);
  // Sector 0 of the disk lies right behind the header in the file, so every disk offset is shifted
  // by the header's length.
  EXPECT_EQ(engine.BaseOffset(), kImageHeaderBytes);
  EXPECT_EQ(qvtest::MountedVolumes(engine), 0u);
  ASSERT_TRUE(engine.CloseDiskImage());

  const std::string path = scratch.File("card.qmi");
  ASSERT_EQ(qvtest::HostFileSize(path), kImageHeaderBytes + 8 * kCylinderBytes);
  const ImageFileHeader header = HeaderOf(path);
  EXPECT_EQ(header.TotalSectors, 8 * 2016u);
  EXPECT_EQ(header.Heads, 32);
  EXPECT_EQ(header.SectorsPerTrack, 63);
  EXPECT_EQ(header.BytesPerSector, 512);
  EXPECT_EQ(header.Compressed, 0);
  Bytes payload = qvtest::ReadHostBytes(path, kImageHeaderBytes);
  EXPECT_EQ(payload[510], 0x55);
  EXPECT_EQ(payload[511], 0xAA);
  // With the two signature bytes cleared, one test for zeros covers the boot code, the partition
  // table and all the sectors behind them.
  payload[510] = payload[511] = 0;
  EXPECT_TRUE(std::all_of(payload.begin(), payload.end(), [](uint8_t b) { return b == 0; }));

  // The header's geometry wins over the engine's.
  ASSERT_TRUE(engine.SetDiskGeometry(16, 63, 512));
  ASSERT_TRUE(engine.OpenDiskImage(-1, true, true, name.c_str(), false)) << engine.GetError();
  // Eight cylinders of 32 heads are also sixteen of 16 heads, so the usable size alone would not
  // show which geometry was taken. The head count does.
  ASSERT_TRUE(qvtest::GetFacts(engine, facts));
  EXPECT_EQ(facts.heads, 32u);
  EXPECT_EQ(facts.usable, 8 * kCylinderBytes);
}

// Over an old file full of data: the new image reads back as zeros behind its empty MBR, and the
// zeros are not written out (the file stays sparse).
TEST_F(ImageFiles, CreatedImageOverAnOldFileReadsZerosAndStaysSparse) {
  const std::string path = scratch.File("old.qmi");
  // The old file is longer than the new image (24 cylinders against 20), so the size check below
  // also shows that the old tail is gone.
  const Bytes old = qvtest::Pattern(24 * kCylinderBytes, 3);
  qvtest::WriteHostBytes(path, old);
  engine.PresetPartitionSize(0, 0);
  ASSERT_TRUE(engine.CreateDiskImage(-1, true, 20 * kCylinderBytes, 0,
                                     scratch.File16("old.qmi").c_str(), false))
      << engine.GetError();
  ASSERT_TRUE(engine.CloseDiskImage());
  ASSERT_EQ(qvtest::HostFileSize(path), kImageHeaderBytes + 20 * kCylinderBytes);
  Bytes payload = qvtest::ReadHostBytes(path, kImageHeaderBytes);
  EXPECT_EQ(payload[510], 0x55);
  EXPECT_EQ(payload[511], 0xAA);
  payload[510] = payload[511] = 0;
  EXPECT_TRUE(std::all_of(payload.begin(), payload.end(), [](uint8_t b) { return b == 0; }));
  struct stat facts;
  ASSERT_EQ(stat(path.c_str(), &facts), 0);
  // st_blocks counts units of 512 bytes whatever the file system's block size. The file is 20
  // cylinders long but must occupy less than two, which needs a file system with sparse files.
  EXPECT_LT(static_cast<uint64_t>(facts.st_blocks) * 512, 2 * kCylinderBytes);
}

TEST_F(ImageFiles, OpeningAMissingOrCompressedImageLeavesNothingOpen) {
  const std::u16string missing = scratch.File16("missing.qmi");
  EXPECT_FALSE(engine.OpenDiskImage(-1, true, false, missing.c_str(), false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_FILE_NOT_FOUND});
  EXPECT_FALSE(engine.IsOpen());

  // A compressed payload is no sector data.
  SaveSource("zip.qmi", 1);
  const std::string path = scratch.File("zip.qmi");
  // The open asks for write access too, so the bytes are compared afterwards to show that the
  // refusal changed nothing.
  const Bytes before = qvtest::ReadHostBytes(path);
  EXPECT_FALSE(engine.OpenDiskImage(-1, true, false, scratch.File16("zip.qmi").c_str(), false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_INVALID_DATA});
  EXPECT_FALSE(engine.IsOpen());
  EXPECT_EQ(qvtest::ReadHostBytes(path), before);
}

// A raw image whose tail is missing (a save that was cancelled, a file cut short) is no disk:
// opened as one, its volumes would read zeros where the data was.
TEST_F(ImageFiles, RawImageShorterThanItsHeaderSaysDoesNotOpenAsADisk) {
  {
    qvtest::CancelAt cancel{2};
    cancel.Attach(engine);
    ASSERT_TRUE(engine.OpenDiskImage(0, false, false, nullptr, false));
    // The save writes the header first, with the full sector count, and the payload after it. A
    // cancelled file therefore has a valid header that promises more data than follows, and only
    // the length check on opening can tell.
    EXPECT_FALSE(engine.SaveDiskImage(scratch.File16("cancelled.qmi").c_str(), 0, false));
    ASSERT_TRUE(engine.CloseDiskImage());
    // The callback is taken off before the cancel object leaves its scope. The saves below use the
    // same engine and must run to their end.
    engine.SetProgressCallback(nullptr, nullptr);
  }
  SaveSource("short.qmi", 0);
  // One byte too short is the tightest case: the length must be at least the header plus the
  // usable size. The untouched file below has exactly that length and opens.
  std::filesystem::resize_file(scratch.File("short.qmi"), kImageHeaderBytes + kSourceUsable - 1);
  SaveSource("whole.qmi", 0);
  for (const char* name : {"cancelled.qmi", "short.qmi"}) {
    const Bytes before = qvtest::ReadHostBytes(scratch.File(name));
    EXPECT_FALSE(engine.OpenDiskImage(-1, true, false, scratch.File16(name).c_str(), false)) << name;
    EXPECT_EQ(engine.GetError(), uint32_t{ERROR_INVALID_DATA}) << name;
    EXPECT_FALSE(engine.IsOpen()) << name;
    EXPECT_TRUE(qvtest::ReadHostBytes(scratch.File(name)) == before) << name;
  }
  EXPECT_TRUE(engine.OpenDiskImage(-1, true, false, scratch.File16("whole.qmi").c_str(), false))
      << engine.GetError();
}

TEST_F(ImageFiles, ExistingFileWithoutOverwriteIsRefusedBeforeAnythingIsWritten) {
  const std::string path = scratch.File("exists.qmi");
  const Bytes kept = {'k', 'e', 'e', 'p'};
  // Four bytes that are no image: the three operations below must all fail because the name
  // exists, and must leave these bytes as they are.
  qvtest::WriteHostBytes(path, kept);
  SaveSource("image.qmi", 0);
  const std::u16string existing = qvtest::U16(path);
  const std::u16string image = scratch.File16("image.qmi");

  EXPECT_FALSE(engine.CreateDiskImage(-1, false, 4 << 20, 0, existing.c_str(), false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_FILE_EXISTS});
  EXPECT_FALSE(engine.IsOpen());

  EXPECT_FALSE(engine.RestoreDiskImage(-1, false, image.c_str(), existing.c_str(), false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_FILE_EXISTS});
  EXPECT_FALSE(engine.IsOpen());

  ASSERT_TRUE(engine.OpenDiskImage(0, false, false, nullptr, false));
  EXPECT_FALSE(engine.SaveDiskImage(existing.c_str(), 0, false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_FILE_EXISTS});
  // A save fails on its destination only, so the disk it was reading stays open. The create and
  // the restore above had no disk yet and leave none.
  EXPECT_TRUE(engine.IsOpen());
  EXPECT_EQ(qvtest::ReadHostBytes(path), kept);
}

TEST_F(ImageFiles, TemporaryImageVanishesWhenTheDiskCloses) {
  const std::string folder = scratch.File("tmp");
  std::filesystem::create_directory(folder);
  SaveSource("image.qmi", 2);
  const char* old = std::getenv("TMPDIR");
  // The text is copied because setenv may invalidate the pointer from getenv. Later the pointer is
  // only compared with null, to tell a variable that was unset from an empty one.
  const std::string previous = old != nullptr ? old : "";
  // Temporary images are now made in a folder of the test's own, where nothing else creates files.
  // The source image was saved beforehand, outside it.
  setenv("TMPDIR", folder.c_str(), 1);
  auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  };
  // The temporary file loses its name as it is opened (so that it cannot outlive the process); this
  // process's descriptors still show where it was made, as "<folder>/<name> (deleted)".
  auto held = [&] {
    std::vector<std::pair<std::string, std::string>> files;  // name, descriptor path
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code unreadable;
      // With an error code a link that cannot be read gives an empty path instead of an exception.
      // An empty path fails the prefix test below and is skipped.
      const std::string target = std::filesystem::read_symlink(entry.path(), unreadable).string();
      const std::string gone = " (deleted)";
      // The length test comes before the comparison of the ending: it demands at least one
      // character of name and keeps the unsigned subtraction from wrapping.
      if (target.rfind(folder + "/", 0) == 0 && target.size() > folder.size() + 1 + gone.size() &&
          target.compare(target.size() - gone.size(), gone.size(), gone) == 0) {
        // For the folder "/t/tmp" and the target "/t/tmp/IMG1.TMP (deleted)" this takes 25 - 6 - 1
        // - 10 = 8 characters from position 7: "IMG1.TMP".
        files.emplace_back(target.substr(folder.size() + 1, target.size() - folder.size() - 1 - gone.size()),
                           entry.path().string());
      }
    }
    return files;
  };
  const std::u16string image = scratch.File16("image.qmi");
  struct Case {
    const char* what;
    const char16_t* imageName;
    bool restore;
  };
  // A null name and an empty one both become an empty path, and that is what selects a temporary
  // file.
  for (const Case& c : {Case{"create, empty name", u"", false}, Case{"create, no name", nullptr, false},
                        Case{"restore, empty name", u"", true}}) {
    SCOPED_TRACE(c.what);
    const bool made = c.restore
                          ? engine.RestoreDiskImage(-1, false, image.c_str(), c.imageName, false)
                          : engine.CreateDiskImage(-1, false, 4 << 20, 0, c.imageName, false);
    ASSERT_TRUE(made) << engine.GetError();
    EXPECT_TRUE(listing().empty());
    const auto files = held();
    ASSERT_EQ(files.size(), 1u);
    const std::string& name = files[0].first;
    EXPECT_EQ(name.rfind("IMG", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".TMP") << name;
    if (c.restore) {
      // The descriptor's path still reaches the file that has no name. Its size is that of a raw
      // image although the source was compressed.
      EXPECT_EQ(qvtest::HostFileSize(files[0].second), kImageHeaderBytes + kSourceUsable);
    }
    ASSERT_TRUE(engine.CloseDiskImage());
    EXPECT_TRUE(held().empty());
    EXPECT_TRUE(listing().empty());
  }
  // A failed create closes its file, and the temporary one goes with it.
  EXPECT_FALSE(engine.CreateDiskImage(-1, false, 100 * 512, 0, u"", false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_INVALID_PARAMETER});
  EXPECT_FALSE(engine.IsOpen());
  EXPECT_TRUE(listing().empty());
  // The environment belongs to the whole process, so later tests would otherwise look for their
  // temporary files in a folder that goes away with this test.
  if (old != nullptr) {
    setenv("TMPDIR", previous.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

// The low byte of the compression value chooses raw or "ziP"; every form restores to the same
// sectors on a disk and on an image file.
TEST_F(ImageFiles, SaveAndRestoreRoundTripForEachCompression) {
  // 256 is 0x100: its low byte is 0, so it must give a raw file with a flag of 0, just as the
  // value 0 does.
  for (uint32_t compression : {0u, 256u, 1u, 2u, 3u}) {
    SCOPED_TRACE(compression);
    const std::string name = "saved" + std::to_string(compression) + ".qmi";
    SaveSource(name, compression);
    const std::string path = scratch.File(name);
    const ImageFileHeader header = HeaderOf(path);
    EXPECT_EQ(header.TotalSectors, kSourceUsable / 512);
    EXPECT_EQ(header.Compressed, compression & 0xFF);
    if ((compression & 0xFF) == 0) {
      ASSERT_EQ(qvtest::HostFileSize(path), kImageHeaderBytes + kSourceUsable);
      EXPECT_EQ(qvtest::ReadHostBytes(path, kImageHeaderBytes), source);
    } else {
      EXPECT_LT(qvtest::HostFileSize(path), kImageHeaderBytes + kSourceUsable);
    }

    // Each round refills the target with a seed of its own (1 to 4, or 257, while the source uses
    // 7). Without this the second round would find the right data already there and prove nothing.
    const Bytes pattern = qvtest::Pattern(kSourceUsable, compression + 1);
    machine.WriteBytes(1, 0, pattern.data(), pattern.size());
    ASSERT_TRUE(engine.RestoreDiskImage(1, false, qvtest::U16(path).c_str(), nullptr, false))
        << engine.GetError();
    ASSERT_TRUE(engine.CloseDiskImage());
    EXPECT_TRUE(DiskBytes(1, 0, kSourceUsable) == source);

    // Onto an image file the result is always raw.
    const std::string target = scratch.File("restored" + std::to_string(compression) + ".qmi");
    // No overwriting is allowed here, so each round needs its own target name.
    ASSERT_TRUE(engine.RestoreDiskImage(-1, false, qvtest::U16(path).c_str(),
                                        qvtest::U16(target).c_str(), false))
        << engine.GetError();
    ASSERT_TRUE(engine.CloseDiskImage());
    ASSERT_EQ(qvtest::HostFileSize(target), kImageHeaderBytes + kSourceUsable);
    EXPECT_EQ(HeaderOf(target).Compressed, 0);
    EXPECT_EQ(HeaderOf(target).TotalSectors, kSourceUsable / 512);
    EXPECT_TRUE(qvtest::ReadHostBytes(target, kImageHeaderBytes) == source);
  }
}

TEST_F(ImageFiles, ImageLargerThanTheDiskIsRefusedBeforeAnyWrite) {
  SaveSource("image.qmi", 0);
  EmulatedDiskSpec small;
  // Only two cylinders of this disk are usable, 2,064,384 bytes, against the image's 3,096,576.
  // The size is compared before the first block is copied.
  small.size = 2 * kCylinderBytes + 4096;
  machine.AddDisk(2, small);
  const Bytes before = qvtest::Pattern(small.size, 5);
  machine.WriteBytes(2, 0, before.data(), before.size());
  EXPECT_FALSE(engine.RestoreDiskImage(2, false, scratch.File16("image.qmi").c_str(), nullptr, false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_DISK_FULL});
  EXPECT_TRUE(engine.IsOpen());  // the target stays open
  ASSERT_TRUE(engine.CloseDiskImage());
  // The whole disk is compared, including the 4096 bytes behind the last usable cylinder.
  EXPECT_TRUE(DiskBytes(2, 0, small.size) == before);
}

TEST_F(ImageFiles, CutShortRawImageKeepsOnlyTheCompleteBlocks) {
  SaveSource("image.qmi", 0);
  const std::string path = scratch.File("image.qmi");
  // The payload is cut to 1,049,576 bytes: two whole blocks and 1000 bytes of the third. The
  // header still promises all 6048 sectors.
  std::filesystem::resize_file(path, kImageHeaderBytes + 2 * kBlock + 1000);
  const Bytes before = DiskBytes(1, 0, kSourceUsable);
  EXPECT_FALSE(engine.RestoreDiskImage(1, false, qvtest::U16(path).c_str(), nullptr, false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_INVALID_DATA});
  ASSERT_TRUE(engine.CloseDiskImage());
  const Bytes after = DiskBytes(1, 0, kSourceUsable);
  // These two blocks lie in the first half of the source, which is random data, so they cannot
  // match by being zero.
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + 2 * kBlock, source.begin()));
  // From offset 1,048,576 on the old data must remain: even the 1000 bytes that could be read of
  // the third block are not written.
  EXPECT_TRUE(std::equal(after.begin() + 2 * kBlock, after.end(), before.begin() + 2 * kBlock));
}

TEST_F(ImageFiles, CutShortCompressedImageFails) {
  SaveSource("image.qmi", 2);
  const std::string path = scratch.File("image.qmi");
  std::filesystem::resize_file(path, qvtest::HostFileSize(path) / 2);
  EXPECT_FALSE(engine.RestoreDiskImage(1, false, qvtest::U16(path).c_str(), nullptr, false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_INVALID_DATA});
  // A restore that fails while copying leaves the target disk open, so closing it is up to the
  // caller.
  EXPECT_TRUE(engine.IsOpen());
}

// Images made by hand: every readable version restores, a damaged header does not.
TEST_F(ImageFiles, HeaderVersionsAndDamageOnRestore) {
  struct Case {
    const char* what;
    // The high byte is the major version and decides: 0x02FF is read like 0x0200, while 0x0300 is
    // refused.
    uint16_t version;
    bool oldLayout;
    int damagedOffset;  // -1: none
    uint32_t error;
    // The default lets most rows leave this out; only the two rows for sector size 0 set it.
    uint16_t bytesPerSector = 512;
  };
  const Case cases[] = {
      {"current", 0x0200, false, -1, 0},
      {"newer minor", 0x02FF, false, -1, 0},
      {"next major", 0x0300, false, -1, ERROR_INVALID_DATA},
      {"old layout", 0x0100, true, -1, 0},
      {"reserved byte changed", 0x0200, false, 9, ERROR_INVALID_DATA},
      {"geometry changed", 0x0200, false, 16, ERROR_INVALID_DATA},
      // No sector size: the image holds no bytes, which is below the smallest usable size.
      {"sector size 0", 0x0200, false, -1, ERROR_INVALID_PARAMETER, 0},
      {"old layout, sector size 0", 0x0100, true, -1, ERROR_INVALID_PARAMETER, 0},
  };
  const Bytes data = qvtest::Pattern(kSourceUsable, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes header(kImageHeaderBytes, 0);
    auto put = [&](int offset, uint32_t value, int size) {
      // Values are stored with the low byte first: the sector count 6048 is 0x17A0 and becomes A0
      // 17 00 00.
      for (int i = 0; i < size; ++i) header[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(0, kImageMagic, 4);
    put(4, c.version, 2);
    put(12, kSourceUsable / 512, 4);
    // The old layout keeps heads and sectors per track in one byte each, so the sector size sits
    // at offset 18. In the current one they take two bytes each and it moves to 20.
    if (c.oldLayout) {
      header[16] = 32;
      header[17] = 63;
      put(18, c.bytesPerSector, 2);
    } else {
      put(16, 32, 2);
      put(18, 63, 2);
      put(20, c.bytesPerSector, 2);
    }
    // The checksum comes after all other fields, while its own two bytes are still zero. The
    // damage follows it, so the stored sum no longer fits: a flip at offset 16 turns 32 heads into
    // 33.
    put(6, ImageHeaderChecksum(header.data()), 2);
    if (c.damagedOffset >= 0) header[c.damagedOffset] ^= 1;
    const std::string path = scratch.File("made.qmi");
    std::filesystem::remove(path);
    qvtest::WriteHostBytes(path, header);
    qvtest::WriteHostBytes(path, data, kImageHeaderBytes);

    const std::string target = scratch.File("target.qmi");
    // The restore may not overwrite, so a target left by the case before would fail this one with
    // ERROR_FILE_EXISTS instead of the expected result.
    std::filesystem::remove(target);
    const bool restored = engine.RestoreDiskImage(-1, false, qvtest::U16(path).c_str(),
                                                  qvtest::U16(target).c_str(), false);
    EXPECT_EQ(restored, c.error == 0);
    if (c.error != 0) {
      EXPECT_EQ(engine.GetError(), c.error);
    }
    ASSERT_TRUE(engine.CloseDiskImage());
    // Opened as a disk, the same header is taken or refused the same way.
    EXPECT_EQ(engine.OpenDiskImage(-1, true, true, qvtest::U16(path).c_str(), false), c.error == 0);
    if (c.error != 0) {
      EXPECT_EQ(engine.GetError(), c.error);
      EXPECT_FALSE(engine.IsOpen());
    }
    // Closing succeeds also when nothing is open, as after a refused open, so the same line serves
    // both kinds of case.
    ASSERT_TRUE(engine.CloseDiskImage());
    if (c.error == 0) {
      // The target gets a newly written header in the current layout, whatever version the source
      // had: 0x0100 and 0x02FF both come out as 0x0200.
      const ImageFileHeader written = HeaderOf(target);
      EXPECT_EQ(written.Heads, 32);
      EXPECT_EQ(written.SectorsPerTrack, 63);
      EXPECT_EQ(qvtest::ReadHostBytes(target, 0, 6)[4], 0x00);  // written as 0x0200
      EXPECT_EQ(qvtest::ReadHostBytes(target, 0, 6)[5], 0x02);
      EXPECT_TRUE(qvtest::ReadHostBytes(target, kImageHeaderBytes) == data);
    }
  }
}

TEST_F(ImageFiles, CompressedSaveOfFourGiBFailsLeavingOnlyTheHeader) {
  EmulatedDiskSpec big;
  // 64 MiB beyond 4 GiB leave room for rounding down to whole cylinders, so the usable size
  // certainly does not fit in 32 bits.
  big.size = (4ull << 30) + (64ull << 20);
  machine.AddDisk(3, big);
  ASSERT_TRUE(engine.OpenDiskImage(3, false, false, nullptr, false)) << engine.GetError();
  ASSERT_GT(engine.UsableSize(), 0xFFFFFFFFull);
  const std::string path = scratch.File("big.qmi");
  EXPECT_FALSE(engine.SaveDiskImage(qvtest::U16(path).c_str(), 1, false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_BAD_LENGTH});
  EXPECT_TRUE(engine.IsOpen());
  // The header is written before the copy refuses the length, and the file is not removed. It
  // stays behind with the compressed flag set and no payload.
  EXPECT_EQ(qvtest::HostFileSize(path), kImageHeaderBytes);
  EXPECT_EQ(HeaderOf(path).Compressed, 1);
}

TEST_F(ImageFiles, CancelledSaveLeavesThePartialFile) {
  qvtest::CancelAt cancel{2};
  cancel.Attach(engine);
  ASSERT_TRUE(engine.OpenDiskImage(0, false, false, nullptr, false));
  const std::string path = scratch.File("partial.qmi");
  EXPECT_FALSE(engine.SaveDiskImage(qvtest::U16(path).c_str(), 0, false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_CANCELLED});
  const uint64_t size = qvtest::HostFileSize(path);
  // The header is complete before the first progress report can cancel, so the file is never
  // shorter than that.
  EXPECT_GE(size, kImageHeaderBytes);
  EXPECT_LT(size, kImageHeaderBytes + kSourceUsable);
}

// The open image is never truncated under the engine.
TEST_F(ImageFiles, SavingOverTheOpenImageIsRefused) {
  const std::u16string name = scratch.File16("open.qmi");
  ASSERT_TRUE(engine.CreateDiskImage(-1, false, 4 << 20, 0, name.c_str(), false));
  // Flushed first, so that the host file already holds what the engine has written and the later
  // comparison sees only changes made by the saves.
  ASSERT_TRUE(engine.FlushDiskImage());
  const Bytes before = qvtest::ReadHostBytes(scratch.File("open.qmi"));
  EXPECT_FALSE(engine.SaveDiskImage(name.c_str(), 0, true));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_SHARING_VIOLATION});
  // Without overwriting the answer is still 32 and not ERROR_FILE_EXISTS, because the name is
  // compared with the open image before the destination is created.
  EXPECT_FALSE(engine.SaveDiskImage(name.c_str(), 0, false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_SHARING_VIOLATION});
  ASSERT_TRUE(engine.CloseDiskImage());
  EXPECT_TRUE(qvtest::ReadHostBytes(scratch.File("open.qmi")) == before);
}

}  // namespace
