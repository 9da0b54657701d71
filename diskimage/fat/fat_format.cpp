// FatVolume: formatting (layout search, boot area, empty FAT and root, label and loader entries).
#include <cstring>

#include "access/disk_access.h"
#include "boot/loader_code_table.h"
#include "core/little_endian.h"
#include "fat/fat_names.h"
#include "fat/fat_volume.h"
#include "qv/timeapi.h"
#include "qv/winerror.h"

namespace {

// Media descriptor for a fixed disk, stored in the boot sector and kept in mediaByte_ for the
// mounted volume.
constexpr uint8_t kMediaFixed = 0xF8;
// A search that has not settled after this many steps never will.
constexpr int kMaxSearchSteps = 1000;

// Size in bytes of a FAT with n entries, where n includes the two reserved ones. FAT12 packs 12
// bits per entry and rounds up: 5 entries take 5 + 3 = 8 bytes.
uint64_t FatBytesFor(uint32_t fatType, uint64_t n) {
  if (fatType == Fat12) return n + (n + 1) / 2;
  return fatType == Fat16 ? 2 * n : 4 * n;
}

}  // namespace

// Searches for a FAT type and cluster size that agree with each other, since the cluster count
// decides the type but also depends on the space the FAT takes. Returns FatNone if nothing fits.
// The outputs are rewritten at each step, so they are meaningful only when a real type is
// returned.
uint32_t FatVolume::FormatParameters(uint32_t& reservedSectors, uint32_t& sectorsPerFat,
                                     uint32_t& rootDirSectors, uint32_t& sectorsPerCluster) {
  const uint64_t bps = BytesPerSector();
  const int64_t total = static_cast<int64_t>(volumeSize_ / bps);
  const bool preset = clusterSize_ != 0;
  uint64_t s = 2;
  if (preset) {
    // Rounds the preset up to a power of two sectors. With 512-byte sectors, 3000 bytes means 6
    // sectors and gives 8.
    const uint64_t wanted = (clusterSize_ + bps - 1) / bps;
    s = 1;
    while (s < wanted) s *= 2;
  }
  uint64_t rootEntries = rootDirCnt_;
  if (rootEntries == 0) {
    // By default there is one root entry per 128 sectors, limited to between 64 and 1024.
    rootEntries = static_cast<uint64_t>(total) / 128;
    if (rootEntries < 64) rootEntries = 64;
    if (rootEntries > 1024) rootEntries = 1024;
  }
  const uint64_t entriesPerSector = bps / 32;
  uint64_t rootSectors = (rootEntries + entriesPerSector - 1) / entriesPerSector;
  // Keeps the root from crowding out data on tiny volumes: with 512-byte sectors it may take at
  // most one sixteenth of the sectors.
  if (rootSectors > static_cast<uint64_t>(total) / entriesPerSector) {
    rootSectors = static_cast<uint64_t>(total) / entriesPerSector;
  }
  // The boot sector's root entry count is a 16-bit field.
  if (rootSectors * entriesPerSector > 0xFFFF) rootSectors = 0xFFFF / entriesPerSector;

  uint32_t type = Fat12;
  // Example with 12288 sectors of 512 bytes, two FATs, 6 root sectors and no preset: 2 sectors per
  // cluster give 6122 clusters, too many for FAT12. Doubling to 4 gives 3065 clusters with
  // 9-sector FATs, and FAT12 is returned.
  for (int step = 0; step < kMaxSearchSteps; ++step) {
    // The sectors-per-cluster field is one byte: 128 is the largest power of two it holds.
    if (s > 128) return FatNone;
    // FAT32 reserves room for the FSInfo and backup sectors, and its root directory lives in
    // ordinary clusters instead of a fixed region.
    const uint64_t reserved = type == Fat32 ? 32 : 1;
    const uint64_t root = type == Fat32 ? 0 : rootSectors;
    uint64_t f = 1, clusters = 0;
    // A larger FAT leaves fewer clusters to describe, so counting up stops at the smallest FAT
    // that covers them. Signed arithmetic keeps the comparison right when the volume is smaller
    // than its own metadata.
    for (;; ++f) {
      const int64_t meta = static_cast<int64_t>(reserved + fatNum_ * f + root);
      if (meta >= total - static_cast<int64_t>(s)) {
        clusters = 0;
        break;
      }
      clusters = static_cast<uint64_t>(total - meta) / s;
      if ((FatBytesFor(type, clusters + 2) + bps - 1) / bps <= f) break;
    }
    if (clusters < 4) return FatNone;
    reservedSectors = static_cast<uint32_t>(reserved);
    sectorsPerFat = static_cast<uint32_t>(f);
    rootDirSectors = static_cast<uint32_t>(root);
    sectorsPerCluster = static_cast<uint32_t>(s);
    const uint64_t clusterBytes = s * bps;
    if (type == Fat12) {
      if (clusters < 4085) return Fat12;
      // A preset cluster size cannot be doubled to lower the count, so the type moves up instead.
      // Otherwise clusters grow to 4096 bytes before FAT16 is tried from small clusters again.
      if (preset) {
        type = Fat16;
      } else if (clusterBytes < 4096) {
        s *= 2;
      } else {
        s = 2;
        type = Fat16;
      }
    } else if (type == Fat16) {
      // FAT16 with too few clusters would be taken for FAT12 by other systems, so clusters are
      // halved to raise the count, even a preset size.
      if (clusters <= 4095) {
        if (s > 1) {
          s /= 2;
        } else {
          s = 2;
          type = Fat12;
        }
      } else if (clusters < 65525) {
        return Fat16;
      } else if (preset) {
        type = Fat32;
      } else if (clusterBytes < (allowFat32_ ? 16384u : 65536u)) {
        s *= 2;
      } else {
        s = 8;
        type = Fat32;
      }
    } else {
      // Without FAT32 a small FAT32 count would halve the cluster back into the same state
      // forever; such a volume goes on as one that FAT32 may not hold.
      if (clusters <= 65535 && allowFat32_) {
        if (s > 1) {
          s /= 2;
        } else {
          s = 2;
          type = Fat16;
        }
      } else if (allowFat32_ && clusters < 0x0FFFFFFF) {
        return Fat32;
      } else if (clusterBytes >= 65536) {
        return FatNone;
      } else {
        s *= 2;
        // With a larger cluster the smaller types may fit again. On 48 MiB with a 512-byte preset
        // and FAT32 not allowed, the size becomes 1024 and the restarted search ends at FAT16.
        if (preset) type = Fat12;
      }
    }
  }
  return FatNone;
}

// Kinds 1 and 3 ask for a hidden partition, 2 and 3 for LBA addressing. The hidden code is the
// plain one plus 0x10, such as 0x06 and 0x16. LBA has no effect on FAT12 or on FAT16 volumes of up
// to 65535 sectors.
uint8_t FatVolume::PartitionTypeFor(uint32_t fatType, uint32_t kind, uint64_t totalSectors) {
  const bool hidden = kind == 1 || kind == 3;
  const bool lba = kind == 2 || kind == 3;
  switch (fatType) {
    case Fat12:
      return hidden ? 0x11 : 0x01;
    case Fat16:
      if (totalSectors <= 0xFFFF) return hidden ? 0x14 : 0x04;
      if (lba) return hidden ? 0x1E : 0x0E;
      return hidden ? 0x16 : 0x06;
    default:
      if (lba) return hidden ? 0x1C : 0x0C;
      return hidden ? 0x1B : 0x0B;
  }
}

// Settles the layout, takes it over into the volume's fields, then builds the whole reserved area
// in memory and writes it in one call. The fields change before the write, so after a failure they
// no longer describe the disk; Format unmounts in that case.
bool FatVolume::FormatBootArea(const uint8_t label11[11], uint32_t kind, bool bootable) {
  const uint32_t bps = BytesPerSector();
  const uint64_t total = volumeSize_ / bps;
  uint32_t reserved = 0, sectorsPerFat = 0, rootSectors = 0, sectorsPerCluster = 0;
  const uint32_t type = FormatParameters(reserved, sectorsPerFat, rootSectors, sectorsPerCluster);
  if (type == FatNone) return Fail(ERROR_INVALID_PARAMETER);

  const uint64_t firstData = static_cast<uint64_t>(fatNum_) * sectorsPerFat + reserved + rootSectors;
  fatType_ = type;
  clusterCount_ = static_cast<uint32_t>((total - firstData) / sectorsPerCluster);
  // Adding the partition index gives partitions formatted within the same tick different serial
  // numbers.
  volumeSerial_ = GetTickCount() * 64 + partitionIndex_;
  std::memcpy(label_, label11, 11);
  rootDirBytes_ = rootSectors * bps;
  mediaByte_ = kMediaFixed;
  dataOffset_ = firstData * bps;
  rootCluster_ = type == Fat32 ? 2 : -1;
  fsInfoSector_ = 0;
  fatBytes_ = sectorsPerFat * bps;
  reservedBytes_ = reserved * bps;
  fatCount_ = fatNum_;
  clusterBytes_ = sectorsPerCluster * bps;

  const uint32_t slotError = disk_->LoaderCode().SelectSlot(type == Fat32 ? LoaderCodeFat32 : LoaderCodeFat16);
  if (slotError != 0) return Fail(slotError);
  const LoaderCodeTable& slot = disk_->LoaderCode();
  const bool withCode = slot.SelectedSectors > 0 && slot.SelectedCode != nullptr;
  // Boot code goes in only on request, but even a volume that is not bootable may take its OEM
  // name from the slot's code below.
  const bool bootCode = bootable && withCode;

  HeapBuffer area;
  if (!area.Reserve(reservedBytes_, true)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  uint8_t* b = area.Data();
  if (bootCode) {
    std::memcpy(b, slot.SelectedCode, 3);
  } else {
    // A short jump over the parameter block, counted from its own end: 2 + 0x3C = 62 and 2 + 0x58
    // = 90, the offsets where code starts for FAT12/16 and for FAT32.
    const uint8_t jump[3] = {0xEB, static_cast<uint8_t>(type == Fat32 ? 0x58 : 0x3C), 0x90};
    std::memcpy(b, jump, 3);
  }
  if (slot.SelectedOemName != nullptr && slot.SelectedOemName[0] != 0) {
    // The field has a fixed width of 8 bytes without a terminator, which matches strncpy: shorter
    // names are padded with zeros.
    std::strncpy(reinterpret_cast<char*>(b + 3), slot.SelectedOemName, 8);
  } else if (withCode && slot.SelectedCode[3] != 0) {
    std::memcpy(b + 3, slot.SelectedCode + 3, 8);
  } else {
    std::memcpy(b + 3, "QVN_____", 8);
  }
  Put16(b + 11, bps);
  b[13] = static_cast<uint8_t>(sectorsPerCluster);
  Put16(b + 14, reserved);
  b[16] = static_cast<uint8_t>(fatNum_);
  Put16(b + 17, rootSectors * bps / 32);
  // The sector count goes into either the 16-bit or the 32-bit field, and the other one is 0.
  // FAT32 uses only the 32-bit field.
  const bool small = type != Fat32 && total <= 0xFFFF;
  Put16(b + 19, small ? static_cast<uint32_t>(total) : 0);
  b[21] = kMediaFixed;
  Put16(b + 22, type == Fat32 ? 0 : sectorsPerFat);
  Put16(b + 24, disk_->SectorsPerTrack());
  Put16(b + 26, disk_->Heads());
  Put32(b + 28, static_cast<uint32_t>((volumeStart_ - tableSectorOffset_) / bps));
  Put32(b + 32, small ? 0 : static_cast<uint32_t>(total));
  Put16(b + 510, 0xAA55);

  uint32_t loaderSectors = 1, fsInfo = 1, backup = 6;
  if (type != Fat32) {
    b[36] = 0x80;
    b[38] = 0x29;
    Put32(b + 39, volumeSerial_);
    std::memcpy(b + 43, label11, 11);
    std::memcpy(b + 54, type == Fat12 ? "FAT12   " : "FAT16   ", 8);
    // Copies only bytes 62 to 509, so the parameters written above and the signature at 510 stay
    // intact.
    if (bootCode) std::memcpy(b + 62, slot.SelectedCode + 62, 510 - 62);
  } else {
    // A loader of several sectors states in its own boot sector where it expects FSInfo and the
    // backup. Those places are adopted only if they fit the reserved area; otherwise the defaults
    // 1 and 6 stay and only the first loader sector is used.
    if (bootCode && slot.SelectedSectors >= 2) {
      const uint32_t codeFsInfo = Le16(slot.SelectedCode + 48);
      const uint32_t codeBackup = Le16(slot.SelectedCode + 50);
      uint32_t sectors = slot.SelectedSectors;
      bool fits;
      if (codeBackup == 0) {
        fits = codeFsInfo >= 1 && codeFsInfo < reserved;
        if (sectors > reserved) sectors = reserved;
      } else {
        // The backup and its companions must lie inside the reserved area too.
        fits = codeFsInfo >= 1 && codeFsInfo < reserved / 2 && codeFsInfo < codeBackup &&
               2 * codeBackup <= reserved;
        if (sectors > reserved / 2) sectors = reserved / 2;
      }
      if (fits) {
        loaderSectors = sectors;
        fsInfo = codeFsInfo;
        backup = codeBackup;
      }
    }
    fsInfoSector_ = fsInfo;
    Put32(b + 36, sectorsPerFat);
    Put32(b + 44, 2);
    Put16(b + 48, fsInfo);
    Put16(b + 50, backup);
    b[64] = 0x80;
    b[66] = 0x29;
    Put32(b + 67, volumeSerial_);
    std::memcpy(b + 71, label11, 11);
    std::memcpy(b + 82, "FAT32   ", 8);
    if (bootCode) std::memcpy(b + 90, slot.SelectedCode + 90, 510 - 90);
    // Ascending order matters, as backup sectors are copied from sectors already filled in. With
    // the default backup at 6, sector 6 repeats the boot sector, 7 repeats FSInfo, and those from
    // 12 on stay zero. FSInfo is tested first so that loader code cannot replace it.
    for (uint32_t sector = 1; sector < reserved; ++sector) {
      uint8_t* p = b + sector * bps;
      if (sector == fsInfo) {
        Put32(p, 0x41615252);
        Put32(p + 484, 0x61417272);
        // All ones in the free count and next-free fields mean "unknown", so readers work the
        // values out from the FAT.
        Put32(p + 488, 0xFFFFFFFF);
        Put32(p + 492, 0xFFFFFFFF);
        Put16(p + 510, 0xAA55);
      } else if (sector < loaderSectors) {
        std::memcpy(p, slot.SelectedCode + sector * kLoaderSectorBytes, kLoaderSectorBytes);
      } else if (sector < backup) {
        Put16(p + 510, 0xAA55);
      } else if (sector < 2 * backup) {
        std::memcpy(p, b + (sector - backup) * bps, bps);
      } else {
        break;
      }
    }
  }
  uint32_t length = reservedBytes_;
  if (!WriteBytes(b, length, 0)) return false;
  if (length != reservedBytes_) return Fail(ERROR_GEN_FAILURE);
  partitionType_ = PartitionTypeFor(type, kind, total);
  return true;
}

// Builds an empty root in memory and marks all of it dirty, so that the zeros get written over
// whatever the disk held. It must follow NewFat, because on FAT32 the root claims cluster 2 in the
// new table and lowers the free count by one.
bool FatVolume::NewRootDir() {
  ForgetNameIndex();
  DropParkedRootDir();
  uint32_t bytes = rootDirBytes_;
  if (fatType_ == Fat32) {
    if (!FatSet(2, kFatEnd)) return Fail(ERROR_INTERNAL_ERROR);
    --freeClusters_;
    if (nextFreeHint_ <= 2) nextFreeHint_ = 3;
    bytes = clusterBytes_;
    dirCluster_ = 2;
  } else {
    // The fixed root of FAT12 and FAT16 has no cluster chain, which -1 stands for.
    dirCluster_ = -1;
  }
  if (!dir_.Reserve(bytes, true)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  dirCapacity_ = bytes / kDirEntryBytes;
  dirUsed_ = 0;
  dirHasDeleted_ = false;
  MarkDirDirty(0, dirCapacity_);
  return true;
}

// Runs the boot area, FAT and root directory in that order, each step relying on the fields set by
// the one before. On failure the volume is unmounted, because its fields may describe a half-made
// layout.
bool FatVolume::Format(const char16_t* label, uint32_t kind, bool bootable) {
  // Taken once so that the loader entry and the label carry the same time.
  const FILETIME now = CurrentLocalFileTime();
  ClearLoadedDir();
  findPosition_ = -1;
  VolumeEntryInfo labelEntry;
  std::memset(&labelEntry, 0, sizeof(labelEntry));
  if (!NameToEntry(label != nullptr ? label : u"", labelEntry, false)) {
    Unmount();
    return false;
  }
  bool ok = FormatBootArea(labelEntry.ShortName, kind, bootable) && NewFat() && NewRootDir();
  const char16_t* program = disk_->LoaderCode().SelectedPrgName;
  // The loader program gets an entry without any cluster, a placeholder of size 0 with the system
  // attribute, added ahead of the label.
  if (ok && bootable && program != nullptr && program[0] != 0) {
    VolumeEntryInfo entry;
    std::memset(&entry, 0, sizeof(entry));
    ok = NameToEntry(program, entry, false);
    if (ok) {
      entry.Attributes = kAttrSystem;
      entry.CreationTime = entry.LastAccessTime = entry.LastWriteTime = now;
      ok = AddEntry(0, nullptr, nullptr, entry);
    }
  }
  if (ok) {
    labelEntry.Attributes = kAttrLabel;
    labelEntry.CreationTime = labelEntry.LastAccessTime = labelEntry.LastWriteTime = now;
    ok = AddEntry(0, nullptr, nullptr, labelEntry);
  }
  if (ok) ok = Volume::Format(label, kind, bootable);
  if (!ok) {
    // Read before Unmount so that the caller sees the error that stopped the format.
    const uint32_t error = disk_->GetError();
    Unmount();
    return Fail(error);
  }
  return true;
}
