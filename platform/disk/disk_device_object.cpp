/*
 * Opens a whole disk, real or emulated, as a handle object and answers the control codes sent to
 * it. Open looks the disk up by number, tries for write access if the caller's rights include it,
 * falls back to reading where that is allowed, and then sets the byte range to the entire disk.
 * Writers exclude each other through O_EXCL on real disks and flock on emulated images. The disk
 * entry filled during Open feeds the later geometry, descriptor and device number answers, so it
 * has to be refreshed before the range is set.
 */
#include "disk_device_object.h"

#include <errno.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "disk_exclusive_open.h"
#include "disk_ioctl_answers.h"
#include "qv/fileapi.h"
#include "qv/winerror.h"
#include "qv/owned.h"

namespace qvp {

namespace {
// Fresh size and sector size from the open device; the listing only had sysfs.
void RefreshFromDevice(int fd, DiskEntry& disk) {
  uint64_t size = 0;
  // If an ioctl fails, the value from the listing stays in place.
  if (ioctl(fd, BLKGETSIZE64, &size) == 0) disk.size = size;
  int sectorSize = 0;
  if (ioctl(fd, BLKSSZGET, &sectorSize) == 0 && sectorSize > 0)
    disk.bytesPerSector = static_cast<uint32_t>(sectorSize);
  // Has to come last, because the cylinder count depends on both the size and the sector size read
  // above.
  disk.cylinders =
      CylindersForSize(disk.size, disk.heads, disk.sectorsPerTrack, disk.bytesPerSector);
}

// Whether a file system, swap area or other kernel user holds the disk or one of its partitions.
// Checked before this process's own volume locks let it open the disk without O_EXCL.
bool DiskUsedByKernel(const std::string& sysName) {
  namespace fs = std::filesystem;
  // Device numbers as "major:minor" text, such as "8:1", for the disk and its partitions. They are
  // compared with the mount table below.
  std::set<std::string> devices;
  std::error_code error;
  const fs::path base = fs::path("/sys/block") / sysName;
  // Does two things: records the directory's device number and tells whether another block device,
  // such as a device-mapper volume, sits on top of it.
  auto note = [&](const fs::path& dir) {
    std::ifstream dev(dir / "dev");
    std::string number;
    if (std::getline(dev, number)) devices.insert(number);
    return fs::exists(dir / "holders", error) && !fs::is_empty(dir / "holders", error);
  };
  if (note(base)) return true;
  // Partitions are the subdirectories of the disk that contain a "partition" file; other entries
  // such as "queue" are skipped.
  for (const auto& item : fs::directory_iterator(base, error))
    if (fs::exists(item.path() / "partition", error) && note(item.path())) return true;
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, majorMinor;
    // The third field of a mountinfo line is the device number: "36 35 8:1 / /mnt" gives "8:1".
    fields >> id >> parent >> majorMinor;
    if (devices.count(majorMinor)) return true;
  }
  std::ifstream swaps("/proc/swaps");
  for (std::string line; std::getline(swaps, line);) {
    // The device path is the first column, which ends at the first blank.
    const std::string device = line.substr(0, line.find(' '));
    // A match at position 0 is a prefix test, so swap on /dev/sda2 counts against sda.
    if (device == "/dev/" + sysName || device.rfind("/dev/" + sysName, 0) == 0) return true;
  }
  return false;
}

// Write access: the real disk with O_EXCL (or without it when only this process's own volume
// locks hold the disk), the emulated image with an exclusive flock.
int OpenForWriting(const DiskEntry& disk) {
  if (!disk.emulated) {
    int fd = OpenDeviceFile(disk.path, true, true);
    // O_EXCL also fails because of this process's own volume locks. Only then is a second open
    // without it considered, and only after the kernel's users have been ruled out.
    if (fd < 0 && GetLastError() == ERROR_SHARING_VIOLATION && HoldsVolumeLockOn(disk.path)) {
      if (DiskUsedByKernel(disk.sysName)) return (SetLastError(ERROR_SHARING_VIOLATION), -1);
      fd = OpenDeviceFile(disk.path, true, false);
    }
    return fd;
  }
  // The description of an emulated disk can declare it busy, which gives the same error as a real
  // disk in use.
  if (disk.inUse) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return -1;
  }
  // The owner closes the descriptor on the early return below; Release hands it to the caller once
  // the lock is held.
  OwnedFd fd(OpenDeviceFile(disk.path, true, false));
  if (!fd) return -1;
  // LOCK_NB makes a second writer fail at once instead of waiting. The lock belongs to this open
  // file, so another open in the same process conflicts too.
  if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return -1;
  }
  return fd.Release();
}
}  // namespace

std::shared_ptr<DiskDeviceObject> DiskDeviceObject::Open(unsigned number, DWORD access) {
  auto object = std::make_shared<DiskDeviceObject>();
  if (!FindDisk(number, object->disk_)) return nullptr;
  // An explicit request to write must succeed or the open fails. MAXIMUM_ALLOWED alone only tries,
  // and settles for reading.
  const bool mustWrite = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
  const bool mayWrite = mustWrite || (access & MAXIMUM_ALLOWED) != 0;
  int fd = -1;
  bool writable = false;
  if (mayWrite) {
    fd = OpenForWriting(object->disk_);
    writable = fd >= 0;
    // The most a caller may have: reading, when writing is refused.
    if (fd < 0 && mustWrite) return nullptr;
  }
  // Reached both for plain read access and after a refused MAXIMUM_ALLOWED attempt.
  if (fd < 0) fd = OpenDeviceFile(object->disk_.path, false, false);
  if (fd < 0) return nullptr;
  if (!object->disk_.emulated) RefreshFromDevice(fd, object->disk_);
  // Uses the size just refreshed, so reads and writes are bounded by the device rather than by the
  // older listing.
  object->SetRange(fd, 0, object->disk_.size, writable);
  return object;
}

// Write protection is a property of the medium and separate from the handle's access, so a
// protected disk can be opened and still refuse the write with its own error.
bool DiskDeviceObject::MayWrite() {
  if (disk_.readOnly) {
    SetLastError(ERROR_WRITE_PROTECT);
    return false;
  }
  return true;
}

bool DiskDeviceObject::RereadPartitionTable() {
  // An emulated disk has no kernel partition table, so the two steps are only logged, in the order
  // a real disk performs them.
  if (disk_.emulated) {
    RecordMachineEvent("flush disk " + std::to_string(disk_.number));
    RecordMachineEvent("reread disk " + std::to_string(disk_.number));
    return true;
  }
  if (fd() < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // Pending writes go out first, then the cached blocks are dropped, so the kernel reads the table
  // from the disk itself. Only the result of BLKRRPART decides success.
  fsync(fd());
  ioctl(fd(), BLKFLSBUF, 0);
  if (ioctl(fd(), BLKRRPART, 0) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

bool DiskDeviceObject::IoControl(DWORD code, const void* in, DWORD inSize, void* out,
                                 DWORD outSize, DWORD* returned) {
  // Cleared up front so that a failing request does not leave an old byte count behind.
  if (returned) *returned = 0;
  switch (code) {
    case IOCTL_DISK_GET_DRIVE_GEOMETRY:
      return AnswerGeometry(disk_, false, out, outSize, returned);
    case IOCTL_DISK_GET_DRIVE_GEOMETRY_EX:
      return AnswerGeometry(disk_, true, out, outSize, returned);
    case IOCTL_STORAGE_QUERY_PROPERTY:
      return AnswerStorageDescriptor(disk_, in, inSize, out, outSize, returned);
    case IOCTL_STORAGE_GET_DEVICE_NUMBER:
      // Partition number 0 stands for the whole disk.
      return AnswerDeviceNumber(disk_.number, 0, out, outSize, returned);
    case IOCTL_DISK_UPDATE_PROPERTIES:
      return RereadPartitionTable();
    default:
      // Codes with no disk-specific answer, such as volume locks, go to the base class.
      return KernelObject::IoControl(code, in, inSize, out, outSize, returned);
  }
}

}  // namespace qvp
