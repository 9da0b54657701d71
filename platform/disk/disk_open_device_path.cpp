// "\\.\PhysicalDriveN" and "\\.\X:" through the disk table.
#include <strings.h>

#include <cctype>

#include "disk_device_object.h"
#include "drive/volume_object.h"
#include "handles/kernel_object.h"
#include "qv/winerror.h"

namespace qvp {

namespace {
bool ParseDiskNumber(const std::string& name, unsigned& number) {
  static const std::string prefix = "PhysicalDrive";
  // One to six digits must follow the prefix, whose case is ignored. The limit keeps the number at
  // 999999 or below, so the sum cannot overflow.
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 6 ||
      strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) != 0)
    return false;
  number = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    // "PhysicalDrive12" gives 1, then 12. "PhysicalDrive1x" fails with 1 left in number, so
    // callers use it only on success.
    number = number * 10 + static_cast<unsigned>(name[i] - '0');
  }
  return true;
}
}  // namespace

// Expects the name without its "\\.\" prefix. A name of neither form sets the error here;
// otherwise a null object leaves the error to the Open that returned it.
HANDLE OpenDevicePath(const std::string& name, DWORD access, DWORD /*share*/, DWORD /*creation*/,
                      DWORD /*flags*/) {
  std::shared_ptr<KernelObject> object;
  unsigned number = 0;
  if (ParseDiskNumber(name, number)) {
    object = DiskDeviceObject::Open(number, access);
  } else if (name.size() == 2 && name[1] == ':' &&
             std::isalpha(static_cast<unsigned char>(name[0]))) {
    object = VolumeObject::Open(name[0], access);
  } else {
    SetLastError(ERROR_FILE_NOT_FOUND);
  }
  return object ? RegisterHandle(object) : INVALID_HANDLE_VALUE;
}

}  // namespace qvp
