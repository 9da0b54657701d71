// A FAT12, FAT16 or FAT32 file system inside one partition. The whole FAT and one directory (the
// loaded directory) live in memory; nothing reaches the disk before Flush, except the boot area that
// Format writes at once.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/heap_buffer.h"
#include "core/wide_string.h"
#include "fat/fat_dir_entry.h"
#include "volume/volume.h"

enum FatTypeValue : uint32_t { FatNone = 0, Fat12 = 1, Fat16 = 2, Fat32 = 3 };

// FAT entry values as FatGet reports them.
constexpr int32_t kFatFree = 0;
constexpr int32_t kFatEnd = -1;
constexpr int32_t kFatBad = -9;

// The partition type bytes whose partitions carry a FAT volume, hidden forms included.
bool IsFatPartitionType(uint32_t type);


class FatVolume : public Volume {
 public:
  explicit FatVolume(DiskAccess* disk);
  ~FatVolume() override;

  bool Mount(uint32_t partitionIndex) override;
  bool Unmount() override;
  bool Format(const char16_t* label, uint32_t kind, bool bootable) override;
  bool SetCurrentDir(const char16_t* path) override;
  bool Flush() override;
  bool GetVolumeInfo(VolumeInfoRecord& info) override;
  bool Check(VolumeCheckRecord& record) override;
  bool FindNext(bool restart, uint32_t attributeMask, VolumeEntryInfo& info) override;
  bool GetEntryInfo(const char16_t* name, VolumeEntryInfo& info) override;
  bool ChangeDir(const char16_t* path, bool create) override;
  bool DeleteDir(const char16_t* name) override;
  bool WriteFileFromHandle(HANDLE host, const VolumeEntryInfo& info, const char16_t* name,
                           bool overwrite) override;
  bool ReadFileToHandle(HANDLE host, const char16_t* name, VolumeEntryInfo& info) override;
  bool DeleteFile(const char16_t* name) override;

  // ---- Mount, FAT table and clusters ----
  bool RequireMounted(bool needsLoadedDir);
  bool ReadBootSector();
  bool LoadFat();
  bool FlushFat();
  bool NewFat();
  int32_t FatGet(uint32_t cluster) const;
  bool FatSet(uint32_t cluster, int32_t value);
  bool ResizeChain(uint32_t& first, uint64_t size);
  bool ChainBytes(uint32_t first, uint64_t& bytes);
  bool ReadClusters(void* buffer, uint32_t& length, int32_t& cluster);
  bool WriteClusters(const void* buffer, uint32_t& length, int32_t& cluster);
  uint64_t ClustersFor(uint64_t bytes) const;

  // ---- Format ----
  uint32_t FormatParameters(uint32_t& reservedSectors, uint32_t& sectorsPerFat,
                            uint32_t& rootDirSectors, uint32_t& sectorsPerCluster);
  bool FormatBootArea(const uint8_t label11[11], uint32_t kind, bool bootable);
  static uint8_t PartitionTypeFor(uint32_t fatType, uint32_t kind, uint64_t totalSectors);
  bool NewRootDir();

  // ---- Directories and names ----
  bool LoadDir(int32_t cluster);
  bool FlushDir();
  bool NextEntry(uint32_t& position, uint32_t* firstCluster, uint32_t* firstIndex,
                 uint32_t* entryCount, VolumeEntryInfo* info, uint32_t mask);
  bool FindEntry(const char16_t* name, uint32_t* firstCluster, uint32_t* firstIndex,
                 uint32_t* entryCount, VolumeEntryInfo* info);
  bool AddEntry(uint32_t firstCluster, uint32_t* firstIndex, uint32_t* entryCount,
                const VolumeEntryInfo& info);
  void SetEntry(uint32_t firstIndex, uint32_t entryCount, uint32_t firstCluster,
                const VolumeEntryInfo* info);
  void DeleteEntries(uint32_t firstIndex, uint32_t count);
  // written, when given, receives the new directory's cluster as written.
  bool NewSubdir(VolumeEntryInfo& info, uint32_t& cluster, HeapBuffer* written = nullptr);
  bool TakeNewDir(uint32_t cluster, HeapBuffer& written);
  bool DeleteTree(uint32_t cluster);
  bool NameToEntry(const char16_t* name, VolumeEntryInfo& info, bool makeTail);
  static uint32_t MapAttributes(uint32_t value) { return value & 0x37; }

  // ---- Files, volume info and check ----
  bool CheckDir(int32_t cluster, VolumeCheckRecord& counters, uint8_t* useCounts);
  bool CheckChain(uint32_t first, VolumeCheckRecord& counters, uint8_t* useCounts, uint64_t& bytes);
  void CheckSummary(VolumeCheckRecord& counters, const uint8_t* useCounts);

  uint8_t* DirEntry(uint32_t index) const { return dir_.Data() + index * kDirEntryBytes; }
  uint32_t BytesPerSector() const;

  // The volume's layout from its boot sector, its whole FAT in memory, the one directory loaded,
  // then the search position and the settings for names and formatting.
  uint32_t fatType_ = FatNone;
  uint32_t volumeSerial_ = 0;
  uint8_t label_[11];
  uint8_t mediaByte_ = 0;
  uint32_t rootDirBytes_ = 0;
  int32_t rootCluster_ = -1;
  uint32_t fatBytes_ = 0;
  uint32_t reservedBytes_ = 0;
  uint32_t fatCount_ = 0;
  uint32_t clusterBytes_ = 0;
  uint32_t clusterCount_ = 0;
  uint64_t dataOffset_ = 0;
  bool fatDirty_ = false;
  HeapBuffer fat_;
  uint32_t nextFreeHint_ = 0;
  uint32_t freeClusters_ = 0;
  bool dirDirty_ = false;
  HeapBuffer dir_;
  int32_t dirCluster_ = -1;
  uint32_t dirCapacity_ = 0;
  uint32_t dirUsed_ = 0;
  bool dirHasDeleted_ = false;
  WideString loadedDirPath_;
  int32_t findPosition_ = -1;
  bool useLongNames_ = true;
  bool allowFat32_ = true;
  uint32_t fatNum_ = 2;
  uint32_t clusterSize_ = 0;
  uint32_t rootDirCnt_ = 0;

 private:
  bool TransferClusters(void* buffer, uint32_t& length, int32_t& cluster, bool write);
  bool LoadedDirIsSet() const;
  void ClearLoadedDir();
  void CompactDir();
  bool FindFreeTail(uint8_t shortName[11], uint32_t baseKept);
  bool ShortNameInUse(const uint8_t shortName[11]) const;
  void ForgetNameIndex() {
    nameIndexValid_ = false;
    nameIndexHasDuplicates_ = false;
    nameIndex_.clear();
  }
  bool BuildNameIndex();
  // Marks entries [first, first + count) as changed since the last load or write.
  void MarkDirDirty(uint32_t first, uint32_t count);
  void MarkDirClean();
  void ParkRootDir();
  bool UnparkRootDir();
  void DropParkedRootDir();
  bool CopyChainFromHost(HANDLE host, uint32_t& first, uint64_t size);
  // One directory of CheckDir and DeleteTree; the subdirectories to visit next are appended.
  bool CheckDirEntries(int32_t cluster, VolumeCheckRecord& counters, uint8_t* useCounts,
                       std::vector<uint32_t>& subdirs);
  bool DeleteDirContents(uint32_t cluster, std::vector<uint32_t>& subdirs);
  bool UpdateFsInfo();

  // FAT32: the sector of the free-cluster summary (0 = none).
  uint32_t fsInfoSector_ = 0;

  // Lookups by name in the loaded directory: upper-cased name -> first entry index of its group.
  // Rebuilt lazily after a load, a deletion or a compaction; kept up to date while entries are added.
  std::unordered_map<std::u16string, uint32_t> nameIndex_;
  bool nameIndexValid_ = false;
  // Two groups of the same name (a damaged directory): a deletion rebuilds the index.
  bool nameIndexHasDuplicates_ = false;

  // The entries written since the last load or write: FlushDir writes only the clusters (or the
  // sectors of a fixed root) that hold them.
  uint32_t dirtyFirst_ = UINT32_MAX;
  uint32_t dirtyEnd_ = 0;

  // The root directory as it was when the walk left it for a subdirectory (written, so equal to
  // the disk), with its name index: walking back to the root takes it instead of reading and
  // indexing the whole root again. Any load of the root drops it.
  struct ParkedRoot {
    bool valid = false;
    HeapBuffer entries;
    int32_t cluster = -1;
    uint32_t capacity = 0;
    uint32_t used = 0;
    std::unordered_map<std::u16string, uint32_t> nameIndex;
    bool nameIndexValid = false;
    bool nameIndexHasDuplicates = false;
  } parkedRoot_;
};
