// The output structures of the disk and volume control codes, filled from the disk table.
// Each returns false with the Windows error set when the buffers do not fit.
#pragma once
#include <vector>

#include "disk_table.h"
#include "drive/drive_table.h"
#include "qv/diskio.h"

namespace qvp {

// FILE_DEVICE_DISK: what storage device numbers report as their device type.
constexpr DWORD kFileDeviceDisk = 7;

bool AnswerGeometry(const DiskEntry& disk, bool ex, void* out, DWORD outSize, DWORD* returned);
bool AnswerStorageDescriptor(const DiskEntry& disk, const void* in, DWORD inSize, void* out,
                             DWORD outSize, DWORD* returned);
bool AnswerDeviceNumber(unsigned disk, unsigned partition, void* out, DWORD outSize,
                        DWORD* returned);
bool AnswerDiskExtents(const std::vector<VolumeExtent>& extents, void* out, DWORD outSize,
                       DWORD* returned);

}  // namespace qvp
