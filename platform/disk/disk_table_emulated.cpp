// The disks of an emulated machine: <folder>/disks/disk<N>.img with the description disk<N>.txt.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "disk_settings_file.h"
#include "disk_table.h"
#include "qv/owned.h"

namespace qvp {

namespace {
// Builds the disk list of an emulated machine by scanning its disks folder for description files
// and pairing each with the image of the same number. The number taken from the file name is
// written back in plain decimal to find the image, so disk07.txt pairs with disk7.img. Size comes
// from the image, everything else from the description or its defaults.
bool ParseDiskNumber(const std::string& fileName, unsigned& number) {
  const std::string prefix = "disk", suffix = ".txt";
  // The length test rejects "disk.txt" and keeps the subtraction below from wrapping around, as
  // prefix and suffix can no longer overlap.
  if (fileName.size() <= prefix.size() + suffix.size() || fileName.rfind(prefix, 0) != 0 ||
      fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string digits =
      fileName.substr(prefix.size(), fileName.size() - prefix.size() - suffix.size());
  // Six digits at most, so std::stoul cannot run out of range.
  if (digits.empty() || digits.size() > 6 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  number = static_cast<unsigned>(std::stoul(digits));
  return true;
}

// An image that is a block device (a loop device a test made, linked into the machine) has the
// device's size; a file has its length.
uint64_t ImageSize(const std::string& path, const struct stat& st) {
  if (!S_ISBLK(st.st_mode)) return static_cast<uint64_t>(st.st_size);
  uint64_t size = 0;
  const OwnedFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return 0;
  // A failed query counts as size 0; the disk stays in the list.
  if (ioctl(fd.Get(), BLKGETSIZE64, &size) != 0) size = 0;
  return size;
}

// Zero and values beyond 32 bits give the fallback, which keeps a zero out of the geometry handed
// to CylindersForSize.
uint32_t Positive32(const DiskSettingsFile& d, const char* key, uint32_t fallback) {
  const uint64_t value = d.Number(key, fallback);
  return (value == 0 || value > 0xFFFFFFFFull) ? fallback : static_cast<uint32_t>(value);
}
}  // namespace

std::vector<DiskEntry> ListEmulatedDisks(const std::string& folder) {
  std::vector<DiskEntry> disks;
  const DiskSettingsFile machine = DiskSettingsFile::Load(folder + "/machine.txt");
  const std::optional<std::string> systemDisk = machine.Text("system_disk");
  std::error_code error;
  // With the error code, a missing disks folder gives an empty list instead of an exception.
  for (const auto& item : std::filesystem::directory_iterator(folder + "/disks", error)) {
    unsigned number = 0;
    if (!ParseDiskNumber(item.path().filename().string(), number)) continue;
    const DiskSettingsFile d = DiskSettingsFile::Load(item.path().string());
    DiskEntry disk;
    disk.number = number;
    disk.emulated = true;
    disk.path = folder + "/disks/disk" + std::to_string(number) + ".img";
    struct stat st {};
    if (stat(disk.path.c_str(), &st) != 0) continue;  // a description without its image
    disk.size = ImageSize(disk.path, st);
    disk.mediaType = static_cast<int>(d.Number("media", 12));
    disk.busType = static_cast<int>(d.Number("bus", 0));
    disk.removable = d.Flag("removable", false);
    disk.vendor = d.Text("vendor");
    disk.product = d.Text("product");
    disk.revision = d.Text("revision");
    disk.serial = d.Text("serial");
    disk.bytesPerSector = Positive32(d, "bytes_per_sector", 512);
    disk.heads = Positive32(d, "heads", 255);
    disk.sectorsPerTrack = Positive32(d, "sectors_per_track", 63);
    // The default needs size, heads, sectors and sector size set first. For example, 32 MiB with
    // 255 x 63 x 512 bytes per cylinder makes 4 whole cylinders.
    disk.cylinders = d.Number(
        "cylinders",
        CylindersForSize(disk.size, disk.heads, disk.sectorsPerTrack, disk.bytesPerSector));
    disk.geometryEx = d.Flag("geometry_ex", true);
    disk.geometry = d.Flag("geometry", true);
    disk.storageQuery = d.Flag("storage_query", true);
    disk.inUse = d.Flag("in_use", false);
    disk.readOnly = d.Flag("read_only", false);
    disk.systemDisk = systemDisk && *systemDisk == std::to_string(number);
    disks.push_back(std::move(disk));
  }
  // Directory iteration has no defined order, but callers are promised number order.
  std::sort(disks.begin(), disks.end(),
            [](const DiskEntry& a, const DiskEntry& b) { return a.number < b.number; });
  return disks;
}

}  // namespace qvp
