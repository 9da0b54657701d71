/*
 * Checks how a drive letter is mapped to a disk when the direct answer, the volume's device
 * number, is switched off. Each case gives F: a drive type, disk extents and sometimes a DOS
 * device name, then expects one bit within a window of disk numbers. The same letter is also put
 * through the device's disk list, which must agree with the single lookup.
 */
#include <gtest/gtest.h>

#include "device/device_queries.h"
#include "device/direct_disk_device.h"
#include "testing/emulated_machine.h"

namespace {

// How a letter's disk is found when the volume does not tell its device number: its extents
// (the last one in the window wins), else its DOS device name; only local disk types count.
TEST(DriveLetterDiskBit, FallsBackFromExtentsToTheDosDeviceName) {
  struct Case {
    const char* name;
    const char* letter;
    const char* extents;
    const char* dosDevice;
    uint32_t first;
    uint32_t bit;
  };
  // Extents that answer are final: with disk 40 outside the window the result is 0, although the
  // DOS name points to disk 1. From disk 2, HARDDISK3 is bit 1. Types 4, 5 and 6 (network, CD-ROM,
  // RAM disk) give 0 even when extents or a name would lead to disk 3.
  const Case cases[] = {
      {"last extent wins", "type 3", "1:0:512 3:0:512", nullptr, 0, 1u << 3},
      {"last extent in the window wins", "type 3", "3:0:512 1:0:512 40:0:512", nullptr, 0, 1u << 1},
      {"extents outside the window", "type 3", "40:0:512", "\\Device\\Harddisk1\\Partition1", 0, 0},
      {"window from disk 1", "type 3", "1:0:512", nullptr, 1, 1},
      {"dos device name", "type 3", "none", "\\Device\\Harddisk3\\Partition1", 0, 1u << 3},
      {"dos device name, any case", "type 2", "none", "\\DEVICE\\HARDDISK3\\DR3", 2, 1u << 1},
      {"no root directory counts", "type 1", "none", "\\Device\\Harddisk1\\Partition1", 0, 1u << 1},
      {"no disk in the name", "type 3", "none", "\\Device\\HarddiskVolume4", 0, 0},
      {"cd-rom", "type 5", "none", "\\Device\\Harddisk3\\Partition1", 0, 0},
      {"network", "type 4", "3:0:512", nullptr, 0, 0},
      {"ram disk", "type 6", "3:0:512", nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    qvtest::EmulatedMachine machine;
    machine.AddDisk(1);
    machine.AddDisk(3);
    // Letters are set by hand so that F: is the only one that can contribute a bit to the list
    // checked below.
    machine.SetManualLetters();
    machine.SetLetter('F', c.letter);
    // Turning the device number off forces the lookup on to the extents and, where these are
    // "none", to the DOS name.
    machine.SetVolume('F', "device_number", "0");
    machine.SetVolume('F', "extents", c.extents);
    if (c.dosDevice != nullptr) machine.SetVolume('F', "dos_device", c.dosDevice);
    EXPECT_EQ(DriveLetterDiskBit(c.first, 'F'), c.bit) << c.name;
    DirectDiskDevice device;
    uint32_t mask = 0;
    ASSERT_TRUE(device.GetDiskNumList(mask, c.first)) << c.name;
    // With F: as the only lettered disk volume, the whole mask must equal its single bit.
    EXPECT_EQ(mask, c.bit) << c.name;
  }
}

TEST(DriveLetterDiskBit, LetterWithoutVolumeBelongsToNoDisk) {
  qvtest::EmulatedMachine machine;
  machine.AddDisk(1);
  // Disk 1 exists but Q: was never assigned, so the lookup must give 0 and not a default disk.
  EXPECT_EQ(DriveLetterDiskBit(0, 'Q'), 0u);
}

}  // namespace
