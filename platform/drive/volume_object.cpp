/*
 * Serves reads, writes and control codes on the volume of a drive letter. Open looks the letter
 * up, opens the partition device or disk image, and hands the byte range to the DiskRangeObject
 * base; IoControl then sends each code to the lock, dismount or query code. They share locked_ and
 * lockFd_: Lock sets both, MayWrite lets writes through only while locked_ is set, and ReleaseLock
 * clears both for Unlock, Close and the destructor. Dismounting a locked real volume moves the
 * lock from the partition to the whole disk.
 */
#include "volume_object.h"

#include <errno.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "disk/disk_exclusive_open.h"
#include "disk/disk_ioctl_answers.h"
#include "qv/fileapi.h"
#include "qv/winerror.h"
#include "qv/owned.h"

namespace qvp {

namespace {

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

uint64_t DeviceSize(int fd) {
  uint64_t size = 0;
  // A failed size query gives 0, so the volume then has a range of length 0.
  return ioctl(fd, BLKGETSIZE64, &size) == 0 ? size : 0;
}
}  // namespace

std::shared_ptr<VolumeObject> VolumeObject::Open(char letter, DWORD access) {
  auto volume = std::make_shared<VolumeObject>();
  DriveLetter& drive = volume->drive_;
  if (!FindDriveLetter(letter, drive)) return nullptr;
  if (drive.openError != 0) {
    SetLastError(drive.openError);
    return nullptr;
  }
  // MAXIMUM_ALLOWED counts as asking to write. On the system volume the write wish is dropped
  // instead of refused, so the open can still succeed for reading.
  const bool write =
      (access & (GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED)) != 0 && !drive.system;
  if (drive.emulated) {
    int fd = -1;
    // A volume on no disk keeps fd -1 and still opens, so it can answer control codes.
    if (drive.hasDisk && (fd = OpenDeviceFile(drive.diskPath, write, false)) < 0) return nullptr;
    volume->SetRange(fd, drive.startByte, drive.lengthByte, write);
    return volume;
  }
  if (drive.partitionDevice.empty()) {
    // The root file system on no block device still answers as C:; other volumes need a device.
    if (!drive.system) return (SetLastError(ERROR_FILE_NOT_FOUND), nullptr);
    volume->SetRange(-1, 0, 0, false);
    return volume;
  }
  const int fd = OpenDeviceFile(drive.partitionDevice, write, false);
  if (fd < 0) return nullptr;
  // The partition device begins at the volume's first byte, so the range starts at 0; an image's
  // range starts at the partition's startByte.
  volume->SetRange(fd, 0, DeviceSize(fd), write);
  return volume;
}

VolumeObject::~VolumeObject() { ReleaseLock(); }

bool VolumeObject::Close() {
  ReleaseLock();
  return DiskRangeObject::Close();
}

bool VolumeObject::MayWrite() { return locked_ ? true : Fail(ERROR_ACCESS_DENIED); }

void VolumeObject::ReleaseLock() {
  if (lockFd_ >= 0) close(lockFd_);
  lockFd_ = -1;
  // Tested before locked_ is cleared, so each noted lock is noted as released once, even when
  // Close is followed by the destructor.
  if (locked_ && !drive_.emulated) NoteVolumeLockReleased(drive_.diskPath);
  locked_ = false;
}

bool VolumeObject::Lock() {
  // Locks are not counted: a second lock on the same handle fails and the first one stays.
  if (locked_) return Fail(ERROR_ACCESS_DENIED);
  if (drive_.system || drive_.inUse) return Fail(ERROR_SHARING_VIOLATION);
  if (drive_.emulated) {
    const std::string folder = EmulatedMachineFolder() + "/locks";
    // The result is not needed: the folder usually exists already, and a real failure shows when
    // the lock file is opened.
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/" + drive_.letter + ".lock";
    OwnedFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd) return (SetLastErrorFromErrno(), false);
    // flock belongs to this open of the file, so a second handle fails even in the same process.
    // The kernel drops the lock when the descriptor closes, so a left-over lock file blocks
    // nobody.
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return Fail(ERROR_SHARING_VIOLATION);
    // Without the release, OwnedFd would close the descriptor at the end of the block and drop the
    // lock.
    lockFd_ = fd.Release();
  } else {
    if (drive_.partitionDevice.empty()) return Fail(ERROR_SHARING_VIOLATION);
    lockFd_ = OpenDeviceFile(drive_.partitionDevice, false, true);
    if (lockFd_ < 0) return false;
    NoteVolumeLockTaken(drive_.diskPath);
  }
  locked_ = true;
  return true;
}

bool VolumeObject::Unlock() {
  if (!locked_) return Fail(ERROR_NOT_LOCKED);
  ReleaseLock();
  return true;
}

// Dismounting drops what the kernel knows of the disk: flush, then re-read its partition table.
bool VolumeObject::Dismount() {
  if (drive_.system) return Fail(ERROR_ACCESS_DENIED);
  if (drive_.emulated) {
    RecordMachineEvent(std::string("dismount ") + drive_.letter);
    if (drive_.hasDisk) {
      RecordMachineEvent("flush disk " + std::to_string(drive_.disk));
      RecordMachineEvent("reread disk " + std::to_string(drive_.disk));
    }
    return true;
  }
  if (!drive_.hasDisk) return Fail(ERROR_INVALID_FUNCTION);
  Flush();
  return RereadRealDisk();
}

bool VolumeObject::RereadRealDisk() {
  // The kernel refuses the re-read while a partition is open, our own lock included: the lock
  // moves to the whole disk (O_EXCL there keeps others out as well) and the volume's data closes.
  CloseRange();
  int diskFd;
  if (locked_) {
    close(lockFd_);
    // lockFd_ takes the new descriptor or the failure value, so the closed one is never closed
    // again. On failure the lock is lost, and the note and flag are put right below.
    lockFd_ = diskFd = OpenDeviceFile(drive_.diskPath, false, true);
    if (diskFd < 0) {
      NoteVolumeLockReleased(drive_.diskPath);
      locked_ = false;
      return false;
    }
  } else {
    diskFd = OpenDeviceFile(drive_.diskPath, false, false);
    if (diskFd < 0) return false;
  }
  // Pending writes go out and cached blocks are dropped before the table is read again.
  fsync(diskFd);
  ioctl(diskFd, BLKFLSBUF, 0);
  const bool reread = ioctl(diskFd, BLKRRPART, 0) == 0;
  // Done before the close below, which could change errno. While locked, diskFd is the lock itself
  // and stays open.
  if (!reread) SetLastErrorFromErrno();
  if (!locked_) close(diskFd);
  return reread;
}

bool VolumeObject::IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                             DWORD* returned) {
  // Set first, so a request that fails early reports 0 bytes.
  if (returned) *returned = 0;
  switch (code) {
    case FSCTL_LOCK_VOLUME:
      return Lock();
    case FSCTL_UNLOCK_VOLUME:
      return Unlock();
    case FSCTL_DISMOUNT_VOLUME:
      return Dismount();
    case IOCTL_STORAGE_GET_DEVICE_NUMBER:
      if (!drive_.hasDisk || !drive_.answersDeviceNumber) return Fail(ERROR_INVALID_FUNCTION);
      return AnswerDeviceNumber(drive_.disk, drive_.partition, out, outSize, returned);
    case IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS: {
      std::vector<VolumeExtent> extents;
      if (!VolumeExtentsOf(drive_, extents)) return Fail(ERROR_INVALID_FUNCTION);
      return AnswerDiskExtents(extents, out, outSize, returned);
    }
    case IOCTL_DISK_GET_DRIVE_GEOMETRY:
    case IOCTL_DISK_GET_DRIVE_GEOMETRY_EX:
    case IOCTL_STORAGE_QUERY_PROPERTY: {
      // The volume answers for the disk it lies on.
      DiskEntry disk;
      if (!drive_.hasDisk || !FindDisk(drive_.disk, disk)) return Fail(ERROR_INVALID_FUNCTION);
      if (code == IOCTL_STORAGE_QUERY_PROPERTY)
        return AnswerStorageDescriptor(disk, in, inSize, out, outSize, returned);
      return AnswerGeometry(disk, code == IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, out, outSize,
                            returned);
    }
    default:
      return KernelObject::IoControl(code, in, inSize, out, outSize, returned);
  }
}

}  // namespace qvp
