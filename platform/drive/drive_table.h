// Drive letters of the machine: C: is the system volume; D: onwards go, in disk order, to the
// partitions whose type gets a letter (read from each disk's table at every call). An emulated
// machine can also name letters and volume behaviour in its machine.txt.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "disk/disk_table.h"
#include "qv/diskio.h"

namespace qvp {

struct VolumeExtent {
  unsigned disk = 0;
  uint64_t startByte = 0;
  uint64_t lengthByte = 0;
};

struct DriveLetter {
  char letter = 'C';
  unsigned driveType = DRIVE_FIXED;
  bool hasDisk = false;  // the volume lies on a disk of the table
  unsigned disk = 0;
  unsigned partition = 0;
  uint64_t startByte = 0;
  uint64_t lengthByte = 0;
  bool system = false;          // C:, always in use
  std::string diskPath;         // the disk's device or image file
  std::string partitionDevice;  // real machine: "/dev/sdb1" ("" when the kernel shows none)
  bool emulated = false;
  // Emulated volume behaviour (machine.txt "volume.<X>.<key>").
  bool inUse = false;                     // the lock always fails
  DWORD openError = 0;                    // opening the volume fails with this error
  bool answersDeviceNumber = true;        // IOCTL_STORAGE_GET_DEVICE_NUMBER answers
  std::optional<std::string> extents;     // "none" or "disk:start:length ..." instead of the own
  std::optional<std::string> dosDevice;   // QueryDosDeviceA's target instead of the own
  std::optional<std::string> mountFolder; // VolumeMountPoint's answer
};

std::vector<DriveLetter> ListDriveLetters();
// False with ERROR_FILE_NOT_FOUND when the letter names nothing.
bool FindDriveLetter(char letter, DriveLetter& drive);

// The Windows device name of the letter's volume ("\Device\Harddisk2\Partition1").
std::string DosDeviceTarget(const DriveLetter& drive);
// The extents the volume reports; false when it reports none (the query fails).
bool VolumeExtentsOf(const DriveLetter& drive, std::vector<VolumeExtent>& extents);

}  // namespace qvp
