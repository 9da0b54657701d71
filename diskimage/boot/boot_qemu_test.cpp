// Boots disk images in qemu: our master boot code chain-loads a probe boot sector, and each
// built-in boot sector, placed on volumes made by mkfs.fat, loads a stand-in loader file that
// reports through the debug console.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "boot/builtin_boot_images.h"
#include "boot/testing/run_command.h"
#include "engine/disk_image_engine.h"
#include "testing/temp_file_disk.h"

namespace {

using qvboottest::RunCommand;

// Builds raw disk images, puts boot code into them, runs qemu and searches the guest's output for
// expected text. Paths that end in a loaded program are read from the debug console after qemu
// exits; paths that halt are watched on a serial copy of the screen, and qemu is then killed. The
// engine, mkfs.fat, mtools and qemu all work on the same file by its path, so the order matters:
// partition first, then format and copy files, then overwrite the boot code, then boot. Tests skip
// when the programs they need are not installed.
constexpr uint32_t kHeads = 16;
constexpr uint32_t kSectorsPerTrack = 63;
// 16 heads of 63 sectors make 1008 sectors, or 516096 bytes, per cylinder; the hard disk tests
// size their disks in whole cylinders.
constexpr uint64_t kCylinderSectors = kHeads * kSectorsPerTrack;

// A file that cannot be opened yields an empty vector, not an error.
std::vector<uint8_t> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Hex16(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

class BootInQemu : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests need no check for qemu of
    // their own.
    if (!qvboottest::HaveProgram("qemu-system-i386")) {
      GTEST_SKIP() << "qemu-system-i386 is not installed (Debian package qemu-system-x86)";
    }
  }

  // Boots the image and returns what the guest wrote to the debug console.
  static std::string Boot(const std::string& image, const std::string& drive = "if=ide") {
    const std::string console = image + ".console";
    // Output left by an earlier run must not satisfy this one if qemu fails to start.
    std::remove(console.c_str());
    // The isa-debug-exit device lets the guest end qemu by writing to port 0xF4, and qemu then
    // exits with a nonzero status even when all went well. That is why the exit code is not
    // treated as a failure. The timeout bounds a guest that never gets that far.
    const qvboottest::CommandResult run = RunCommand(
        "timeout 30 qemu-system-i386 -m 32 -display none -serial none -monitor none -no-reboot"
        " -drive file='" + image + "',format=raw," + drive + " -debugcon file:'" + console + "'"
        " -device isa-debug-exit,iobase=0xf4,iosize=0x04");
    std::ifstream in(console);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(console.c_str());
    // 124 is the status timeout returns when it had to stop the command; the note then shows up in
    // the failure message.
    if (run.ExitCode == 124) text += "[qemu timed out]";
    return text;
  }

  // Boots the image with the BIOS screen sent to the serial port and returns the screen text as
  // soon as it shows expected (or after 15 s). For the error paths, which halt.
  static std::string BootAndWatchScreen(const std::string& image, const std::string& expected) {
    const std::string screen = image + ".screen";
    std::remove(screen.c_str());
    // qemu runs in the background while the shell polls its serial file up to 150 times, 0.1 s
    // apart. The final wait makes sure qemu has gone before the file is read and the image is
    // removed. The expected text is a grep pattern inside single quotes, so it must hold no single
    // quote, and pattern characters in it would not be taken literally.
    RunCommand("qemu-system-i386 -m 32 -display none -vga none -device sga -nic none"
               " -serial file:'" + screen + "' -monitor none -no-reboot"
               " -drive file='" + image + "',format=raw,if=ide 2>/dev/null & q=$!; i=0;"
               " while [ $i -lt 150 ] && ! grep -q '" + expected + "' '" + screen + "' 2>/dev/null;"
               " do sleep 0.1; i=$((i+1)); done; kill $q; wait $q");
    std::ifstream in(screen);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(screen.c_str());
    return text;
  }

  // The same 16/63 geometry is given to mkfs.fat, so the boot sector's parameter block and the
  // disk agree.
  static qvtest::TempFileDiskOptions Geometry() {
    qvtest::TempFileDiskOptions options;
    options.heads = kHeads;
    options.sectorsPerTrack = kSectorsPerTrack;
    return options;
  }

  static std::vector<uint8_t> ReadSector(DiskImageEngine& engine, uint64_t sector) {
    std::vector<uint8_t> data(512);
    uint32_t length = 512;
    EXPECT_TRUE(engine.ReadRaw(data.data(), length, sector * 512));
    return data;
  }

  // ASSERT needs a function that returns void, and it leaves only this helper; a caller that must
  // stop has to check HasFailure itself. The data must hold at least 512 bytes.
  static void WriteSector(DiskImageEngine& engine, uint64_t sector, const std::vector<uint8_t>& data) {
    uint32_t length = 512;
    ASSERT_TRUE(engine.WriteRaw(data.data(), length, sector * 512));
  }

  // One active partition over the disk, formatted by mkfs.fat, holding the named stand-in loader
  // files ("" before a name: an empty file of that name), with the built-in boot code of bootType
  // put into its boot sector. Returns the boot sector as written.
  static std::vector<uint8_t> PrepareVolume(DiskImageEngine& engine, const std::string& diskPath,
                                            int fatBits, int sectorsPerCluster,
                                            const std::vector<std::string>& files,
                                            uint32_t bootType) {
    // The size is 0xFFFFFFFF sectors of 512 bytes, far more than the disk has, which gives a
    // single partition over all of it.
    engine.PresetPartitionSize(0, 0x1FFFFFFFE00);
    EXPECT_TRUE(engine.WritePartitions(true)) << engine.GetError();
    EXPECT_TRUE(engine.SetPartitionType(0, fatBits == 12 ? 0x01 : 0x06));
    const DiskPartition& partition = *engine.GetPartition(0);
    const uint64_t start = partition.AbsoluteStart / 512;
    // mtools takes the volume's position after @@ in bytes, whereas mkfs.fat below takes its
    // offset in sectors and its size in 1024-byte blocks. A partition at sector 63 is @@32256 here
    // and --offset=63 there.
    const std::string image = "'" + diskPath + "@@" + std::to_string(partition.AbsoluteStart) + "'";
    const std::string mtools = "MTOOLS_SKIP_CHECK=1 ";
    const std::string probes = QVBOOT_PROBE_DIR;
    // A freed cluster ahead of the loader makes its chain jump.
    std::string command =
        "mkfs.fat -F " + std::to_string(fatBits) + " -s " + std::to_string(sectorsPerCluster) +
        " -g 16/63 -h " + std::to_string(start) + " -D 0x80 --offset=" + std::to_string(start) +
        " '" + diskPath + "' " + std::to_string(partition.VolumeSize / 1024) + " && " + mtools +
        "mcopy -i " + image + " '" + probes + "/MSDOS.SYS' ::PAD1.BIN && " + mtools + "mcopy -i " +
        image + " '" + probes + "/MSDOS.SYS' ::PAD2.BIN && " + mtools + "mdel -i " + image +
        " ::PAD1.BIN";
    for (const std::string& file : files) {
      // "empty:BLDR" is stored as BLDR with no content. The prefix is 6 characters long, and rfind
      // with position 0 matches only at the start of the string.
      const bool empty = file.rfind("empty:", 0) == 0;
      const std::string name = empty ? file.substr(6) : file;
      command += " && " + mtools + "mcopy -i " + image + " '" +
                 (empty ? diskPath + ".empty" : probes + "/" + name) + "' ::" + name;
      // Put in front of the whole command, because the host's empty file must exist before the
      // mcopy in the chain reads it.
      if (empty) command = ": > '" + diskPath + ".empty' && " + command;
    }
    const qvboottest::CommandResult made = RunCommand(command);
    std::remove((diskPath + ".empty").c_str());
    EXPECT_EQ(made.ExitCode, 0) << made.Output;

    // Our jump and code go in; the parameter block that mkfs.fat wrote stays.
    const BuiltinBootSector builtin = GetBuiltinBootSector(bootType);
    std::vector<uint8_t> bootSector = ReadSector(engine, start);
    std::memcpy(bootSector.data(), builtin.Image, 3);
    // Copies bytes 62 to 509. Bytes 3 to 61 keep the parameter block, and the signature in the
    // last two bytes stays as formatted.
    std::memcpy(bootSector.data() + 62, builtin.Image + 62, 448);
    WriteSector(engine, start, bootSector);
    // Listing the directory afterwards shows that mtools can still read the volume with the new
    // boot code in place.
    const qvboottest::CommandResult listed = RunCommand(mtools + "mdir -i " + image + " ::");
    EXPECT_EQ(listed.ExitCode, 0) << listed.Output;
    return bootSector;
  }

  static bool HaveFatTools() {
    for (const char* tool : {"mkfs.fat", "mcopy", "mdel", "mdir"}) {
      if (!qvboottest::HaveProgram(tool)) return false;
    }
    return true;
  }
};

TEST_F(BootInQemu, MbrCodeChainLoadsTheActivePartition) {
  qvtest::TempFileDisk disk(20 * kCylinderSectors * 512, Geometry());
  ASSERT_TRUE(disk.Ok()) << disk.Error();
  DiskImageEngine& engine = disk.Engine();
  engine.PresetPartitionSize(0, 5 * kCylinderSectors * 512);
  engine.PresetPartitionSize(1, 5 * kCylinderSectors * 512);
  ASSERT_TRUE(engine.WritePartitions(true)) << engine.GetError();
  ASSERT_EQ(engine.Partitions().Count(), 2u);
  ASSERT_TRUE(engine.SetPartitionType(0, 0x06));

  // WriteSector takes 512 bytes from this buffer, so a probe that could not be read has to stop
  // the test here.
  const std::vector<uint8_t> probe = ReadHostFile(QVBOOT_PROBE_DIR "/chain_probe_sector.bin");
  ASSERT_EQ(probe.size(), 512u);
  WriteSector(engine, engine.GetPartition(0)->AbsoluteStart / 512, probe);

  // The expected entry address 07BE is 0600 plus 01BE, the offset (446) of the first partition
  // entry. Start 003F is sector 63, one track into the disk.
  const std::string console = Boot(disk.Path());
  // DS:SI points at MBR entry 0 in the relocated copy at 0000:0600.
  EXPECT_NE(console.find("chain-loaded DX=0080 entry=07BE status=0080 start=003F"),
            std::string::npos)
      << console;
}

struct LoaderCase {
  uint32_t bootType;
  std::vector<std::string> files;  // stand-ins copied onto the volume, the loaded one last
  std::string expectedCs;
};

// The cluster size has to suit the FAT type, which follows from the cluster count. About 16000
// sectors in clusters of 4 give some 4000 clusters, below the FAT12 limit of 4085; clusters of 1
// sector give about 16000, which is FAT16.
struct VolumeCase {
  int fatBits;
  int sectorsPerCluster;
};

// googletest finds these by argument type and uses them to print parameters; without them it would
// dump the raw bytes of the structs.
void PrintTo(const LoaderCase& c, std::ostream* out) { *out << "boot type " << c.bootType; }
void PrintTo(const VolumeCase& c, std::ostream* out) { *out << "FAT" << c.fatBits; }

class BootSectorInQemu : public BootInQemu,
                         public ::testing::WithParamInterface<std::tuple<LoaderCase, VolumeCase>> {};

TEST_P(BootSectorInQemu, LoadsItsLoaderAndEntersIt) {
  const LoaderCase& loader = std::get<0>(GetParam());
  const VolumeCase& volume = std::get<1>(GetParam());
  if (!HaveFatTools()) GTEST_SKIP() << "dosfstools and mtools are needed";
  qvtest::TempFileDisk disk(16 * kCylinderSectors * 512, Geometry());
  ASSERT_TRUE(disk.Ok()) << disk.Error();
  DiskImageEngine& engine = disk.Engine();
  const std::vector<uint8_t> bootSector = PrepareVolume(
      engine, disk.Path(), volume.fatBits, volume.sectorsPerCluster, loader.files, loader.bootType);
  // PrepareVolume reports through EXPECT because it returns a value, so booting a half-made volume
  // is prevented here.
  ASSERT_FALSE(HasFailure());

  const std::string console = Boot(disk.Path());
  // Boot type 1 needs two files on the volume but enters the second, so the last name is the one
  // that must report.
  const std::string& loaded = loader.files.back();
  EXPECT_NE(console.find(loaded + " CS=" + loader.expectedCs + " DX=0080"), std::string::npos)
      << console;
  EXPECT_NE(console.find("tail=ok"), std::string::npos) << console;
  if (loader.bootType == 1) {
    // CH = media byte, AX:BX = first data sector of the volume.
    const uint32_t reserved = bootSector[14] | bootSector[15] << 8;
    const uint32_t fatSectors = bootSector[22] | bootSector[23] << 8;
    const uint32_t rootEntries = bootSector[17] | bootSector[18] << 8;
    // Counted from the start of the volume. A root entry takes 32 bytes, 16 to a sector, rounded
    // up. With 1 reserved sector, 2 FATs of 12 sectors and 512 root entries this would be 1 + 24 +
    // 32 = 57, printed as BX=0039.
    const uint32_t dataStart = reserved + bootSector[16] * fatSectors + (rootEntries + 15) / 16;
    EXPECT_NE(console.find("CX=F8"), std::string::npos) << console;
    EXPECT_NE(console.find("BX=" + Hex16(dataStart) + " AX=0000"), std::string::npos) << console;
  }
}

// Five loaders on two volumes give ten tests, with names such as BootType1Fat12; googletest allows
// only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    BuiltInBootSectors, BootSectorInQemu,
    ::testing::Combine(
        ::testing::Values(LoaderCase{1, {"MSDOS.SYS", "IO.SYS"}, "0070"},
                          LoaderCase{2, {"BOOTROM.SYS"}, "1000"},
                          LoaderCase{3, {"BLDR"}, "1000"},
                          LoaderCase{4, {"NTLDR"}, "2000"},
                          LoaderCase{5, {"BLDR"}, "1000"}),
        ::testing::Values(VolumeCase{12, 4}, VolumeCase{16, 1})),
    [](const auto& info) {
      return "BootType" + std::to_string(std::get<0>(info.param).bootType) + "Fat" +
             std::to_string(std::get<1>(info.param).fatBits);
    });

// A floppy drive has no extended reads, so the master boot code takes the CHS bytes of the entry.
TEST_F(BootInQemu, MbrCodeUsesChsWithoutExtendedReads) {
  qvtest::TempFileDiskOptions floppy;
  floppy.heads = 2;
  floppy.sectorsPerTrack = 18;
  qvtest::TempFileDisk disk(2880 * 512, floppy);
  ASSERT_TRUE(disk.Ok()) << disk.Error();
  DiskImageEngine& engine = disk.Engine();
  engine.PresetPartitionSize(0, 0x1FFFFFFFE00);
  ASSERT_TRUE(engine.WritePartitions(true)) << engine.GetError();
  // The first partition begins one track in, which is 18 sectors on this geometry and appears as
  // start=0012 below. The probe goes to that fixed sector, so a different start must end the test.
  ASSERT_EQ(engine.GetPartition(0)->AbsoluteStart, 18u * 512);
  WriteSector(engine, 18, ReadHostFile(QVBOOT_PROBE_DIR "/chain_probe_sector.bin"));

  const std::string console = Boot(disk.Path(), "if=floppy -boot a");
  // DL = drive 0; DH keeps the head of the CHS read, which no boot sector relies on.
  const size_t at = console.find("chain-loaded DX=");
  ASSERT_NE(at, std::string::npos) << console;
  // The searched text is 16 characters long; two more skip the DH digits. The 36 characters
  // compared then begin with DL.
  EXPECT_EQ(console.substr(at + 18, 36), "00 entry=07BE status=0080 start=0012") << console;
}

TEST_F(BootInQemu, MbrCodeReportsWhatStopsIt) {
  struct Case {
    const char* name;
    bool active;
    bool bootSector;
    bool beyondDisk;
    const char* expected;
  };
  // The cases break one condition each, so the message can be traced to it. In the last one the
  // probe is in place at sector 63, and only the altered entry keeps it from being loaded.
  const Case cases[] = {
      {"no active entry", false, true, false, "No active partition"},
      {"no boot sector on the active partition", true, false, false, "Not bootable"},
      {"active partition beyond the disk", true, true, true, "Read error"},
  };
  const std::vector<uint8_t> probe = ReadHostFile(QVBOOT_PROBE_DIR "/chain_probe_sector.bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::TempFileDisk disk(8 * kCylinderSectors * 512, Geometry());
    ASSERT_TRUE(disk.Ok()) << disk.Error();
    DiskImageEngine& engine = disk.Engine();
    engine.PresetPartitionSize(0, 0x1FFFFFFFE00);
    ASSERT_TRUE(engine.WritePartitions(c.active)) << engine.GetError();
    if (c.bootSector) WriteSector(engine, 63, probe);
    if (c.beyondDisk) {
      std::vector<uint8_t> mbr = ReadSector(engine, 0);
      // The entry's start sector is a little-endian value at offset 8, so offset 3 within it is
      // the top byte. Sector 63 becomes 268435519, while the disk has only 8064 sectors.
      mbr[446 + 8 + 3] = 0x10;  // start sector 0x1000003F
      WriteSector(engine, 0, mbr);
    }
    const std::string screen = BootAndWatchScreen(disk.Path(), c.expected);
    EXPECT_NE(screen.find(c.expected), std::string::npos) << screen;
    // The message alone is not enough: the probe must not have run either.
    EXPECT_EQ(screen.find("chain-loaded"), std::string::npos) << screen;
  }
}

TEST_F(BootInQemu, BootSectorsNameTheMissingFile) {
  if (!HaveFatTools()) GTEST_SKIP() << "dosfstools and mtools are needed";
  struct Case {
    uint32_t bootType;
    std::vector<std::string> files;
    const char* expected;
  };
  // A missing name may be shown in its directory form, padded to eight characters plus extension,
  // hence the three spaces after MSDOS. An empty BLDR is expected to be reported just like an
  // absent one.
  const Case cases[] = {
      {4, {}, "No NTLDR"},
      {1, {"IO.SYS"}, "No MSDOS   SYS"},
      {3, {"empty:BLDR"}, "No BLDR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    qvtest::TempFileDisk disk(16 * kCylinderSectors * 512, Geometry());
    ASSERT_TRUE(disk.Ok()) << disk.Error();
    PrepareVolume(disk.Engine(), disk.Path(), 16, 1, c.files, c.bootType);
    ASSERT_FALSE(HasFailure());
    const std::string screen = BootAndWatchScreen(disk.Path(), c.expected);
    EXPECT_NE(screen.find(c.expected), std::string::npos) << screen;
  }
}

// The BIOS offers no extended reads for floppy drives, so a floppy boot takes the CHS path.
TEST_F(BootInQemu, BootSectorsReadWithChsWithoutExtendedReads) {
  // The volume is made without PrepareVolume, so mdel and mdir are not needed.
  for (const char* tool : {"mkfs.fat", "mcopy"}) {
    if (!qvboottest::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  struct Case {
    uint32_t bootType;
    std::vector<std::string> files;
    std::string expected;
  };
  // DX=0000 is floppy drive 0, where the hard disk tests expect 0080, and F0 is the media byte of
  // a 1.44 MB floppy in place of F8.
  const Case cases[] = {
      {1, {"MSDOS.SYS", "IO.SYS"}, "IO.SYS CS=0070 DX=0000 CX=F0"},
      {4, {"NTLDR"}, "NTLDR CS=2000 DX=0000"},
  };
  const char* tmp = std::getenv("TMPDIR");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bootType);
    std::string path = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/var/tmp") + "/qvfloppy-XXXXXX";
    // mkstemp replaces the XXXXXX in place, so it needs a writable buffer and leaves the final
    // name in path.
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    close(fd);
    // Only the unique name is wanted: mkfs.fat -C creates the file itself and refuses one that
    // exists.
    std::remove(path.c_str());
    const std::string mtools = "MTOOLS_SKIP_CHECK=1 ";
    // 1440 blocks of 1024 bytes, with no partition table, so the volume's boot sector is sector 0
    // of the file.
    std::string command = "mkfs.fat -C -F 12 '" + path + "' 1440";
    for (const std::string& file : c.files) {
      command += " && " + mtools + "mcopy -i '" + path + "' '" QVBOOT_PROBE_DIR "/" + file + "' ::" + file;
    }
    const qvboottest::CommandResult made = RunCommand(command);
    ASSERT_EQ(made.ExitCode, 0) << made.Output;

    std::vector<uint8_t> floppy = ReadHostFile(path);
    ASSERT_EQ(floppy.size(), 1440u * 1024);
    const BuiltinBootSector builtin = GetBuiltinBootSector(c.bootType);
    std::memcpy(floppy.data(), builtin.Image, 3);
    std::memcpy(floppy.data() + 62, builtin.Image + 62, 448);
    // Adding the in flag opens the existing file without truncating it; otherwise the floppy would
    // shrink to the 512 bytes written here.
    std::ofstream(path, std::ios::binary | std::ios::in)
        .write(reinterpret_cast<const char*>(floppy.data()), 512);

    const std::string console = Boot(path, "if=floppy -boot a");
    std::remove(path.c_str());
    EXPECT_NE(console.find(c.expected), std::string::npos) << console;
    EXPECT_NE(console.find("tail=ok"), std::string::npos) << console;
  }
}

}  // namespace
