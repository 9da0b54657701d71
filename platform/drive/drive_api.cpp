// GetLogicalDrives, GetDriveTypeA, QueryDosDeviceA and the mount folders of lettered volumes.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#include "drive_letters.h"
#include "drive_table.h"
#include "qv/diskio.h"
#include "qv/winerror.h"

namespace {

// "X:", "X:\" or "X:/" (the root of a drive); false for anything else.
bool DriveRootLetter(LPCSTR path, bool allowRoot, char& letter) {
  // The tests run left to right: an empty string fails at isalpha, so path[1] is not read past its
  // end. The cast is needed because isalpha is undefined for negative char values.
  if (!path || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':') return false;
  const char* rest = path + 2;
  if (allowRoot && (*rest == '\\' || *rest == '/')) ++rest;
  if (*rest != '\0') return false;
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  return true;
}

// Mount points are written with octal escapes for blanks and the like.
std::string UnescapeMountField(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash counts as an escape only with three octal digits after it: "/mnt/my\040disk"
    // becomes "/mnt/my disk". Otherwise it is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string octal = field.substr(i + 1, 3);
      if (octal.size() == 3 && octal.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(octal, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// Compares device numbers, not names, so a device reached through a link is still found. The
// folder is written only on success.
bool RealMountPoint(const std::string& device, std::string& folder) {
  struct stat st {};
  if (device.empty() || stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
  const std::string wanted =
      std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, majorMinor, root, mountPoint;
    fields >> id >> parent >> majorMinor >> root >> mountPoint;
    // The root field must be "/", so a bind mount of a mere subfolder is passed over. The first
    // match wins.
    if (majorMinor == wanted && root == "/") {
      folder = UnescapeMountField(mountPoint);
      return true;
    }
  }
  return false;
}

}  // namespace

namespace qvp {

bool VolumeMountPoint(char letter, std::string& folder) {
  DriveLetter drive;
  const bool found = FindDriveLetter(letter, drive);
  // An emulated drive without a mount folder ends in the error below; the host's mounts are not
  // consulted for it.
  if (found && drive.emulated && drive.mountFolder && !drive.mountFolder->empty()) {
    folder = *drive.mountFolder;
    return true;
  }
  if (found && !drive.emulated && RealMountPoint(drive.partitionDevice, folder)) return true;
  SetLastError(ERROR_PATH_NOT_FOUND);
  return false;
}

}  // namespace qvp

QVAPI DWORD GetLogicalDrives(void) {
  DWORD mask = 0;
  // Bit 0 stands for A, so C and E together give 0x14.
  for (const auto& drive : qvp::ListDriveLetters()) mask |= 1u << (drive.letter - 'A');
  return mask;
}

QVAPI UINT GetDriveTypeA(LPCSTR rootPath) {
  char letter = 'C';  // no path: the current folder's drive
  if (rootPath && !DriveRootLetter(rootPath, true, letter)) return DRIVE_NO_ROOT_DIR;
  qvp::DriveLetter drive;
  if (!qvp::FindDriveLetter(letter, drive)) return DRIVE_NO_ROOT_DIR;
  return drive.driveType;
}

QVAPI DWORD QueryDosDeviceA(LPCSTR deviceName, LPSTR targetPath, DWORD max) {
  std::string list;  // NUL-separated, ends with a second NUL
  if (deviceName) {
    char letter = 0;
    qvp::DriveLetter drive;
    // Here the name must be the bare "D:"; with a trailing backslash it is refused.
    if (!DriveRootLetter(deviceName, false, letter) || !qvp::FindDriveLetter(letter, drive)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return 0;
    }
    list = qvp::DosDeviceTarget(drive);
    list += '\0';
  } else {
    for (const auto& drive : qvp::ListDriveLetters()) {
      list += drive.letter;
      list += ':';
      list += '\0';
    }
  }
  // Closes the list: C and D give "C:", NUL, "D:", NUL, NUL, which is 7 bytes. A single target
  // likewise ends in two NULs.
  list += '\0';
  // The size includes both closing NULs, and on failure nothing is written to the caller's buffer.
  if (!targetPath || list.size() > max) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(targetPath, list.data(), list.size());
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(list.size());
}
