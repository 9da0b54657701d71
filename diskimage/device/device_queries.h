// Questions the direct device asks Windows about disks, volumes and drive letters.
// Every handle opened here is closed again before the function returns.
#pragma once
#include <cstdint>
#include <functional>

#include "qv/win.h"

// The bit (first + i -> bit i) of the disk that holds the volume of this drive letter, or 0 when
// the letter is no local disk volume or its disk lies outside the 32 disks from first.
uint32_t DriveLetterDiskBit(uint32_t first, char letter);

// The disk of an open volume as a bit in the window first .. first + 31 (0 when outside it).
bool QueryVolumeDiskBit(HANDLE volume, uint32_t first, uint32_t& bit);

// Reads the disk number N from a DOS device target "\Device\HarddiskN\...".
bool DiskNumberFromDosDevice(const char* target, uint32_t& number);

// The bit of disk number in the window first .. first + 31, else 0.
uint32_t DiskBitInWindow(uint64_t number, uint32_t first);

bool QueryDiskSize(HANDLE disk, uint32_t& mediaType, int64_t& size);

// Reads length bytes (at most 4096) at offset; true only when all of them arrive.
bool ProbeRead(HANDLE disk, uint64_t offset, uint32_t length);

// The disk size that a geometry without a size of its own stands for. Small geometries are rounded
// down to whole cylinders, so the real end is looked for with probe(offset, length), at most one
// cylinder beyond the geometry.
using ProbeFunction = std::function<bool(uint64_t offset, uint32_t length)>;
int64_t DiskSizeFromGeometry(const DISK_GEOMETRY& geometry, const ProbeFunction& probe);

// Bus type and the identification text ("vendor\nproduct\nrevision\nserial\n") of a disk.
bool QueryStorageProperty(HANDLE disk, uint32_t& busType, char* text, uint32_t capacity);

// The text part of QueryStorageProperty from a storage device descriptor of descriptorSize bytes.
void BuildPropertyText(const uint8_t* descriptor, uint32_t descriptorSize, char* text,
                       uint32_t capacity);
