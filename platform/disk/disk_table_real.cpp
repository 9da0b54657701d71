// The disks of the real machine, from sysfs only (listing never opens a disk): whole-disk block
// devices first, then loop devices that have a backing file.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "disk_table.h"
#include "qv/diskio.h"

namespace qvp {

namespace {
namespace fs = std::filesystem;

// Lists the host's disks by collecting names from /sys/block, sorting them by kind and then by
// name, and reading each one's attributes from its sysfs folder. A disk's number is only its
// position in that sorted list, so the sort decides which disk a caller reaches under a number.
// Attributes that cannot be read become an empty optional or a fallback, so one missing file does
// not drop the disk.
std::optional<std::string> ReadSysfsText(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string text;
  std::getline(in, text);
  return text;
}

// The fallback covers a missing file, an empty line and text that std::stoull rejects by throwing.
uint64_t ReadSysfsNumber(const std::string& path, uint64_t fallback) {
  const auto text = ReadSysfsText(path);
  if (!text || text->empty()) return fallback;
  try {
    return std::stoull(*text);
  } catch (...) {
    return fallback;
  }
}

// Order of the whole-disk kinds; -1 for devices that are no disks of the table.
int DiskKindRank(const std::string& name) {
  auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
  if (starts("sd")) return 0;
  if (starts("vd")) return 1;
  if (starts("hd")) return 2;
  // The search starts after the "n" of "nvme" itself, so the namespace nvme0n1 matches and the
  // controller nvme0 does not.
  if (starts("nvme") && name.find('n', 4) != std::string::npos) return 3;
  if (starts("mmcblk") && name.find("boot") == std::string::npos &&
      name.find("rpmb") == std::string::npos)
    return 4;
  if (starts("loop")) return 5;
  return -1;
}

// The order of the tests matters: USB and ATA disks are also called sdX, so the sysfs path is
// asked before the "sd" name falls back to SCSI.
int BusTypeOf(const std::string& name, const std::string& sysPath) {
  if (name.rfind("loop", 0) == 0) return BusTypeFileBackedVirtual;
  if (sysPath.find("/usb") != std::string::npos) return BusTypeUsb;
  if (name.rfind("nvme", 0) == 0) return BusTypeNvme;
  if (name.rfind("mmcblk", 0) == 0) return BusTypeSd;
  if (sysPath.find("/virtio") != std::string::npos) return BusTypeVirtual;
  if (sysPath.find("/ata") != std::string::npos) return BusTypeSata;
  if (name.rfind("sd", 0) == 0) return BusTypeScsi;
  if (name.rfind("hd", 0) == 0) return BusTypeAta;
  return BusTypeUnknown;
}

// The whole disk that holds the root file system ("vda" for /dev/vda1), or "".
std::string RootDiskName() {
  struct stat st {};
  if (stat("/", &st) != 0) return "";
  const std::string link = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                           std::to_string(minor(st.st_dev));
  std::error_code error;
  const fs::path target = fs::canonical(link, error);
  if (error) return "";
  // A partition's folder lies inside its disk's folder, as in .../vda/vda1, so the parent names
  // the disk. A root file system on an unpartitioned disk gives that disk's own name.
  if (fs::exists(target / "partition")) return target.parent_path().filename().string();
  return target.filename().string();
}

DiskEntry DescribeRealDisk(const std::string& name) {
  const std::string base = "/sys/block/" + name;
  DiskEntry disk;
  disk.sysName = name;
  disk.path = "/dev/" + name;
  std::error_code error;
  // The entry in /sys/block is a link; its resolved path shows the bus the disk hangs on. On
  // failure the path is empty and BusTypeOf decides by name alone.
  const std::string sysPath = fs::canonical(base, error).string();
  disk.bytesPerSector =
      static_cast<uint32_t>(ReadSysfsNumber(base + "/queue/logical_block_size", 512));
  if (disk.bytesPerSector == 0) disk.bytesPerSector = 512;
  disk.size = ReadSysfsNumber(base + "/size", 0) * 512;  // sysfs counts 512-byte units
  disk.removable = ReadSysfsNumber(base + "/removable", 0) != 0;
  disk.mediaType = disk.removable ? RemovableMedia : FixedMedia;
  disk.cylinders =
      CylindersForSize(disk.size, disk.heads, disk.sectorsPerTrack, disk.bytesPerSector);
  disk.busType = BusTypeOf(name, sysPath);
  if (name.rfind("loop", 0) == 0) {
    // The backing file is what tells one loop device from another.
    disk.product = "Loop Device";
    disk.serial = ReadSysfsText(base + "/loop/backing_file");
  } else {
    disk.vendor = ReadSysfsText(base + "/device/vendor");
    disk.product = ReadSysfsText(base + "/device/model");
    disk.revision = ReadSysfsText(base + "/device/rev");
    // Drivers keep these texts in different places: NVMe has firmware_rev instead of rev, and
    // virtio disks have the serial directly in the block folder.
    if (!disk.revision) disk.revision = ReadSysfsText(base + "/device/firmware_rev");
    disk.serial = ReadSysfsText(base + "/device/serial");
    if (!disk.serial) disk.serial = ReadSysfsText(base + "/serial");
    // An empty serial is treated as no serial.
    if (disk.serial && disk.serial->empty()) disk.serial.reset();
  }
  return disk;
}

// Shorter names come first, so sdz sorts before sdaa and loop2 before loop10.
bool NaturalLess(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}
}  // namespace

std::vector<DiskEntry> ListRealDisks() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& item : fs::directory_iterator("/sys/block", error)) {
    const std::string name = item.path().filename().string();
    const int rank = DiskKindRank(name);
    if (rank < 0) continue;
    // Rank 5 is a loop device; without a backing file it is not attached to anything.
    if (rank == 5 && !fs::exists(item.path() / "loop" / "backing_file")) continue;
    names.push_back(name);
  }
  // For example, loop3, vda, sdb and sda become sda, sdb, vda and loop3, numbered 0 to 3.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int ra = DiskKindRank(a), rb = DiskKindRank(b);
    return ra != rb ? ra < rb : NaturalLess(a, b);
  });
  const std::string rootDisk = RootDiskName();
  std::vector<DiskEntry> disks;
  for (const auto& name : names) {
    DiskEntry disk = DescribeRealDisk(name);
    // Taken before the push, so numbers run from 0 without gaps, and a disk that disappears shifts
    // the ones after it.
    disk.number = static_cast<unsigned>(disks.size());
    disk.systemDisk = name == rootDisk;
    disks.push_back(std::move(disk));
  }
  return disks;
}

}  // namespace qvp
