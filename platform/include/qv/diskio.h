// Disks, volumes and drive letters: device control codes and the structures they exchange.
#pragma once
#include "qv/wintypes.h"

// Defines the numeric codes and fixed binary layouts through which a caller questions disks and
// volumes. The caller passes a control code to DeviceIoControl with an input or output buffer,
// then reads the buffer back as the structure belonging to that code. Drive letters take a
// separate route through the last three functions. Since both sides see only raw bytes, field
// order and padding are part of the contract.
#define IOCTL_DISK_GET_DRIVE_GEOMETRY 0x00070000u
#define IOCTL_DISK_GET_DRIVE_GEOMETRY_EX 0x000700A0u
#define IOCTL_DISK_UPDATE_PROPERTIES 0x00070140u
// Codes follow the Windows layout of device type << 16, access << 14, function << 2 and transfer
// method: 0x002D1400 is device type 0x2D, function 0x500.
#define IOCTL_STORAGE_QUERY_PROPERTY 0x002D1400u
#define IOCTL_STORAGE_GET_DEVICE_NUMBER 0x002D1080u
#define IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS 0x00560000u
#define FSCTL_LOCK_VOLUME 0x00090018u
#define FSCTL_UNLOCK_VOLUME 0x0009001Cu
#define FSCTL_DISMOUNT_VOLUME 0x00090020u

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

typedef enum _MEDIA_TYPE { Unknown = 0, RemovableMedia = 11, FixedMedia = 12 } MEDIA_TYPE;

// The values skip 16, so they cannot serve as a dense array index.
typedef enum _STORAGE_BUS_TYPE {
  BusTypeUnknown = 0,
  BusTypeScsi = 1,
  BusTypeAtapi = 2,
  BusTypeAta = 3,
  BusType1394 = 4,
  BusTypeSsa = 5,
  BusTypeFibre = 6,
  BusTypeUsb = 7,
  BusTypeRAID = 8,
  BusTypeiScsi = 9,
  BusTypeSas = 10,
  BusTypeSata = 11,
  BusTypeSd = 12,
  BusTypeMmc = 13,
  BusTypeVirtual = 14,
  BusTypeFileBackedVirtual = 15,
  BusTypeNvme = 17
} STORAGE_BUS_TYPE;

// Capacity is the product of the four counts and needs 64 bits: 1000 * 255 * 63 * 512 is
// 8,225,280,000 bytes.
typedef struct _DISK_GEOMETRY {
  LARGE_INTEGER Cylinders;
  MEDIA_TYPE MediaType;
  DWORD TracksPerCylinder;
  DWORD SectorsPerTrack;
  DWORD BytesPerSector;
} DISK_GEOMETRY;

typedef struct _DISK_GEOMETRY_EX {
  DISK_GEOMETRY Geometry;
  LARGE_INTEGER DiskSize;
  BYTE Data[1];
} DISK_GEOMETRY_EX;

typedef struct _STORAGE_PROPERTY_QUERY {
  DWORD PropertyId;  // 0 = StorageDeviceProperty
  DWORD QueryType;   // 0 = PropertyStandardQuery
  BYTE AdditionalParameters[1];
} STORAGE_PROPERTY_QUERY;

typedef struct _STORAGE_DEVICE_DESCRIPTOR {
  DWORD Version;
  DWORD Size;
  BYTE DeviceType;
  BYTE DeviceTypeModifier;
  BOOLEAN RemovableMedia;
  BOOLEAN CommandQueueing;
  // As on Windows, the four offsets count bytes from the start of the descriptor, and 0 means the
  // string is absent.
  DWORD VendorIdOffset;
  DWORD ProductIdOffset;
  DWORD ProductRevisionOffset;
  DWORD SerialNumberOffset;
  STORAGE_BUS_TYPE BusType;
  DWORD RawPropertiesLength;
  BYTE RawDeviceProperties[1];
} STORAGE_DEVICE_DESCRIPTOR;

typedef struct _STORAGE_DEVICE_NUMBER {
  DWORD DeviceType;
  DWORD DeviceNumber;
  DWORD PartitionNumber;
} STORAGE_DEVICE_NUMBER;

typedef struct _DISK_EXTENT {
  DWORD DiskNumber;
  LARGE_INTEGER StartingOffset;
  LARGE_INTEGER ExtentLength;
} DISK_EXTENT;

// Extents is the first of NumberOfDiskExtents entries, so size the buffer as 8 + 24 * n bytes:
// three extents take 80.
typedef struct _VOLUME_DISK_EXTENTS {
  DWORD NumberOfDiskExtents;
  DISK_EXTENT Extents[1];
} VOLUME_DISK_EXTENTS;

#ifdef __cplusplus
static_assert(sizeof(DISK_GEOMETRY) == 24, "DISK_GEOMETRY layout");
// 24 + 8 + 1 is 33 bytes, rounded up to 40 by the 8-byte alignment.
static_assert(sizeof(DISK_GEOMETRY_EX) == 40, "DISK_GEOMETRY_EX layout");
static_assert(sizeof(STORAGE_DEVICE_NUMBER) == 12, "STORAGE_DEVICE_NUMBER layout");
// Four padding bytes follow DiskNumber so that StartingOffset is 8-byte aligned.
static_assert(sizeof(DISK_EXTENT) == 24, "DISK_EXTENT layout");
static_assert(sizeof(VOLUME_DISK_EXTENTS) == 32, "VOLUME_DISK_EXTENTS layout");
#endif

QV_EXTERN_C_BEGIN
QVAPI BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inSize,
                           LPVOID outBuffer, DWORD outSize, LPDWORD bytesReturned, void* overlapped);
// Bit n set = drive letter 'A' + n exists.
QVAPI DWORD GetLogicalDrives(void);
// rootPath is "X:\" (or "X:"); answers DRIVE_* values.
QVAPI UINT GetDriveTypeA(LPCSTR rootPath);
// deviceName "X:" -> "\Device\HarddiskN\PartitionM" (NUL-terminated list, returns chars stored).
QVAPI DWORD QueryDosDeviceA(LPCSTR deviceName, LPSTR targetPath, DWORD max);
QV_EXTERN_C_END
