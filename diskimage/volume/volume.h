// The volume layer: one abstract class; FatVolume is its one implementation.
// A volume binds itself to one partition of the open disk, keeps a current directory and
// confines every raw access to the partition's byte range.
#pragma once
#include <cstdint>

#include "core/wide_string.h"
#include "qv/wintypes.h"

class DiskAccess;

// One directory entry as a volume reports it, and the data of a new file handed to it.
struct VolumeEntryInfo {
  char16_t Name[256];     // long name, or the 8.3 name as base, dot and extension; 0-terminated
  uint8_t ShortName[11];  // as stored in the entry, space-padded
  uint32_t Attributes;
  uint64_t Size;
  FILETIME CreationTime;
  FILETIME LastAccessTime;
  FILETIME LastWriteTime;
};

struct VolumeInfoRecord {
  uint32_t Format;  // 1 = FAT
  char16_t Label[32];
  uint32_t PartitionType;
  uint64_t VolumeSize;
  uint64_t DataSize;
  uint64_t FreeSize;
};

struct VolumeCheckRecord {
  uint32_t Format;  // 1 = FAT
  uint32_t CheckResult;
  uint32_t ClusterSize;
  uint32_t TotalClusters;
  uint32_t TotalDirCnt;
  uint64_t DirBytes;
  uint32_t DirClusters;
  uint32_t TotalFileCnt;
  uint64_t FileBytes;
  uint32_t FileClusters;
  uint32_t FreeClusters;
  uint32_t BadClusters;
  uint32_t DirSlackClusters;
  uint32_t FileSlackClusters;
  uint32_t InvalidDirEntries;
  uint32_t MultipleClusters;
  uint32_t UnassignedClusters;
  uint32_t DamagedFileCnt;
  uint32_t DamagedDirCnt;
};

enum VolumeKind : uint32_t { VolumeKindNone = 0, VolumeKindFat = 1 };

class Volume {
 public:
  explicit Volume(DiskAccess* disk) : disk_(disk) {}
  virtual ~Volume() = default;
  Volume(const Volume&) = delete;
  Volume& operator=(const Volume&) = delete;

  // The fourteen operations, in their fixed order. All return a success flag; on failure the
  // disk's last error holds the Windows error code.
  virtual bool Mount(uint32_t partitionIndex);
  virtual bool Unmount() = 0;
  virtual bool Format(const char16_t* label, uint32_t kind, bool bootable);
  virtual bool SetCurrentDir(const char16_t* path);
  virtual bool Flush() = 0;
  virtual bool GetVolumeInfo(VolumeInfoRecord& info) = 0;
  virtual bool Check(VolumeCheckRecord& record) = 0;
  virtual bool FindNext(bool restart, uint32_t attributeMask, VolumeEntryInfo& info) = 0;
  virtual bool GetEntryInfo(const char16_t* name, VolumeEntryInfo& info) = 0;
  virtual bool ChangeDir(const char16_t* path, bool create) = 0;
  virtual bool DeleteDir(const char16_t* name) = 0;
  virtual bool WriteFileFromHandle(HANDLE host, const VolumeEntryInfo& info, const char16_t* name,
                                   bool overwrite) = 0;
  virtual bool ReadFileToHandle(HANDLE host, const char16_t* name, VolumeEntryInfo& info) = 0;
  virtual bool DeleteFile(const char16_t* name) = 0;

  // An absolute path with leading and trailing "\", "." and ".." components collapsed.
  bool NormalisePath(const char16_t* path, WideString& out);
  // name = text after the last "\"; directory = the text before it, normalised.
  bool SplitPath(const char16_t* path, WideString& directory, WideString& name);
  // Offsets and lengths relative to the volume start, confined to [0, volume size).
  bool ReadBytes(void* buffer, uint32_t& length, uint64_t offset);
  bool WriteBytes(const void* buffer, uint32_t& length, uint64_t offset);

  // Error and progress forwarding to the disk. Fail() stores the code and returns false.
  bool Fail(uint32_t code);
  // False (with 1223 stored) when the operator cancelled.
  bool StartProgress(uint64_t total);
  bool AdvanceProgress(uint64_t bytes);

  uint32_t kind_ = VolumeKindNone;
  DiskAccess* disk_;
  uint32_t partitionIndex_ = 0;
  uint64_t volumeSize_ = 0;
  uint64_t volumeStart_ = 0;
  uint64_t tableSectorOffset_ = 0;
  uint8_t partitionType_ = 0;
  uint64_t progressPosition_ = 0;
  WideString currentDir_;
  bool bound_ = false;
};
