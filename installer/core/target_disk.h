// The disk that a write is about to overwrite: how the operator is told which one it is, and the
// check that it is still the disk the scan recorded (a card pulled and another inserted shifts
// disk numbers between the scan and the write).
#pragma once
#include <QString>
#include <cstdint>

// "Disk <n>: <card type, or vendor and product>, <size> MB" from the disk's drive record.
QString DescribeTargetDisk(int32_t diskNum);

// True when disk diskNum, opened write-protected through an object of its own (so whatever the
// program's disk image object holds stays open), reports the size, product and serial texts of
// its drive record. False when it differs or cannot be read.
bool TargetDiskMatchesRecord(int32_t diskNum);
