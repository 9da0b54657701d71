// An emulated machine for tests: a temporary folder named by QVPLAT_MACHINE that holds the disks,
// drive letters and volumes the platform layer answers with (format: platform/README.md, "Disks").
// The constructor sets QVPLAT_MACHINE; the destructor removes the folder and names the newest machine
// still alive, or restores what was set before the first one, so nested and replaced machines end in
// the right order. While any machine lives QVPLAT_EMULATED_ONLY is set too: the platform layer then
// stops the process rather than reach the host's disks, registry or named objects.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

// What one emulated disk answers. Unset texts are left out of the storage descriptor (offset 0).
struct EmulatedDiskSpec {
  uint64_t size = 64ull << 20;  // the image file's length: the disk's real end
  int mediaType = 12;           // 0, 11 (removable media) or 12 (fixed media)
  int busType = 7;              // STORAGE_BUS_TYPE number
  bool removable = false;       // drive type 2 for its letters, RemovableMedia in the descriptor
  std::optional<std::string> vendor = std::string("QvEmu");
  std::optional<std::string> product = std::string("Emulated Disk");
  std::optional<std::string> revision = std::string("1.0");
  std::optional<std::string> serial = std::string("EMU0001");
  uint32_t bytesPerSector = 512;
  uint32_t heads = 255;
  uint32_t sectorsPerTrack = 63;
  std::optional<uint64_t> cylinders = std::nullopt;  // unset: size / cylinder bytes (a short last cylinder is cut off)
  bool geometryEx = true;             // false: only IOCTL_DISK_GET_DRIVE_GEOMETRY answers
  bool geometry = true;               // false: neither geometry query answers
  bool storageQuery = true;           // false: IOCTL_STORAGE_QUERY_PROPERTY fails
  bool inUse = false;                 // a mounted file system: exclusive (write) opens fail with 32
  bool readOnly = false;              // write-protected medium: writes fail with 19
};

class EmulatedMachine {
 public:
  EmulatedMachine();
  ~EmulatedMachine();
  EmulatedMachine(const EmulatedMachine&) = delete;
  EmulatedMachine& operator=(const EmulatedMachine&) = delete;

  const std::string& Folder() const { return folder_; }

  // Creates (or replaces) disk `number` as a sparse zero-filled image with its description;
  // returns the image file's path. Numbers may leave gaps and lie beyond 31.
  std::string AddDisk(unsigned number, const EmulatedDiskSpec& spec = {});
  std::string ImagePath(unsigned number) const;
  std::string DescriptionPath(unsigned number) const;

  // Writes bytes into a disk's image.
  void WriteBytes(unsigned disk, uint64_t offset, const void* data, size_t length);
  std::vector<uint8_t> ReadBytes(unsigned disk, uint64_t offset, size_t length) const;
  // Writes primary partition entry `slot` (1..4) of the disk's MBR and the 0x55AA signature.
  // Partitions of the FAT types 0x01 0x04 0x06 0x0B 0x0C 0x0E get drive letters from D: on.
  void AddPartition(unsigned disk, int slot, uint8_t type, uint32_t startSector,
                    uint32_t sectorCount);

  // Machine file entries (see platform/README.md); each call rewrites the file.
  void SetSystemDisk(unsigned disk);                // C: is partition 1 of this disk (never lockable)
  void SetManualLetters();                          // only explicit letters, no letters from tables
  void SetLetter(char letter, const std::string& value);  // "disk 2 partition 1", "type 5", ...
  void SetVolume(char letter, const std::string& key, const std::string& value);
  void SetMachineKey(const std::string& key, const std::string& value);

  // Lines the layer recorded in the machine folder ("flush disk 2", "reread disk 2", ...).
  std::vector<std::string> Events() const;

 private:
  void WriteMachineFile() const;

  std::string folder_;
  std::map<std::string, std::string> machineKeys_;
};

}  // namespace qvtest
