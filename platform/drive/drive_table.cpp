/*
 * Builds the list of drive letters afresh from the disk list on each call, so no state is kept
 * between calls. ListDriveLetters takes one of two paths: a real machine gives out letters in disk
 * and partition order, while an emulated one first takes the letters its settings name, then fills
 * the gaps, then lays volume settings over the result. Both paths read partition tables through
 * PartitionsOf and turn a partition into a DriveLetter through LetterOnDisk. DosDeviceTarget and
 * VolumeExtentsOf work on such an entry, and text set in its optional fields wins over values
 * derived from the disk.
 */
#include "drive_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <sstream>

#include "disk/disk_partition_table.h"
#include "disk/disk_settings_file.h"
#include "qv/winerror.h"
#include "qv/owned.h"

namespace qvp {

namespace {

std::vector<DiskPartition> PartitionsOf(const DiskEntry& disk) {
  const OwnedFd fd(open(disk.path.c_str(), O_RDONLY | O_CLOEXEC));
  // A disk that cannot be opened gives an empty list, which SystemLetter treats like a disk
  // without a table.
  if (!fd) return {};
  // Only a read of the full length counts as success, so a short read at the end of the disk is a
  // failure to the table reader.
  const auto read = [&fd](uint64_t offset, void* buffer, size_t length) {
    return pread(fd.Get(), buffer, length, static_cast<off_t>(offset)) ==
           static_cast<ssize_t>(length);
  };
  return ReadDiskPartitions(read, disk.bytesPerSector);
}

// "/dev/sdb1", "/dev/nvme0n1p1"; "" when the kernel made no device for the partition.
std::string RealPartitionDevice(const DiskEntry& disk, unsigned partition) {
  const bool digitEnd = !disk.sysName.empty() && std::isdigit(
      static_cast<unsigned char>(disk.sysName.back()));
  // A disk name that ends in a digit needs a "p" before the number: sdb and 1 give sdb1, nvme0n1
  // and 1 give nvme0n1p1.
  const std::string name = disk.sysName + (digitEnd ? "p" : "") + std::to_string(partition);
  struct stat st {};
  if (stat(("/sys/block/" + disk.sysName + "/" + name).c_str(), &st) != 0) return "";
  return "/dev/" + name;
}

DriveLetter LetterOnDisk(char letter, const DiskEntry& disk, const DiskPartition& partition) {
  DriveLetter drive;
  drive.letter = letter;
  drive.driveType = disk.removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
  drive.hasDisk = true;
  drive.disk = disk.number;
  drive.partition = partition.number;
  drive.startByte = partition.startByte;
  drive.lengthByte = partition.lengthByte;
  drive.diskPath = disk.path;
  drive.emulated = disk.emulated;
  // An image file has no kernel partitions, so partitionDevice stays empty there and the volume is
  // reached through diskPath, startByte and lengthByte.
  if (!disk.emulated) drive.partitionDevice = RealPartitionDevice(disk, partition.number);
  return drive;
}

// The system volume: partition 1 of the system disk, or the whole disk without a table.
DriveLetter SystemLetter(const std::vector<DiskEntry>& disks) {
  // These values stand when no disk is marked as the system disk: C: is still listed, with hasDisk
  // false.
  DriveLetter drive;
  drive.letter = 'C';
  drive.system = true;
  for (const auto& disk : disks) {
    if (!disk.systemDisk) continue;
    const auto partitions = PartitionsOf(disk);
    // Without partitions the volume is number 0, starts at byte 0 and is as long as the disk.
    DiskPartition whole{0, 0, 0, disk.size};
    const DiskPartition& used = partitions.empty() ? whole : partitions.front();
    drive = LetterOnDisk('C', disk, used);
    // LetterOnDisk returned a fresh entry, so the system mark is set again, and the type is fixed
    // even on a removable disk.
    drive.system = true;
    drive.driveType = DRIVE_FIXED;
    // There is no kernel device for partition 0, so the volume is opened through the whole disk's
    // device.
    if (!disk.emulated && partitions.empty()) drive.partitionDevice = disk.path;
  }
  return drive;
}

void ApplyExplicitLetter(DriveLetter& drive, const std::string& value,
                         const std::vector<DiskEntry>& disks) {
  std::istringstream words(value);
  std::string word;
  // "type 5" sets driveType 5 and leaves the letter without a disk. "disk 2 partition 3" picks
  // partition 3 of disk 2, and "disk 2" alone keeps the default partition 1.
  words >> word;
  if (word == "type") {
    unsigned type = DRIVE_FIXED;
    words >> type;
    drive.driveType = type;
    return;
  }
  if (word != "disk") return;  // "nodisk" and anything else: a fixed volume on no disk
  unsigned diskNumber = 0, partitionNumber = 1;
  std::string partitionWord;
  words >> diskNumber >> partitionWord >> partitionNumber;
  for (const auto& disk : disks) {
    if (disk.number != diskNumber) continue;
    // A partition the table does not have keeps its number but has start and length 0.
    DiskPartition chosen{partitionNumber, 0, 0, 0};
    for (const auto& p : PartitionsOf(disk))
      if (p.number == partitionNumber) chosen = p;
    // The whole entry is replaced, so only the letter carries over. If no disk has the number, the
    // entry stays without a disk.
    drive = LetterOnDisk(drive.letter, disk, chosen);
  }
}

void ApplyVolumeSettings(DriveLetter& drive, const DiskSettingsFile& machine) {
  const std::string prefix = std::string("volume.") + drive.letter + ".";
  drive.inUse = machine.Flag(prefix + "in_use", false);
  drive.openError = static_cast<DWORD>(machine.Number(prefix + "open_error", 0));
  drive.answersDeviceNumber = machine.Flag(prefix + "device_number", true);
  drive.extents = machine.Text(prefix + "extents");
  drive.dosDevice = machine.Text(prefix + "dos_device");
  drive.mountFolder = machine.Text(prefix + "mount");
}

std::vector<DriveLetter> EmulatedLetters(const std::string& folder,
                                         const std::vector<DiskEntry>& disks) {
  const DiskSettingsFile machine = DiskSettingsFile::Load(folder + "/machine.txt");
  // One slot per letter, A at index 0, keeps the result in letter order whichever step filled the
  // slot.
  std::vector<std::optional<DriveLetter>> byLetter(26);
  byLetter['C' - 'A'] = SystemLetter(disks);
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    const auto value = machine.Text(std::string("letter.") + letter);
    if (!value) continue;
    DriveLetter drive;
    drive.letter = letter;
    drive.emulated = true;
    ApplyExplicitLetter(drive, *value, disks);
    byLetter[letter - 'A'] = drive;
  }
  // A missing "letters" setting means "auto". Named letters are already in their slots, so with D:
  // named the first automatic partition gets E:.
  if (machine.Text("letters").value_or("auto") != "manual") {
    char next = 'D';
    for (const auto& disk : disks) {
      if (disk.systemDisk) continue;
      for (const auto& partition : PartitionsOf(disk)) {
        if (!PartitionTypeGetsLetter(partition.type)) continue;
        while (next <= 'Z' && byLetter[next - 'A']) ++next;
        if (next > 'Z') break;
        byLetter[next - 'A'] = LetterOnDisk(next, disk, partition);
      }
    }
  }
  std::vector<DriveLetter> letters;
  for (auto& drive : byLetter) {
    if (!drive) continue;
    // ApplyExplicitLetter may have replaced the entry and its mark, so every letter is marked here
    // before the settings are applied.
    drive->emulated = true;
    ApplyVolumeSettings(*drive, machine);
    letters.push_back(std::move(*drive));
  }
  return letters;
}

std::vector<DriveLetter> RealLetters(const std::vector<DiskEntry>& disks) {
  std::vector<DriveLetter> letters{SystemLetter(disks)};
  char next = 'D';
  for (const auto& disk : disks) {
    if (disk.systemDisk) continue;
    for (const auto& partition : PartitionsOf(disk)) {
      // A partition whose type gets no letter uses none up, and partitions after Z: are left out.
      if (!PartitionTypeGetsLetter(partition.type) || next > 'Z') continue;
      letters.push_back(LetterOnDisk(next++, disk, partition));
    }
  }
  return letters;
}

}  // namespace

std::vector<DriveLetter> ListDriveLetters() {
  const std::vector<DiskEntry> disks = ListDisks();
  const std::string folder = EmulatedMachineFolder();
  return folder.empty() ? RealLetters(disks) : EmulatedLetters(folder, disks);
}

bool FindDriveLetter(char letter, DriveLetter& drive) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (auto& entry : ListDriveLetters()) {
    if (entry.letter == letter) {
      drive = std::move(entry);
      return true;
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return false;
}

std::string DosDeviceTarget(const DriveLetter& drive) {
  if (drive.dosDevice) return *drive.dosDevice;
  if (drive.hasDisk)
    return "\\Device\\Harddisk" + std::to_string(drive.disk) + "\\Partition" +
           std::to_string(drive.partition);
  if (drive.driveType == DRIVE_CDROM) return "\\Device\\CdRom0";
  return std::string("\\Device\\Volume") + drive.letter;
}

bool VolumeExtentsOf(const DriveLetter& drive, std::vector<VolumeExtent>& extents) {
  // Cleared first, so a false return leaves the caller with an empty list.
  extents.clear();
  if (drive.extents) {
    if (*drive.extents == "none") return false;
    std::istringstream items(*drive.extents);
    for (std::string item; items >> item;) {
      VolumeExtent extent;
      char colon1 = 0, colon2 = 0;
      std::istringstream fields(item);
      // "2:1048576:4096" becomes disk 2, start 1048576, length 4096.
      fields >> extent.disk >> colon1 >> extent.startByte >> colon2 >> extent.lengthByte;
      if (fields.fail() && !fields.eof()) continue;
      extents.push_back(extent);
    }
    return !extents.empty();
  }
  if (!drive.hasDisk) return false;
  extents.push_back({drive.disk, drive.startByte, drive.lengthByte});
  return true;
}

}  // namespace qvp
