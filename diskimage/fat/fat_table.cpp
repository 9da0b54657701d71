// FatVolume: mounting, the in-memory FAT, cluster chains and cluster transfers.
#include <cstring>

#include "access/disk_access.h"
#include "core/little_endian.h"
#include "fat/fat_volume.h"
#include "qv/winerror.h"

bool IsFatPartitionType(uint32_t type) {
  switch (type) {
    case 0x01: case 0x04: case 0x06: case 0x0B: case 0x0C: case 0x0E:
    // These are the types above with 0x10 added.
    case 0x11: case 0x14: case 0x16: case 0x1B: case 0x1C: case 0x1E:
      return true;
    default:
      return false;
  }
}

namespace {

// Bytes a FAT of n entries occupies.
uint64_t FatBytesFor(uint32_t fatType, uint64_t n) {
  // Two FAT12 entries share three bytes, rounded up for an odd count: 5 entries take 8 bytes.
  if (fatType == Fat12) return n + (n + 1) / 2;
  return fatType == Fat16 ? 2 * n : 4 * n;
}

}  // namespace

FatVolume::FatVolume(DiskAccess* disk) : Volume(disk) {
  kind_ = VolumeKindFat;
  std::memcpy(label_, "NO NAME    ", 11);
}

FatVolume::~FatVolume() { Unmount(); }

uint32_t FatVolume::BytesPerSector() const { return disk_->BytesPerSector(); }

// Rounds up: 4097 bytes need two clusters of 4096. A cluster size of 0 gives 0 instead of a
// division.
uint64_t FatVolume::ClustersFor(uint64_t bytes) const {
  return clusterBytes_ == 0 ? 0 : (bytes + clusterBytes_ - 1) / clusterBytes_;
}

// True does not mean that a FAT volume is in use: a partition of another type, or one whose
// contents cannot be loaded, gives true as well. The boot sector comes first because it sets the
// sizes and offsets the two loads need.
bool FatVolume::Mount(uint32_t partitionIndex) {
  if (!Volume::Mount(partitionIndex)) return false;
  findPosition_ = -1;
  if (!IsFatPartitionType(partitionType_)) return true;
  if (ReadBootSector() && LoadFat() && LoadDir(-1)) {
    if (loadedDirPath_.AssignWide(u"\\")) return true;
    disk_->SetError(ERROR_NOT_ENOUGH_MEMORY);
  }
  Unmount();
  return disk_->GetError() != ERROR_NOT_ENOUGH_MEMORY;
}

// Drops the FAT and the directory buffers without writing them, so Flush has to come first if
// changes are to last. The destructor goes this way too.
bool FatVolume::Unmount() {
  DropParkedRootDir();
  fat_.Free();
  fatDirty_ = false;
  ClearLoadedDir();
  dir_.Free();
  dirCapacity_ = 0;
  fatType_ = FatNone;
  findPosition_ = -1;
  return true;
}

bool FatVolume::Flush() {
  // The directory goes first: writing it may grow its chain, which changes the FAT.
  if (!FlushDir()) return false;
  return FlushFat();
}

// FatNone is the mark of an unmounted volume; needsLoadedDir also asks for a loaded directory.
bool FatVolume::RequireMounted(bool needsLoadedDir) {
  if (fatType_ == FatNone) return Fail(ERROR_NOT_DOS_DISK);
  if (needsLoadedDir && !LoadedDirIsSet()) return Fail(ERROR_DIRECTORY);
  return true;
}

bool FatVolume::ReadBootSector() {
  const uint32_t bps = BytesPerSector();
  HeapBuffer sector;
  if (!sector.Reserve(bps, true)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  uint32_t length = bps;
  if (!ReadBytes(sector.Data(), length, 0)) return false;
  if (length != bps) return Fail(ERROR_GEN_FAILURE);
  const uint8_t* b = sector.Data();
  const bool jumpOk = (b[0] == 0xEB && b[2] == 0x90) || b[0] == 0xE9;
  if (!jumpOk || Le16(b + 11) != bps || b[13] == 0 || Le16(b + 14) == 0 ||
      Le16(b + 510) != 0xAA55) {
    return Fail(ERROR_NOT_DOS_DISK);
  }
  const uint64_t sectorsPerCluster = b[13];
  const uint64_t reserved = Le16(b + 14);
  const uint64_t fatCopies = b[16];
  // 32 bytes per entry, rounded up to sectors: 512 entries fill 32 sectors of 512 bytes.
  const uint64_t rootDirSectors = (static_cast<uint64_t>(Le16(b + 17)) * 32 + bps - 1) / bps;
  uint64_t sectorsPerFat = Le16(b + 22);
  // A 16-bit field of 0 means the value is in the wider field, here and for the sector total.
  if (sectorsPerFat == 0) sectorsPerFat = Le32(b + 36);
  uint64_t totalSectors = Le16(b + 19);
  if (totalSectors == 0) totalSectors = Le32(b + 32);
  const uint64_t firstData = reserved + fatCopies * sectorsPerFat + rootDirSectors;
  // The comparison keeps the unsigned subtraction from wrapping when the areas before the data
  // exceed the volume.
  const uint64_t clusters = firstData < totalSectors ? (totalSectors - firstData) / sectorsPerCluster : 0;

  // The cluster count alone decides the type: 4084 is FAT12, 4085 FAT16 and 65525 FAT32.
  fatType_ = clusters < 4085 ? Fat12 : clusters < 65525 ? Fat16 : Fat32;
  volumeSerial_ = 0;
  std::memcpy(label_, "NO NAME    ", 11);
  if (fatType_ != Fat32) {
    if (b[38] == 0x29) {
      volumeSerial_ = Le32(b + 39);
      std::memcpy(label_, b + 43, 11);
    }
    rootDirBytes_ = static_cast<uint32_t>(rootDirSectors * bps);
    // -1 stands for the fixed root area, which has no cluster chain.
    rootCluster_ = -1;
  } else {
    // FAT32 has 28 more bytes of fields before this block, so 38 becomes 66 and the rest moves
    // with it.
    if (b[66] == 0x29) {
      volumeSerial_ = Le32(b + 67);
      std::memcpy(label_, b + 71, 11);
    }
    rootDirBytes_ = 0;
    rootCluster_ = static_cast<int32_t>(Le32(b + 44));
    // A sector outside the reserved area is not used; 0 tells UpdateFsInfo to do nothing.
    fsInfoSector_ = Le16(b + 48) < reserved ? Le16(b + 48) : 0;
  }
  const bool versionOk = fatType_ != Fat32 || Le16(b + 42) == 0;
  mediaByte_ = b[21];
  const uint64_t fatBytes = sectorsPerFat * bps;
  const bool layoutOk = versionOk && firstData < totalSectors && clusters >= 4 && fatCopies >= 1 &&
                        fatCopies <= 3 && (fatType_ == Fat32 ? rootCluster_ >= 2 : rootDirBytes_ != 0) &&
                        fatBytes <= 0xFFFFFFF0u;  // a FAT must fit the in-memory buffer
  if (!layoutOk) {
    fatType_ = FatNone;
    return Fail(ERROR_NOT_DOS_DISK);
  }
  fatBytes_ = static_cast<uint32_t>(fatBytes);
  reservedBytes_ = static_cast<uint32_t>(reserved * bps);
  fatCount_ = static_cast<uint32_t>(fatCopies);
  clusterBytes_ = static_cast<uint32_t>(sectorsPerCluster * bps);
  clusterCount_ = static_cast<uint32_t>(clusters);
  dataOffset_ = firstData * bps;
  return true;
}

bool FatVolume::LoadFat() {
  fatDirty_ = false;
  fat_.Free();
  nextFreeHint_ = 0;
  freeClusters_ = 0;
  // A FAT that cannot lie inside the volume is refused before its buffer is allocated; the read
  // would fail the same way.
  if (reservedBytes_ >= volumeSize_) return Fail(ERROR_SECTOR_NOT_FOUND);
  if (fatBytes_ > volumeSize_ - reservedBytes_) return Fail(ERROR_GEN_FAILURE);
  if (!fat_.Reserve(fatBytes_ + 4, false)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  std::memset(fat_.Data() + fatBytes_, 0, 4);
  uint32_t length = fatBytes_;
  if (!ReadBytes(fat_.Data(), length, reservedBytes_)) {
    fat_.Free();
    return false;
  }
  if (length != fatBytes_) {
    fat_.Free();
    return Fail(ERROR_GEN_FAILURE);
  }
  const uint64_t entries = static_cast<uint64_t>(clusterCount_) + 2;
  // FatGet and FatSet check the cluster number but not the buffer size, so the FAT must prove
  // large enough here for the two reserved entries and all clusters.
  if (FatBytesFor(fatType_, entries) > fatBytes_ || fat_.Data()[0] != mediaByte_ ||
      FatGet(1) != kFatEnd) {
    fat_.Free();
    return Fail(ERROR_NOT_DOS_DISK);
  }
  // Counting downwards leaves the hint at the lowest free cluster.
  for (uint32_t cluster = clusterCount_ + 1; cluster >= 2; --cluster) {
    if (FatGet(cluster) == kFatFree) {
      ++freeClusters_;
      nextFreeHint_ = cluster;
    }
  }
  return true;
}

bool FatVolume::FlushFat() {
  if (!fatDirty_ || fat_.Data() == nullptr) return true;
  // The copies lie one after another behind the reserved sectors. fatDirty_ is cleared after the
  // last one, so the next flush repeats a failed write in full.
  for (uint32_t copy = 0; copy < fatCount_; ++copy) {
    uint32_t length = fatBytes_;
    if (!WriteBytes(fat_.Data(), length, reservedBytes_ + static_cast<uint64_t>(copy) * fatBytes_)) {
      return false;
    }
    if (length != fatBytes_) return Fail(ERROR_GEN_FAILURE);
  }
  fatDirty_ = false;
  return UpdateFsInfo();
}

// Other systems trust the FAT32 free-cluster summary; once the FAT changed it must say the truth.
bool FatVolume::UpdateFsInfo() {
  if (fatType_ != Fat32 || fsInfoSector_ == 0) return true;
  const uint32_t bps = BytesPerSector();
  HeapBuffer sector;
  if (!sector.Reserve(bps, true)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  const uint64_t offset = static_cast<uint64_t>(fsInfoSector_) * bps;
  uint32_t length = bps;
  if (!ReadBytes(sector.Data(), length, offset)) return false;
  uint8_t* p = sector.Data();
  // Without both signatures this is no summary sector; it is left as it is, which counts as
  // success.
  if (length != bps || Le32(p) != 0x41615252 || Le32(p + 484) != 0x61417272) return true;
  if (Le32(p + 488) == freeClusters_ && Le32(p + 492) == 0xFFFFFFFF) return true;
  Put32(p + 488, freeClusters_);
  // 0xFFFFFFFF says that the next free cluster is unknown, so no stale hint is left behind.
  Put32(p + 492, 0xFFFFFFFF);
  length = bps;
  if (!WriteBytes(p, length, offset)) return false;
  if (length != bps) return Fail(ERROR_GEN_FAILURE);
  return true;
}

bool FatVolume::NewFat() {
  if (!fat_.Reserve(fatBytes_ + 4, true)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  uint8_t* f = fat_.Data();
  f[0] = mediaByte_;
  // Entries 0 and 1 are reserved: with the media byte they fill 3, 4 or 8 bytes. The data entries
  // must be zero for the free count set here to hold.
  const uint32_t ones = fatType_ == Fat12 ? 2 : fatType_ == Fat16 ? 3 : 7;
  std::memset(f + 1, 0xFF, ones);
  freeClusters_ = clusterCount_;
  nextFreeHint_ = 0;
  fatDirty_ = true;
  return true;
}

// Brings the three entry widths to one set of values. The top of the range turns negative, so
// FAT12 0xFF8 to 0xFFF become -8 to -1 and return kFatEnd, while 0xFF7 becomes -9. A cluster out
// of range or a missing FAT gives kFatBad.
int32_t FatVolume::FatGet(uint32_t cluster) const {
  if (cluster > clusterCount_ + 1 || fat_.Data() == nullptr) return kFatBad;
  const uint8_t* f = fat_.Data();
  int32_t value;
  switch (fatType_) {
    case Fat12: {
      // Cluster 5 starts at byte 5 + 2 = 7 and, being odd, uses the upper 12 bits of that word.
      const uint32_t word = Le16(f + cluster + cluster / 2);
      value = static_cast<int32_t>((cluster & 1) ? word >> 4 : word & 0xFFF);
      if (value >= 0xFF7) value -= 0x1000;
      break;
    }
    case Fat16:
      value = Le16(f + 2 * cluster);
      if (value >= 0xFFF7) value -= 0x10000;
      break;
    default:
      value = static_cast<int32_t>(Le32(f + 4 * cluster) & 0x0FFFFFFF);
      if (value >= 0x0FFFFFF7) value -= 0x10000000;
      break;
  }
  return (value >= -8 && value <= -1) ? kFatEnd : value;
}

// Leaves freeClusters_ alone; ResizeChain adjusts it as it frees or takes a cluster.
bool FatVolume::FatSet(uint32_t cluster, int32_t value) {
  if (cluster > clusterCount_ + 1 || fat_.Data() == nullptr) return false;
  uint8_t* f = fat_.Data();
  const uint32_t v = static_cast<uint32_t>(value);
  switch (fatType_) {
    case Fat12: {
      uint8_t* p = f + cluster + cluster / 2;
      const uint32_t word = Le16(p);
      // The word also holds four bits of the neighbouring entry, which are kept.
      Put16(p, (cluster & 1) ? (word & 0x000F) | ((v & 0xFFF) << 4) : (word & 0xF000) | (v & 0xFFF));
      break;
    }
    case Fat16:
      Put16(f + 2 * cluster, v & 0xFFFF);
      break;
    default:
      // The top four bits are not part of the FAT32 cluster value and stay as they were.
      Put32(f + 4 * cluster, (Le32(f + 4 * cluster) & 0xF0000000u) | (v & 0x0FFFFFFF));
      break;
  }
  fatDirty_ = true;
  return true;
}

// Makes the chain just long enough for size bytes by cutting, extending or creating it; first 0
// means no chain, and size 0 frees it. With 4096-byte clusters, 5000 bytes take two. A full disk
// frees the whole chain, old clusters included, and sets first to 0.
bool FatVolume::ResizeChain(uint32_t& first, uint64_t size) {
  const uint32_t lastCluster = clusterCount_ + 1;
  uint64_t remaining = size;
  uint32_t head = 0;
  uint32_t tail = 0;  // last cluster kept in the chain
  // A broken or looping chain is refused before anything changes: freeing along a loop would come
  // back to the clusters kept.
  uint64_t length = 0;
  for (uint32_t cluster = first; cluster != 0; ++length) {
    // More steps than there are clusters can only mean a loop.
    if (cluster < 2 || cluster > lastCluster || length >= clusterCount_) return Fail(ERROR_ARENA_TRASHED);
    const int32_t next = FatGet(cluster);
    if (next == kFatEnd) break;
    if (next < 2) return Fail(ERROR_ARENA_TRASHED);
    cluster = static_cast<uint32_t>(next);
  }
  // Walk the existing chain: keep what is needed, free the rest.
  for (uint32_t cluster = first; cluster != 0;) {
    if (cluster < 2 || cluster > lastCluster) return Fail(ERROR_ARENA_TRASHED);
    // The link is read before FatSet overwrites it.
    const int32_t next = FatGet(cluster);
    if (remaining > 0) {
      remaining -= remaining < clusterBytes_ ? remaining : clusterBytes_;
      if (head == 0) head = cluster;
      tail = cluster;
      if (remaining == 0 && next != kFatEnd && !FatSet(cluster, kFatEnd)) {
        return Fail(ERROR_INVALID_DATA);
      }
    } else {
      if (!FatSet(cluster, kFatFree)) return Fail(ERROR_INVALID_DATA);
      ++freeClusters_;
    }
    if (next == kFatEnd) break;
    if (next < 2) return Fail(ERROR_ARENA_TRASHED);
    cluster = static_cast<uint32_t>(next);
  }
  // Extend it while bytes remain.
  while (remaining > 0) {
    if (freeClusters_ == 0) {
      uint32_t whole = head;
      remaining = 0;
      head = 0;
      first = 0;
      // With size 0 the call cannot come back to this branch, so the recursion ends after one
      // level; the disk-full error is set last so that it stands.
      if (whole != 0) ResizeChain(whole, 0);
      return Fail(ERROR_DISK_FULL);
    }
    uint32_t found = 0;
    // The search goes on behind the last cluster taken and wraps from the end of the volume to 2.
    uint32_t candidate = nextFreeHint_ < 2 || nextFreeHint_ > lastCluster ? 2 : nextFreeHint_;
    for (uint32_t tries = 0; tries < clusterCount_; ++tries) {
      if (FatGet(candidate) == kFatFree) {
        found = candidate;
        break;
      }
      candidate = candidate >= lastCluster ? 2 : candidate + 1;
    }
    if (found == 0) return Fail(ERROR_INTERNAL_ERROR);  // the free count disagrees with the FAT
    // The new cluster gets its end mark before the tail points to it, so the chain in memory is
    // closed at each step.
    if (!FatSet(found, kFatEnd)) return Fail(ERROR_INTERNAL_ERROR);
    --freeClusters_;
    nextFreeHint_ = found + 1;
    if (tail != 0 && !FatSet(tail, static_cast<int32_t>(found))) return Fail(ERROR_INTERNAL_ERROR);
    if (head == 0) head = found;
    tail = found;
    remaining -= remaining < clusterBytes_ ? remaining : clusterBytes_;
  }
  first = head;
  return true;
}

bool FatVolume::ChainBytes(uint32_t first, uint64_t& bytes) {
  bytes = 0;
  if (first == 0) return true;
  uint64_t count = 0;
  for (uint32_t cluster = first;;) {
    // Counting against clusterCount_ ends the walk of a looping chain.
    if (cluster < 2 || cluster > clusterCount_ + 1 || ++count > clusterCount_) {
      return Fail(ERROR_ARENA_TRASHED);
    }
    const int32_t next = FatGet(cluster);
    if (next == kFatEnd) break;
    if (next < 2) return Fail(ERROR_ARENA_TRASHED);
    cluster = static_cast<uint32_t>(next);
  }
  bytes = count * clusterBytes_;
  if (bytes > 0xFFFFFFFFu) return Fail(ERROR_BAD_LENGTH);
  return true;
}

// length and cluster go both ways: bytes wanted and first cluster in, bytes moved and next cluster
// out. Whole clusters are moved, so 10000 bytes with 4096-byte clusters give 8192. A chain that
// ends early gives a shorter length, not an error, and the caller has to compare.
bool FatVolume::TransferClusters(void* buffer, uint32_t& length, int32_t& cluster, bool write) {
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  int32_t current = cluster;
  while (length - done >= clusterBytes_) {
    if (current == kFatEnd) break;
    if (current > static_cast<int32_t>(clusterCount_ + 1)) break;
    if (current < 2) return Fail(ERROR_ARENA_TRASHED);
    // Join consecutive clusters into one device transfer.
    const uint32_t runStart = static_cast<uint32_t>(current);
    uint32_t runLength = 1;
    int32_t next = FatGet(runStart);
    // The chain 5, 6, 7, 9 gives one transfer of three clusters and another for 9, as long as the
    // buffer has room.
    while (length - done - runLength * clusterBytes_ >= clusterBytes_ &&
           next == static_cast<int32_t>(runStart + runLength)) {
      next = FatGet(runStart + runLength);
      ++runLength;
    }
    const uint32_t asked = runLength * clusterBytes_;
    uint32_t moved = asked;
    // Cluster 2 is the first of the data area.
    const uint64_t offset = dataOffset_ + static_cast<uint64_t>(runStart - 2) * clusterBytes_;
    const bool ok = write ? WriteBytes(bytes + done, moved, offset) : ReadBytes(bytes + done, moved, offset);
    if (!ok) return false;
    if (moved != asked) return Fail(ERROR_GEN_FAILURE);
    done += asked;
    current = next;
  }
  length = done;
  cluster = current;
  return true;
}

bool FatVolume::ReadClusters(void* buffer, uint32_t& length, int32_t& cluster) {
  return TransferClusters(buffer, length, cluster, false);
}

bool FatVolume::WriteClusters(const void* buffer, uint32_t& length, int32_t& cluster) {
  // With write set the buffer is just passed to WriteBytes, which is why the const can be cast
  // away.
  return TransferClusters(const_cast<void*>(buffer), length, cluster, true);
}
