/*
 * Gives the device interface defaults that do nothing, report success and leave their output
 * arguments unchanged, so a derived device overrides what it supports.
 */
#include "device/disk_device.h"

bool DiskDevice::GetDiskNumList(uint32_t&, uint32_t) { return true; }
bool DiskDevice::Open(uint32_t, bool, bool, uint32_t&) { return true; }
bool DiskDevice::Close() { return true; }
bool DiskDevice::Read(void*, uint32_t&, uint64_t) { return true; }
bool DiskDevice::Write(const void*, uint32_t&, uint64_t) { return true; }
bool DiskDevice::GetInfo(int64_t&, uint32_t&, uint32_t&, WideString&) { return true; }
