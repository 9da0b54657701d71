// Opening disks and partitions exclusively. On the real machine O_EXCL makes the kernel refuse a
// device with a mounted file system; on an emulated machine an flock on the image plays that part.
// This process's own volume locks must not keep it from its disk, so they are remembered here.
#pragma once
#include <string>

namespace qvp {

// open() of a device or image with O_CLOEXEC; -1 with the Windows error set.
int OpenDeviceFile(const std::string& path, bool write, bool exclusive);

// Volume locks this process holds, by the path of the disk they lie on.
void NoteVolumeLockTaken(const std::string& diskPath);
void NoteVolumeLockReleased(const std::string& diskPath);
bool HoldsVolumeLockOn(const std::string& diskPath);

}  // namespace qvp
