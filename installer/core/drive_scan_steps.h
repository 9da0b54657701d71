// The steps of the drive scan that need no window: the scan options of the settings file, the disk
// open, the device texts, and which fixed disks the drive tree shows.
#pragma once
#include <QString>
#include <cstdint>

#include "drive_record.h"
#include "vb_boolean.h"

// OPTIONS/SHOWFIXEDDRIVES and OPTIONS/SEARCHNOTMOUNTEDDRIVES; 0 for a missing key or file. A value
// that is no number returns 1 and leaves that option and the ones after it 0.
int32_t ReadScanOptions(int32_t& showFixed, int32_t& probeAll);

// Opens disk i write-protected: with its volumes locked (accessible), else raw. 0 open, 1 not open.
int32_t OpenScanDisk(int32_t diskNum, VbBoolean& accessible);

// The storage bus name of a bus type number ("Unknown" for numbers outside the table).
QString BusTypeName(int32_t busType);

// Reads the open disk's bus name and its four identification texts: 0 all read, 1 texts
// incomplete, 2 the library call failed (texts untouched).
int32_t ReadDeviceInfo(QString& BusType, QString& VendorID, QString& ProductID,
                       QString& ProductRevision, QString& SerialNumber);
// Splits "vendor\nproduct\nrevision\nserial\n" into the four texts, each trimmed of spaces; a
// field without its line feed and the ones after it stay as they are. 0 all four, else 1.
int32_t SplitDevicePropertyText(const QString& text, QString& VendorID, QString& ProductID,
                                QString& ProductRevision, QString& SerialNumber);

// Whether the tree shows fixed disk i under the show-fixed option: 0 none, 1 USB and PCMCIA disks,
// 2 all.
VbBoolean IsFixedDriveShown(int32_t showFixed, int32_t diskNum);
