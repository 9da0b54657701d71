// Cards made by CreateDiskImage boot in qemu: our master boot code starts the boot sector of the
// first volume, which loads the stand-in loader copied onto it; the loader reports through the
// debug console.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "testing/emulated_machine.h"
#include "wholedisk/testing/whole_disk_test_support.h"

namespace {

// Each case has the engine make a card on emulated disk 0, checks the first volume's boot sector,
// and then boots the image in a virtual PC. A case pairs boot type, card size and loader with the
// console text that proves the loader ran. The card must be flushed and closed before the bytes
// are read and qemu starts, because both look at the disk from outside the engine.
struct BootCase {
  const char* name;
  uint32_t bootType;
  const char* sectorFile;  // loaded into the FAT12/16 slot first, or null
  const char* loader;
  const char* expected;
  uint64_t cardBytes;
  const char* fatText;  // the type text of the first volume's boot sector
};

void PrintTo(const BootCase& c, std::ostream* out) { *out << c.name; }

// Returns what the guest wrote to the debug console. The exit code is no verdict: a guest that
// leaves through isa-debug-exit ends qemu with (value << 1) | 1, which is never 0.
std::string BootInQemu(const std::string& image) {
  const std::string console = image + ".console";
  // Output left by an earlier run must not pass for this one's.
  std::remove(console.c_str());
  const qvboottest::CommandResult run = qvboottest::RunCommand(
      "timeout 30 qemu-system-i386 -m 32 -display none -serial none -monitor none -no-reboot"
      " -drive file='" + image + "',format=raw,if=ide -debugcon file:'" + console + "'"
      " -device isa-debug-exit,iobase=0xf4,iosize=0x04");
  std::ifstream in(console);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(console.c_str());
  // 124 is what timeout returns when it had to stop the command.
  if (run.ExitCode == 124) text += "[qemu timed out]";
  return text;
}

class CardBootsInQemu : public ::testing::TestWithParam<BootCase> {};

TEST_P(CardBootsInQemu, ThroughMbrAndBootSectorIntoTheLoader) {
  if (!qvboottest::HaveProgram("qemu-system-i386")) {
    GTEST_SKIP() << "qemu-system-i386 is not installed (Debian package qemu-system-x86)";
  }
  const BootCase& c = GetParam();
  qvtest::EmulatedMachine machine;
  qvtest::EmulatedDiskSpec spec;
  spec.size = c.cardBytes;
  machine.AddDisk(0, spec);
  DiskImageEngine engine;
  if (c.sectorFile != nullptr) {
    const std::string sector = std::string(QVBOOT_IMAGE_DIR) + "/" + c.sectorFile;
    ASSERT_TRUE(engine.AdjustLoaderCode(1, qvtest::U16(sector).c_str(), u"QVN", u"BLDR"));
  }
  ASSERT_TRUE(engine.CreateDiskImage(0, false, 0, c.bootType, nullptr, false)) << engine.GetError();
  const std::string loader = std::string(QVBOOT_PROBE_DIR) + "/" + c.loader;
  ASSERT_TRUE(engine.CopyFileToVolume(0, qvtest::U16(loader).c_str(),
                                      (u"\\" + qvtest::U16(c.loader)).c_str(), true))
      << engine.GetError();
  // Closing empties the engine's partition list, so the start is taken first.
  const uint64_t volumeStart = engine.GetPartition(0)->AbsoluteStart;
  ASSERT_TRUE(engine.FlushDiskImage());
  ASSERT_TRUE(engine.CloseDiskImage());
  // 62 bytes reach just past the FAT12/16 type text: the name field is bytes 3 to 10, the type
  // text bytes 54 to 61.
  const qvtest::Bytes boot = machine.ReadBytes(0, volumeStart, 62);
  EXPECT_EQ(std::string(boot.begin() + 54, boot.end()), c.fatText);
  if (c.sectorFile != nullptr) {
    // The explicit length 8 keeps the zero padding; without it the string would end after QVN.
    EXPECT_EQ(std::string(boot.begin() + 3, boot.begin() + 11), std::string("QVN\0\0\0\0\0", 8));
  }

  const std::string console = BootInQemu(machine.ImagePath(0));
  EXPECT_NE(console.find(c.expected), std::string::npos) << console;
  EXPECT_NE(console.find("tail=ok"), std::string::npos) << console;
}

// DX=0080 carries the BIOS number of the first hard disk. Boot type 3 appears at 32 MiB and at 4
// MiB to cover both FAT16 and FAT12.
INSTANTIATE_TEST_SUITE_P(
    Cards, CardBootsInQemu,
    ::testing::Values(
        BootCase{"Wince41Fat16", 3, nullptr, "BLDR", "BLDR CS=1000 DX=0080", 32 << 20, "FAT16   "},
        BootCase{"Wince41Fat12", 3, nullptr, "BLDR", "BLDR CS=1000 DX=0080", 4 << 20, "FAT12   "},
        BootCase{"Wince42Fat16", 5, nullptr, "BLDR", "BLDR CS=1000 DX=0080", 32 << 20, "FAT16   "},
        BootCase{"SectorFileFat16", 256, "boot_wince41.bin", "BLDR", "BLDR CS=1000 DX=0080",
                 32 << 20, "FAT16   "},
        BootCase{"Winnt40Fat16", 4, nullptr, "NTLDR", "NTLDR CS=2000 DX=0080", 32 << 20, "FAT16   "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
