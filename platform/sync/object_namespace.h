// Where named objects live: one file per name in the namespace folder, which is "objects" in the
// emulated machine's folder, else /dev/shm/qvplatform (shared by every user, like the Windows global
// namespace of a single-session machine).
#pragma once
#include <string>

#include "qv/wintypes.h"

namespace qvp {

// The namespace folder, created when missing; "" with the last error set when it cannot be made.
std::string ObjectNamespaceFolder();

// The file name for a Windows object name: the prefixes "Global\" and "Local\" name the same
// namespace; any other "\" fails with ERROR_PATH_NOT_FOUND, a name longer than MAX_PATH with
// ERROR_FILENAME_EXCED_RANGE. Bytes outside [A-Za-z0-9_-] are written as %XX, so every name is one
// safe file name and names stay case-sensitive as on Windows.
bool ObjectFileName(const std::string& objectName, std::string& fileName);

}  // namespace qvp
