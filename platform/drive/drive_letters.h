// What the file functions need to know of drive letters other than C: (the disk table answers).
#pragma once
#include <string>

namespace qvp {
// The Linux folder where the volume of this letter ('D'..'Z') is mounted; false with error 3 when
// the letter names no volume or the volume is not mounted.
bool VolumeMountPoint(char letter, std::string& folder);
}  // namespace qvp
