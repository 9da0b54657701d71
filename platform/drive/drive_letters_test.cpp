// Drive letters and volumes of an emulated machine: letters from partition tables, drive types,
// DOS device names, the disk a volume lies on, locks, dismounts and mount folders.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qv/win.h"
#include "testing/emulated_machine.h"

namespace {

using qvtest::EmulatedDiskSpec;
using qvtest::EmulatedMachine;

constexpr DWORD Bit(char letter) { return 1u << (letter - 'A'); }

// Sharing for reading and writing lets a test hold two handles to one volume, as the lock test
// does. The caller closes the handle.
HANDLE OpenVolume(char letter, DWORD access = GENERIC_READ) {
  const std::string name = std::string("\\\\.\\") + letter + ":";
  return CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

// A failure is folded into the text, so a table of expected strings can also hold errors, such as
// "<error 2>" for a letter not in use.
std::string DosDevice(const char* name) {
  char target[260] = {};
  if (QueryDosDeviceA(name, target, sizeof target) == 0) return "<error " + std::to_string(GetLastError()) + ">";
  return target;
}

// The byte count is dropped; tests that need it call DeviceIoControl themselves.
bool Control(HANDLE h, DWORD code, void* out = nullptr, DWORD outSize = 0) {
  DWORD returned = 0;
  return DeviceIoControl(h, code, nullptr, 0, out, outSize, &returned, nullptr) != 0;
}

// Two data disks with FAT partitions of every kind that gets a letter, and types that get none.
void AddPartitionedDisks(EmulatedMachine& machine) {
  machine.AddDisk(0, {.size = 8 << 20});
  machine.SetSystemDisk(0);
  machine.AddPartition(0, 1, 0x83, 2048, 8192);
  machine.AddDisk(1, {.size = 32 << 20});
  machine.AddPartition(1, 1, 0x06, 63, 4096);
  // The partitions of this disk adjoin: 63 + 4096 = 4159 and 4159 + 4096 = 8255. The skipped slot
  // shows that the partition number in a device name is the slot, not a count of letters.
  machine.AddPartition(1, 2, 0x1B, 4159, 4096);  // hidden FAT32: no letter
  machine.AddPartition(1, 3, 0x0B, 8255, 4096);
  machine.AddDisk(2, {.size = 32 << 20, .removable = true});
  machine.AddPartition(2, 1, 0x0E, 2048, 2048);
  machine.AddPartition(2, 2, 0x07, 4096, 2048);  // NTFS: no letter here
  machine.AddPartition(2, 3, 0x01, 6144, 2048);
  machine.AddPartition(2, 4, 0x04, 8192, 2048);
  machine.AddDisk(3, {.size = 16 << 20});
  machine.AddPartition(3, 1, 0x0C, 2048, 4096);
}

TEST(DriveLetters, LettersGoToLetteredPartitionsInDiskOrder) {
  EmulatedMachine machine;
  AddPartitionedDisks(machine);
  EXPECT_EQ(GetLogicalDrives(), Bit('C') | Bit('D') | Bit('E') | Bit('F') | Bit('G') |
                                    Bit('H') | Bit('I'));
  struct Expect {
    const char* name;
    std::string target;
  };
  const Expect expected[] = {
      {"C:", "\\Device\\Harddisk0\\Partition1"}, {"D:", "\\Device\\Harddisk1\\Partition1"},
      {"E:", "\\Device\\Harddisk1\\Partition3"}, {"F:", "\\Device\\Harddisk2\\Partition1"},
      {"G:", "\\Device\\Harddisk2\\Partition3"}, {"H:", "\\Device\\Harddisk2\\Partition4"},
      {"I:", "\\Device\\Harddisk3\\Partition1"}, {"J:", "<error 2>"},
  };
  // J is the first letter left over, which proves that the hidden and NTFS partitions took none.
  for (const auto& e : expected) EXPECT_EQ(DosDevice(e.name), e.target) << e.name;
}

// Slot 2 gets D although the extended partition in slot 1 begins earlier on the disk. Logical
// partitions are numbered from 5 on, whatever the number of primary slots in use.
TEST(DriveLetters, LogicalPartitionsFollowThePrimaryOnes) {
  EmulatedMachine machine;
  machine.AddDisk(1, {.size = 16 << 20});
  machine.AddPartition(1, 1, 0x0F, 2048, 20000);  // extended
  machine.AddPartition(1, 2, 0x04, 30000, 1000);
  // Two logical FAT16 partitions chained by extended boot records.
  auto ebr = [&](uint32_t at, uint8_t type, uint32_t start, uint32_t count, uint32_t next) {
    uint8_t sector[512] = {};
    // The offsets in a boot record are not multiples of four (0x1BE + 8 is 454), so the value is
    // copied bytewise instead of through a pointer.
    auto put32 = [&](int offset, uint32_t v) { std::memcpy(sector + offset, &v, 4); };
    sector[0x1BE + 4] = type;
    put32(0x1BE + 8, start);
    put32(0x1BE + 12, count);
    // Without a next record the second entry stays all zero, and that ends the chain.
    if (next) {
      sector[0x1CE + 4] = 0x05;
      put32(0x1CE + 8, next);
      put32(0x1CE + 12, 1000);
    }
    sector[510] = 0x55;
    sector[511] = 0xAA;
    machine.WriteBytes(1, uint64_t{at} * 512, sector, sizeof sector);
  };
  // The partition start counts from its own boot record, so the first logical partition begins at
  // sector 2048 + 63 = 2111.
  ebr(2048, 0x06, 63, 1000, 5000);
  // The link 5000 counts from the start of the extended partition, which puts this record at
  // sector 7048 and its partition at 7111, the offset checked below.
  ebr(2048 + 5000, 0x0E, 63, 2000, 0);
  EXPECT_EQ(DosDevice("D:"), "\\Device\\Harddisk1\\Partition2");
  EXPECT_EQ(DosDevice("E:"), "\\Device\\Harddisk1\\Partition5");
  EXPECT_EQ(DosDevice("F:"), "\\Device\\Harddisk1\\Partition6");

  HANDLE f = OpenVolume('F');
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  BYTE buffer[64];
  ASSERT_TRUE(Control(f, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, buffer, sizeof buffer));
  VOLUME_DISK_EXTENTS extents;
  // Copying into a real structure avoids reading a byte buffer through a misaligned pointer.
  std::memcpy(&extents, buffer, sizeof extents);
  EXPECT_EQ(extents.NumberOfDiskExtents, 1u);
  EXPECT_EQ(extents.Extents[0].StartingOffset.QuadPart, (2048 + 5000 + 63) * 512ll);
  EXPECT_EQ(extents.Extents[0].ExtentLength.QuadPart, 2000 * 512ll);
  CloseHandle(f);
}

// The link is relative to the extended partition at sector 100, so a link of 0 leads back to the
// same record. The listing must end, and the one logical partition must get a single letter, D.
TEST(DriveLetters, ALoopingChainOfBootRecordsEnds) {
  EmulatedMachine machine;
  machine.AddDisk(1, {.size = 4 << 20});
  machine.AddPartition(1, 1, 0x05, 100, 5000);
  uint8_t sector[512] = {};
  sector[0x1BE + 4] = 0x06;
  // The type of the second entry is what makes the link of 0 count as a link.
  uint32_t start = 10, count = 10, next = 0;  // the next record is the first one again
  std::memcpy(sector + 0x1BE + 8, &start, 4);
  std::memcpy(sector + 0x1BE + 12, &count, 4);
  sector[0x1CE + 4] = 0x05;
  std::memcpy(sector + 0x1CE + 8, &next, 4);
  sector[510] = 0x55;
  sector[511] = 0xAA;
  machine.WriteBytes(1, 100 * 512, sector, sizeof sector);
  EXPECT_EQ(GetLogicalDrives(), Bit('C') | Bit('D'));
}

TEST(DriveLetters, DriveTypes) {
  EmulatedMachine machine;
  AddPartitionedDisks(machine);
  machine.SetLetter('R', "type 5");
  machine.SetLetter('S', "type 4");
  machine.SetLetter('T', "type 6");
  machine.SetLetter('U', "type 7");
  machine.SetLetter('V', "nodisk");
  struct Case {
    const char* root;
    UINT type;
  };
  // Covers both slashes, a lower-case letter and no slash at all. U shows that a type without a
  // name of its own is passed through, V that a letter without a disk is fixed by default. A path
  // below the root and an empty string have no root, while a null pointer means C.
  const Case cases[] = {
      {"C:\\", DRIVE_FIXED},     {"D:\\", DRIVE_FIXED},     {"d:", DRIVE_FIXED},
      {"F:/", DRIVE_REMOVABLE},  {"R:\\", DRIVE_CDROM},     {"S:\\", DRIVE_REMOTE},
      {"T:\\", DRIVE_RAMDISK},   {"U:\\", 7},               {"V:\\", DRIVE_FIXED},
      {"Q:\\", DRIVE_NO_ROOT_DIR}, {"D:\\x", DRIVE_NO_ROOT_DIR}, {"", DRIVE_NO_ROOT_DIR},
      {nullptr, DRIVE_FIXED},
  };
  for (const auto& c : cases) EXPECT_EQ(GetDriveTypeA(c.root), c.type) << (c.root ? c.root : "null");
  EXPECT_EQ(DosDevice("R:"), "\\Device\\CdRom0");
  EXPECT_EQ(DosDevice("V:"), "\\Device\\VolumeV");
}

TEST(DriveLetters, QueryDosDeviceBuffers) {
  EmulatedMachine machine;
  AddPartitionedDisks(machine);
  const std::string target = "\\Device\\Harddisk1\\Partition1";
  char buffer[64];
  // The fill makes sure that the closing NULs found below were written by the call.
  std::memset(buffer, 'x', sizeof buffer);
  // The 28 characters of the target and two NULs make 30 bytes, so the buffer of 29 bytes offered
  // next must fail.
  ASSERT_EQ(QueryDosDeviceA("D:", buffer, sizeof buffer), target.size() + 2);
  EXPECT_EQ(std::string(buffer, target.size() + 2), target + std::string(2, '\0'));
  EXPECT_EQ(QueryDosDeviceA("D:", buffer, static_cast<DWORD>(target.size() + 1)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(QueryDosDeviceA("D:\\", buffer, sizeof buffer), 0u);
  // Without a name: every letter in use.
  const DWORD stored = QueryDosDeviceA(nullptr, buffer, sizeof buffer);
  // Seven letters of three bytes each and the closing NUL make 22. The length is given because a
  // plain literal would end at its first NUL.
  EXPECT_EQ(std::string(buffer, stored), std::string("C:\0D:\0E:\0F:\0G:\0H:\0I:\0\0", 22));
}

TEST(DriveLetters, VolumesReportTheDiskTheyLieOn) {
  EmulatedMachine machine;
  AddPartitionedDisks(machine);
  // G is slot 3 of disk 2, so the numbers below show the slot and not the letter's place among the
  // disk's volumes.
  HANDLE g = OpenVolume('G');
  ASSERT_NE(g, INVALID_HANDLE_VALUE);
  STORAGE_DEVICE_NUMBER number{};
  ASSERT_TRUE(Control(g, IOCTL_STORAGE_GET_DEVICE_NUMBER, &number, sizeof number));
  EXPECT_EQ(number.DeviceType, 7u);
  EXPECT_EQ(number.DeviceNumber, 2u);
  EXPECT_EQ(number.PartitionNumber, 3u);
  BYTE buffer[1024];
  ASSERT_TRUE(Control(g, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, buffer, sizeof buffer));
  VOLUME_DISK_EXTENTS extents;
  std::memcpy(&extents, buffer, sizeof extents);
  EXPECT_EQ(extents.NumberOfDiskExtents, 1u);
  EXPECT_EQ(extents.Extents[0].DiskNumber, 2u);
  // Extents are in bytes, while the partition table counts sectors.
  EXPECT_EQ(extents.Extents[0].StartingOffset.QuadPart, 6144 * 512ll);
  EXPECT_EQ(extents.Extents[0].ExtentLength.QuadPart, 2048 * 512ll);
  // The volume answers the geometry and descriptor of its disk.
  DISK_GEOMETRY_EX ex{};
  ASSERT_TRUE(Control(g, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, &ex, sizeof ex));
  EXPECT_EQ(ex.DiskSize.QuadPart, 32ll << 20);
  CloseHandle(g);
}

TEST(DriveLetters, VolumeQueriesCanFailOneByOne) {
  EmulatedMachine machine;
  machine.SetManualLetters();
  machine.AddDisk(2);
  machine.AddDisk(45);
  machine.AddPartition(45, 1, 0x06, 63, 1000);
  // Disk 2 gets no partition here, yet E must still report it: a letter set by hand names its disk
  // directly.
  machine.SetLetter('E', "disk 2 partition 1");
  machine.SetVolume('E', "device_number", "0");
  machine.SetLetter('F', "disk 45 partition 1");  // beyond the 32-disk window
  machine.SetLetter('G', "nodisk");
  machine.SetVolume('G', "dos_device", "\\Device\\Harddisk7\\Partition1");
  machine.SetLetter('H', "nodisk");
  // The first number of each extent is the disk. Neither 3 nor 9 was added to the machine, so the
  // setting is answered as written.
  machine.SetVolume('H', "extents", "3:0:512 9:512:1024");
  machine.SetLetter('I', "disk 2 partition 1");
  machine.SetVolume('I', "device_number", "0");
  machine.SetVolume('I', "extents", "none");
  // C is present although no letter was set for it.
  EXPECT_EQ(GetLogicalDrives(), Bit('C') | Bit('E') | Bit('F') | Bit('G') | Bit('H') | Bit('I'));

  struct Case {
    char letter;
    bool numberAnswers;
    DWORD number;
    std::vector<DWORD> extentDisks;  // empty: the query fails
    std::string dosDevice;
  };
  const Case cases[] = {
      {'E', false, 0, {2}, "\\Device\\Harddisk2\\Partition1"},
      {'F', true, 45, {45}, "\\Device\\Harddisk45\\Partition1"},
      {'G', false, 0, {}, "\\Device\\Harddisk7\\Partition1"},
      {'H', false, 0, {3, 9}, "\\Device\\VolumeH"},
      {'I', false, 0, {}, "\\Device\\Harddisk2\\Partition1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    HANDLE v = OpenVolume(c.letter);
    ASSERT_NE(v, INVALID_HANDLE_VALUE);
    STORAGE_DEVICE_NUMBER number{};
    EXPECT_EQ(Control(v, IOCTL_STORAGE_GET_DEVICE_NUMBER, &number, sizeof number),
              c.numberAnswers);
    if (c.numberAnswers) {
      EXPECT_EQ(number.DeviceNumber, c.number);
    }
    BYTE buffer[1024];
    const bool extentsAnswer = Control(v, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, buffer, sizeof buffer);
    EXPECT_EQ(extentsAnswer, !c.extentDisks.empty());
    if (extentsAnswer) {
      DWORD count;
      // The count stands at offset 0, but the extents begin at offset 8 because they hold 64-bit
      // fields. Each takes 24 bytes, so the second one is at 32.
      std::memcpy(&count, buffer, 4);
      ASSERT_EQ(count, c.extentDisks.size());
      for (DWORD i = 0; i < count; ++i) {
        DISK_EXTENT extent;
        std::memcpy(&extent, buffer + 8 + i * sizeof extent, sizeof extent);
        EXPECT_EQ(extent.DiskNumber, c.extentDisks[i]);
      }
    }
    EXPECT_EQ(DosDevice((std::string(1, c.letter) + ":").c_str()), c.dosDevice);
    CloseHandle(v);
  }
}

TEST(DriveLetters, ExtentsThatDoNotFitAskForMore) {
  EmulatedMachine machine;
  machine.SetLetter('E', "nodisk");
  machine.SetVolume('E', "extents", "1:0:512 2:0:512");
  HANDLE v = OpenVolume('E');
  ASSERT_NE(v, INVALID_HANDLE_VALUE);
  // The structure has room for one extent, while two are configured.
  VOLUME_DISK_EXTENTS one{};
  DWORD returned = 0;
  EXPECT_FALSE(DeviceIoControl(v, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &one,
                               sizeof one, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  // Even on failure the full count and the extents that fit are stored, so a caller can work out
  // the size it needs: 8 + 2 * 24 = 56 bytes.
  EXPECT_EQ(one.NumberOfDiskExtents, 2u);
  EXPECT_EQ(one.Extents[0].DiskNumber, 1u);
  // 16 bytes do not hold even one extent, which is a different error from a list that is too long.
  EXPECT_FALSE(DeviceIoControl(v, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &one, 16,
                               &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  CloseHandle(v);
}

// The lock belongs to a handle and covers one letter. The steps build on each other: every lock
// that succeeds here does so only because the one before it was given up.
TEST(DriveLetters, LocksExcludeEachOtherAndEndWithTheHandle) {
  EmulatedMachine machine;
  AddPartitionedDisks(machine);
  HANDLE first = OpenVolume('D');
  HANDLE second = OpenVolume('D');
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Control(first, FSCTL_LOCK_VOLUME));
  EXPECT_FALSE(Control(second, FSCTL_LOCK_VOLUME));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(Control(second, FSCTL_UNLOCK_VOLUME));  // it holds no lock
  EXPECT_TRUE(Control(first, FSCTL_UNLOCK_VOLUME));
  EXPECT_TRUE(Control(second, FSCTL_LOCK_VOLUME));
  CloseHandle(second);  // closing releases the lock
  // Succeeds only if closing the second handle gave up its lock, since no unlock was sent.
  EXPECT_TRUE(Control(first, FSCTL_LOCK_VOLUME));
  // Another letter is another lock.
  HANDLE other = OpenVolume('E');
  EXPECT_TRUE(Control(other, FSCTL_LOCK_VOLUME));
  CloseHandle(other);
  CloseHandle(first);
}

TEST(DriveLetters, VolumesThatCannotBeLockedOrOpened) {
  EmulatedMachine machine;
  AddPartitionedDisks(machine);
  machine.SetVolume('E', "in_use", "1");
  machine.SetVolume('F', "open_error", "5");
  // C is the system volume and E is marked as in use; both open normally and refuse only the lock.
  for (char letter : {'C', 'E'}) {
    SCOPED_TRACE(letter);
    HANDLE v = OpenVolume(letter);
    ASSERT_NE(v, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(Control(v, FSCTL_LOCK_VOLUME));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(v);
  }
  // The configured number 5 comes back as the last error of the open, whereas a letter that does
  // not exist gives file not found.
  EXPECT_EQ(OpenVolume('F'), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(OpenVolume('Q'), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(DriveLetters, VolumeDataIsItsPartitionAndWritesNeedTheLock) {
  EmulatedMachine machine;
  AddPartitionedDisks(machine);
  const char mark[] = "first sector of E:";
  // Written through the disk at the first sector of slot 3, and read back below at offset 0 of the
  // volume.
  machine.WriteBytes(1, 8255ull * 512, mark, sizeof mark);
  HANDLE e = OpenVolume('E', GENERIC_READ | GENERIC_WRITE);
  ASSERT_NE(e, INVALID_HANDLE_VALUE);
  char sector[512] = {};
  DWORD done = 0;
  ASSERT_TRUE(ReadFile(e, sector, sizeof sector, &done, nullptr));
  EXPECT_STREQ(sector, mark);
  LARGE_INTEGER size{}, end{};
  // A distance of zero from the end reports the length of the volume: 4096 sectors, or 2 MiB, and
  // not the 32 MiB of the disk.
  ASSERT_TRUE(SetFilePointerEx(e, size, &end, FILE_END));
  EXPECT_EQ(end.QuadPart, 4096 * 512ll);

  LARGE_INTEGER zero{};
  // Both the read and the seek to the end moved the position, and the write has to land on the
  // first sector.
  ASSERT_TRUE(SetFilePointerEx(e, zero, nullptr, FILE_BEGIN));
  const char changed[] = "changed while locked";
  EXPECT_FALSE(WriteFile(e, changed, sizeof changed, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(Control(e, FSCTL_LOCK_VOLUME));
  // There is no seek after the refused write, so this also relies on that write leaving the
  // position at 0.
  ASSERT_TRUE(WriteFile(e, changed, sizeof changed, &done, nullptr));
  CloseHandle(e);
  // Read from the disk after the handle is closed, which shows that the volume's offset was turned
  // into the right place on the disk.
  const auto stored = machine.ReadBytes(1, 8255ull * 512, sizeof changed);
  EXPECT_STREQ(reinterpret_cast<const char*>(stored.data()), changed);
}

TEST(DriveLetters, DismountIsRecorded) {
  EmulatedMachine machine;
  AddPartitionedDisks(machine);
  machine.SetLetter('R', "type 5");
  HANDLE f = OpenVolume('F', GENERIC_READ | GENERIC_WRITE);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(Control(f, FSCTL_LOCK_VOLUME));
  EXPECT_TRUE(Control(f, FSCTL_DISMOUNT_VOLUME));
  EXPECT_TRUE(Control(f, FSCTL_UNLOCK_VOLUME));
  CloseHandle(f);
  HANDLE r = OpenVolume('R');
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Control(r, FSCTL_DISMOUNT_VOLUME));
  CloseHandle(r);
  HANDLE c = OpenVolume('C');
  EXPECT_FALSE(Control(c, FSCTL_DISMOUNT_VOLUME));  // the system volume stays
  CloseHandle(c);
  // The order is part of the check. F lies on disk 2, which is flushed and reread, while R lies on
  // no disk and leaves only its own line. Locks, unlocks and the refused dismount of C leave none.
  EXPECT_EQ(machine.Events(), (std::vector<std::string>{"dismount F", "flush disk 2",
                                                        "reread disk 2", "dismount R"}));
}

TEST(DriveLetters, MountFoldersCarryHostPaths) {
  EmulatedMachine machine;
  AddPartitionedDisks(machine);
  machine.SetVolume('D', "mount", machine.Folder() + "/mnt/d");
  std::string linuxPath;
  // The letter is replaced by the mount folder and the backslashes become slashes.
  ASSERT_TRUE(qvp::HostPathToLinux("D:\\OS\\NK.BIN", linuxPath));
  EXPECT_EQ(linuxPath, machine.Folder() + "/mnt/d/OS/NK.BIN");
  // E has a volume but no mount folder, Q has no volume; both must give the same error.
  for (const char* path : {"E:\\NK.BIN", "Q:\\NK.BIN"}) {
    EXPECT_FALSE(qvp::HostPathToLinux(path, linuxPath)) << path;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  }
}

// C is listed as a fixed drive and can be opened even on an empty machine, but whatever needs a
// disk behind it fails, and so does the lock.
TEST(DriveLetters, WithoutSystemDiskCStillExistsOnNoDisk) {
  EmulatedMachine machine;
  EXPECT_EQ(GetLogicalDrives(), Bit('C'));
  EXPECT_EQ(GetDriveTypeA("C:\\"), static_cast<UINT>(DRIVE_FIXED));
  HANDLE c = OpenVolume('C');
  ASSERT_NE(c, INVALID_HANDLE_VALUE);
  STORAGE_DEVICE_NUMBER number{};
  EXPECT_FALSE(Control(c, IOCTL_STORAGE_GET_DEVICE_NUMBER, &number, sizeof number));
  EXPECT_FALSE(Control(c, FSCTL_LOCK_VOLUME));
  CloseHandle(c);
}

}  // namespace

namespace {

TEST(DriveLetters, PartitionOffsetsCountInTheDisksSectors) {
  EmulatedMachine machine;
  machine.AddDisk(1, {.size = 16 << 20, .bytesPerSector = 4096});
  machine.AddPartition(1, 1, 0x0C, 256, 1024);
  HANDLE d = OpenVolume('D');
  ASSERT_NE(d, INVALID_HANDLE_VALUE);
  BYTE buffer[64];
  ASSERT_TRUE(Control(d, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, buffer, sizeof buffer));
  VOLUME_DISK_EXTENTS extents;
  std::memcpy(&extents, buffer, sizeof extents);
  // 256 sectors of 4096 bytes are 1 MiB and 1024 are 4 MiB; counting in 512-byte sectors would
  // give 128 KiB and 512 KiB.
  EXPECT_EQ(extents.Extents[0].StartingOffset.QuadPart, 1ll << 20);
  EXPECT_EQ(extents.Extents[0].ExtentLength.QuadPart, 4ll << 20);
  CloseHandle(d);
}

TEST(DriveLetters, DisksWithoutTableOrImageGiveNoLetters) {
  EmulatedMachine machine;
  machine.AddDisk(1);  // no partition table
  machine.AddDisk(2);
  machine.AddPartition(2, 1, 0x06, 63, 1000);
  // Removed after the partition is written, so that only the missing image can keep disk 2 from
  // getting the letter D.
  std::remove(machine.ImagePath(2).c_str());  // a description without its image is no disk
  EXPECT_EQ(GetLogicalDrives(), Bit('C'));
  EXPECT_EQ(CreateFileA("\\\\.\\PhysicalDrive2", GENERIC_READ, 3, nullptr, OPEN_EXISTING, 0,
                        nullptr),
            INVALID_HANDLE_VALUE);
}

}  // namespace
