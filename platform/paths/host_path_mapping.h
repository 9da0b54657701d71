// Host paths inside the layer: the checks and the mapping behind qvp::HostPathToLinux.
#pragma once
#include <string>

#include "qv/wintypes.h"

namespace qvp {

// As HostPathToLinux; with allowWildcards, "*" and "?" may appear in the last component (searches).
bool MapHostPath(const std::string& hostPath, bool allowWildcards, std::string& linuxPath);

// The Windows code for a Linux path that does not exist: 2 when its folder exists, else 3.
DWORD MissingPathError(const std::string& linuxPath);

// The last component of a Linux path ("/a/b" -> "b", "/" -> "").
std::string LastComponent(const std::string& linuxPath);

}  // namespace qvp
