/*
 * Attaches a temporary backing file to a free loop device and undoes both on destruction. A failed
 * step in the constructor leaves an object whose Ok() is false and whose error_ says why, and the
 * methods that need the device then return early. ShowPartitions works on the kernel's device
 * nodes through the descriptor kept in fd_, while PhysicalDriveNumber looks for the same device
 * through the Win32-style disk calls and recognises it by size and backing path.
 */
#include "testing/loop_device.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <sys/file.h>

#include <linux/fs.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "qv/win.h"

namespace qvtest {

namespace {
std::string BackingFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return (tmp && *tmp) ? tmp : "/var/tmp";
}

// Tests run in parallel processes, and a new loop device shifts the disk numbers and drive letters
// that another test has just looked up; so a process holds this machine-wide lock while it has any
// loop device of its own.
std::mutex holdersLock;
// Counts the LoopDevice objects of this process: the lock is taken when it goes from 0 to 1 and
// given up when it returns to 0, so a test may hold several devices without blocking itself.
int holders = 0;
int lockFd = -1;

void AcquireMachineLock() {
  std::lock_guard<std::mutex> guard(holdersLock);
  if (holders++ > 0) return;
  lockFd = open("/var/tmp/qv-test-loop-devices.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // flock waits until the other process is done; a signal can interrupt that wait, which then
  // starts again.
  if (lockFd >= 0)
    while (flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

void ReleaseMachineLock() {
  std::lock_guard<std::mutex> guard(holdersLock);
  if (--holders > 0) return;
  // Closing the descriptor gives up the flock. O_CLOEXEC at the open keeps a program started by
  // Run from holding on to it.
  if (lockFd >= 0) close(lockFd);
  lockFd = -1;
}
}  // namespace

std::string LoopDevice::UnavailableReason() {
  if (geteuid() != 0) return "the tests do not run as root";
  const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control < 0) return std::string("/dev/loop-control: ") + std::strerror(errno);
  const int free = ioctl(control, LOOP_CTL_GET_FREE);
  // Saved because close may change errno before the message is built.
  const int err = errno;
  close(control);
  if (free < 0) return std::string("no free loop device: ") + std::strerror(err);
  return "";
}

LoopDevice::LoopDevice(uint64_t size, const std::vector<uint8_t>& firstBytes) : size_(size) {
  // Taken before any step that can fail: the early returns below still leave a constructed object,
  // whose destructor releases the lock once.
  AcquireMachineLock();
  std::string pattern = BackingFolder() + "/qv-loop-XXXXXX";
  const int file = mkstemp(pattern.data());
  if (file < 0) {
    error_ = "cannot create a backing file: " + std::string(std::strerror(errno));
    return;
  }
  // Set only once the file exists, so the destructor unlinks nothing otherwise.
  backing_ = pattern;
  if (ftruncate(file, static_cast<off_t>(size)) != 0 ||
      (!firstBytes.empty() &&
       pwrite(file, firstBytes.data(), firstBytes.size(), 0) !=
           static_cast<ssize_t>(firstBytes.size()))) {
    error_ = "cannot fill the backing file: " + std::string(std::strerror(errno));
    close(file);
    return;
  }
  const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control < 0) {
    error_ = "/dev/loop-control: " + std::string(std::strerror(errno));
    close(file);
    return;
  }
  // Another test may take the free device first; try again then.
  for (int attempt = 0; attempt < 20 && fd_ < 0; ++attempt) {
    const int number = ioctl(control, LOOP_CTL_GET_FREE);
    if (number < 0) {
      error_ = "no free loop device: " + std::string(std::strerror(errno));
      break;
    }
    const std::string path = "/dev/loop" + std::to_string(number);
    const int device = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (device < 0) continue;
    if (ioctl(device, LOOP_SET_FD, file) != 0) {
      // Kept as the reason if no later attempt succeeds; a successful one clears it.
      error_ = path + ": " + std::strerror(errno);
      close(device);
      continue;
    }
    loop_info64 info{};
    info.lo_flags = LO_FLAGS_PARTSCAN;  // lets BLKRRPART work as on a real disk
    std::strncpy(reinterpret_cast<char*>(info.lo_file_name), backing_.c_str(),
                 LO_NAME_SIZE - 1);
    ioctl(device, LOOP_SET_STATUS64, &info);
    fd_ = device;
    number_ = number;
    device_ = path;
    error_.clear();
  }
  close(control);
  // The attached device holds its own reference to the backing file, so this descriptor is no
  // longer needed.
  close(file);
}

LoopDevice::~LoopDevice() {
  // Detaches before the backing file is unlinked, and releases the lock last, so that waiting
  // processes do not start while this device is still being taken down.
  if (fd_ >= 0) {
    ioctl(fd_, LOOP_CLR_FD, 0);
    close(fd_);
  }
  if (!backing_.empty()) unlink(backing_.c_str());
  ReleaseMachineLock();
}

namespace {
// Device nodes appear a moment after the kernel adds the partition.
bool NodeAppears(const std::string& path) {
  // Looks 50 times, 20 ms apart, so a missing node costs about one second.
  for (int i = 0; i < 50; ++i) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Runs a program without a shell; its exit status, or -1.
int Run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // execvp takes non-const pointers but does not modify the texts; they belong to arguments, which
  // outlives the call.
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. 127 follows the shell's convention for a command not found,
    // and ShowPartitions reads it as partx not being installed.
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

bool LoopDevice::ShowPartitions() {
  addedByPartx_ = false;
  if (!Ok()) return false;
  if (ioctl(fd_, BLKRRPART, 0) != 0) {
    error_ = device_ + ": the kernel refused to re-read the table: " + std::strerror(errno);
    return false;
  }
  // Partition 1 stands for the whole table here, so a table whose first slot is empty does not
  // count as shown.
  if (NodeAppears(PartitionPath(1))) return true;
  const int status = Run({"partx", "-a", device_});
  if (status != 0) {
    error_ = status == 127 ? "partx (util-linux) is not installed"
                           : "partx -a " + device_ + " failed with status " + std::to_string(status);
    return false;
  }
  if (!NodeAppears(PartitionPath(1))) {
    error_ = "partx -a made no " + PartitionPath(1);
    return false;
  }
  addedByPartx_ = true;
  return true;
}

namespace {
// Size alone could match another disk, so the serial number must also equal the backing file's
// path; the size is compared first and settles most mismatches with one query.
bool IsDevice(HANDLE disk, uint64_t size, const std::string& backing) {
  DISK_GEOMETRY_EX geometry{};
  DWORD returned = 0;
  if (!DeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry,
                       sizeof geometry, &returned, nullptr) ||
      geometry.DiskSize.QuadPart != static_cast<LONGLONG>(size))
    return false;
  // All zeros asks for the standard query of the device descriptor.
  STORAGE_PROPERTY_QUERY query{};
  BYTE descriptor[2048] = {};
  // One byte less than the buffer is offered, so the last byte stays zero and the serial text
  // always ends inside the array.
  if (!DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor,
                       sizeof descriptor - 1, &returned, nullptr))
    return false;
  STORAGE_DEVICE_DESCRIPTOR header;
  // Copied out because a byte array need not be aligned for the structure.
  std::memcpy(&header, descriptor, sizeof header);
  return header.SerialNumberOffset != 0 && header.SerialNumberOffset < sizeof descriptor &&
         backing == reinterpret_cast<const char*>(descriptor) + header.SerialNumberOffset;
}
}  // namespace

std::optional<unsigned> LoopDevice::PhysicalDriveNumber() const {
  if (!Ok()) return std::nullopt;
  std::error_code error;
  // Resolves symbolic links in the temporary folder's path, since the comparison in IsDevice is of
  // exact text.
  const std::string backing = std::filesystem::canonical(backing_, error).string();
  // Tries numbers 0 to 63 in up to five passes with 0.1 s between them; numbers that do not open
  // are skipped, as they may have gaps.
  for (int pass = 0; pass < 5; ++pass) {
    for (unsigned number = 0; number < 64; ++number) {
      const std::string name = "\\\\.\\PhysicalDrive" + std::to_string(number);
      HANDLE disk = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
      if (disk == INVALID_HANDLE_VALUE) continue;
      const bool found = IsDevice(disk, size_, backing);
      CloseHandle(disk);
      if (found) return number;
    }
    usleep(100000);
  }
  return std::nullopt;
}

}  // namespace qvtest
