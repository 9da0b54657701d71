// The disk table: which disks "\\.\PhysicalDriveN" names on this machine and what they answer.
// The machine is the emulated one in the folder named by QVPLAT_MACHINE (read at every call) or,
// without that variable, the real one.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvp {

struct DiskEntry {
  unsigned number = 0;
  bool emulated = false;
  std::string path;     // the block device ("/dev/sdb") or the emulated disk's image file
  std::string sysName;  // the kernel's name ("sdb", "loop3"); empty on an emulated machine
  uint64_t size = 0;
  uint32_t bytesPerSector = 512;
  uint32_t heads = 255;
  uint32_t sectorsPerTrack = 63;
  uint64_t cylinders = 0;
  int mediaType = 12;
  int busType = 0;
  bool removable = false;
  std::optional<std::string> vendor, product, revision, serial;
  bool geometryEx = true;    // IOCTL_DISK_GET_DRIVE_GEOMETRY_EX answers
  bool geometry = true;      // IOCTL_DISK_GET_DRIVE_GEOMETRY answers
  bool storageQuery = true;  // IOCTL_STORAGE_QUERY_PROPERTY answers
  bool inUse = false;        // emulated: exclusive opens fail as for a mounted file system
  bool readOnly = false;     // emulated: a write-protected medium
  bool systemDisk = false;   // holds C:
};

// The emulated machine's folder, or "" on the real machine. With QVPLAT_EMULATED_ONLY set (tests that
// expect an emulated machine) and no machine named, the process stops here instead of reaching the
// host's disks, registry or named objects.
std::string EmulatedMachineFolder();

// Every disk of the machine in number order.
std::vector<DiskEntry> ListDisks();
// False with ERROR_FILE_NOT_FOUND when the machine has no such disk.
bool FindDisk(unsigned number, DiskEntry& disk);

// Appends one line to the emulated machine's event log so tests can see what was asked for.
void RecordMachineEvent(const std::string& line);

// Cylinders a geometry reports for a disk of `size` bytes (whole cylinders only).
uint64_t CylindersForSize(uint64_t size, uint32_t heads, uint32_t sectorsPerTrack,
                          uint32_t bytesPerSector);

}  // namespace qvp
