// FatVolume: the loaded directory and its entries (load, write back, walk, add, delete, compact).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "access/disk_access.h"
#include "core/little_endian.h"
#include "fat/fat_long_name_entry.h"
#include "fat/fat_names.h"
#include "fat/fat_volume.h"
#include "qv/codepage.h"
#include "qv/winerror.h"

namespace {

using namespace fatdir;

// File times count in units of 100 ns.
constexpr uint64_t kTicksPer10Ms = 100000;

// The end mark does not stop a walk by itself: NextEntry tests the slots one by one up to the
// capacity.
bool IsLiveShortEntry(const uint8_t* e) {
  const uint8_t first = e[kName];
  if (e[kAttributes] == kAttrLongName || first == kDeletedMark) return false;
  // Bytes from 0x80 up are OEM letters, 0x05 stands for a leading 0xE5, and the dot lets "." and
  // ".." through.
  return first >= 0x80 || first == kEscapedE5 || first == '.' || IsShortNameChar(first);
}

// The form in which names are compared. The index and the lookups must both use it, or a name
// would be missed for its case. It can throw bad_alloc, which the callers catch.
std::u16string UpperKey(const char16_t* name) {
  std::u16string key;
  for (const char16_t* p = name; *p; ++p) key.push_back(FatUpperCase(*p));
  return key;
}

// The 8.3 name as text: base up to the first space, then a dot and the extension when it has one.
void ShortNameText(const uint8_t shortName[11], char16_t* out) {
  // At most 8 + 1 + 3 characters: "README  TXT" becomes "README.TXT".
  char text[13];
  int n = 0;
  for (int i = 0; i < 8 && shortName[i] != ' '; ++i) text[n++] = static_cast<char>(shortName[i]);
  if (shortName[8] != ' ') {
    text[n++] = '.';
    for (int i = 8; i < 11 && shortName[i] != ' '; ++i) text[n++] = static_cast<char>(shortName[i]);
  }
  // A length of 0 is an error for the conversion, so a blank name is handled apart. The limit of
  // 255 leaves room for the terminator in a buffer of 256.
  int converted = n == 0 ? 0 : MultiByteToWideChar(CP_OEMCP, 0, text, n, out, 255);
  if (converted < 0) converted = 0;
  out[converted] = 0;
}

// Gives 0 for a date that cannot be converted, which NextEntry takes as no time.
uint64_t EntryTime(uint16_t date, uint16_t time) {
  uint64_t ticks = 0;
  return DosToTicks(date, time, ticks) ? ticks : 0;
}

}  // namespace

bool FatVolume::LoadedDirIsSet() const { return loadedDirPath_.GetWide()[0] == u'\\'; }

// Drops the path and the name index only; the entries in dir_ and their dirty range stay.
void FatVolume::ClearLoadedDir() {
  loadedDirPath_.TextBuffer().Free();
  ForgetNameIndex();
}

// Reads a whole directory into dir_. Unwritten changes to the previous one are lost, so FlushDir
// has to come first. The path is not set here.
bool FatVolume::LoadDir(int32_t cluster) {
  const bool root = cluster <= 0 || (fatType_ == Fat32 && cluster == rootCluster_);
  // The root is about to be read afresh, and the parked copy would go stale beside it.
  if (root) DropParkedRootDir();
  MarkDirClean();
  dirHasDeleted_ = false;
  dirUsed_ = 0;
  // Reset before the reads: if one fails, the capacity of 0 makes NextEntry find nothing.
  dirCapacity_ = 0;
  ForgetNameIndex();
  // Below FAT32 the root is a fixed area right behind the FAT copies and has no chain.
  if (fatType_ != Fat32 && cluster <= 0) {
    if (!dir_.Reserve(rootDirBytes_, true)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    const uint64_t offset = reservedBytes_ + static_cast<uint64_t>(fatCount_) * fatBytes_;
    uint32_t length = rootDirBytes_;
    if (!ReadBytes(dir_.Data(), length, offset)) return false;
    if (length != rootDirBytes_) return Fail(ERROR_GEN_FAILURE);
    // Marks the fixed root. FlushDir then writes it in place, and AddEntry refuses to enlarge it.
    dirCluster_ = -1;
    dirCapacity_ = rootDirBytes_ / kDirEntryBytes;
    return true;
  }
  // Cluster 0 in a ".." entry stands for the root.
  const uint32_t first = cluster <= 0 ? static_cast<uint32_t>(rootCluster_) : static_cast<uint32_t>(cluster);
  uint64_t bytes = 0;
  // The size of a directory is taken from its chain, not from a size field.
  if (!ChainBytes(first, bytes)) return false;
  uint32_t length = static_cast<uint32_t>(bytes);
  if (!dir_.Reserve(length, true)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  int32_t next = static_cast<int32_t>(first);
  const uint32_t asked = length;
  if (!ReadClusters(dir_.Data(), length, next)) return false;
  if (length != asked) return Fail(ERROR_GEN_FAILURE);
  dirCluster_ = static_cast<int32_t>(first);
  dirCapacity_ = asked / kDirEntryBytes;
  return true;
}

// The empty range runs from the highest value down to 0, so that the first MarkDirDirty sets both
// ends by min and max.
void FatVolume::MarkDirClean() {
  dirDirty_ = false;
  dirtyFirst_ = UINT32_MAX;
  dirtyEnd_ = 0;
}

// Keeps one range with an exclusive end. Changes at entries 3 and 10 give 3 to 11, and the entries
// between are written with them.
void FatVolume::MarkDirDirty(uint32_t first, uint32_t count) {
  dirDirty_ = true;
  dirtyFirst_ = std::min(dirtyFirst_, first);
  dirtyEnd_ = std::max(dirtyEnd_, first + count);
}

// Writes the changed part of the loaded directory back. A cluster directory also gets its chain
// lengthened or shortened here, so a full volume may show up only now and not in AddEntry. The
// dirty marks are cleared only after success, so a failed flush can be repeated.
bool FatVolume::FlushDir() {
  if (!dirDirty_ || dir_.Data() == nullptr) return true;
  if (dirtyFirst_ >= dirtyEnd_) {  // dirty without a known range: all of it
    dirtyFirst_ = 0;
    // The largest entry count whose byte offset still fits 32 bits; the limits below cut it to the
    // real size.
    dirtyEnd_ = UINT32_MAX / kDirEntryBytes;
  }
  if (dirCluster_ < 0) {
    // Only the sectors that hold changed entries; the others are as on the disk.
    const uint32_t sector = BytesPerSector();
    // Rounded outwards to whole sectors. With 512-byte sectors, a change to entry 20 covers bytes
    // 640 to 672, so the sector from 512 to 1024 is written.
    const uint32_t from = std::min<uint64_t>(uint64_t{dirtyFirst_} * kDirEntryBytes, rootDirBytes_) /
                          sector * sector;
    const uint32_t to = static_cast<uint32_t>(std::min<uint64_t>(
        (uint64_t{dirtyEnd_} * kDirEntryBytes + sector - 1) / sector * sector, rootDirBytes_));
    if (to > from) {
      const uint64_t offset = reservedBytes_ + static_cast<uint64_t>(fatCount_) * fatBytes_ + from;
      uint32_t length = to - from;
      if (!WriteBytes(dir_.Data() + from, length, offset)) return false;
      if (length != to - from) return Fail(ERROR_GEN_FAILURE);
    }
    MarkDirClean();
    return true;
  }
  if (dirCapacity_ == 0) return true;  // a cluster directory is never empty; nothing to write
  // A count of 0 means not counted since the load, so the capacity is kept. Otherwise only the
  // clusters in use are kept: with 1024-byte clusters, 33 entries are 1056 bytes and need two.
  const uint64_t bytes = dirUsed_ == 0 ? static_cast<uint64_t>(dirCapacity_) * kDirEntryBytes
                                       : ClustersFor(static_cast<uint64_t>(dirUsed_) * kDirEntryBytes) * clusterBytes_;
  uint32_t first = static_cast<uint32_t>(dirCluster_);
  // A chain that cannot grow is freed whole by ResizeChain: refuse first, so that a full volume
  // never costs the directory its clusters.
  uint64_t chainBytes = 0;
  if (!ChainBytes(first, chainBytes)) return false;
  if (bytes > chainBytes && ClustersFor(bytes - chainBytes) > freeClusters_) return Fail(ERROR_DISK_FULL);
  if (!ResizeChain(first, bytes)) return false;
  dirCluster_ = static_cast<int32_t>(first);
  // Clusters from the first changed entry on, through the last changed one, and every cluster the
  // chain gained; the others hold what the disk holds.
  uint64_t from = std::min<uint64_t>(uint64_t{dirtyFirst_} * kDirEntryBytes, chainBytes);
  uint64_t to = bytes > chainBytes ? bytes : uint64_t{dirtyEnd_} * kDirEntryBytes;
  from = from / clusterBytes_ * clusterBytes_;
  // CompactDir marks the whole capacity, which can reach past the end of the shortened chain.
  to = std::min(ClustersFor(to) * clusterBytes_, bytes);
  // Follows the links to the cluster that holds the first changed entry. A chain that ends too
  // early gives a number below 2 and is refused before anything is written there.
  int32_t cluster = dirCluster_;
  for (uint64_t skipped = 0; skipped < from && cluster >= 2; skipped += clusterBytes_)
    cluster = FatGet(static_cast<uint32_t>(cluster));
  if (to > from) {
    if (cluster < 2) return Fail(ERROR_INTERNAL_ERROR);
    uint32_t length = static_cast<uint32_t>(to - from);
    if (!WriteClusters(dir_.Data() + from, length, cluster)) return false;
    if (length != to - from) return Fail(ERROR_INTERNAL_ERROR);
  }
  MarkDirClean();
  return true;
}

// Hands the loaded root over to parkedRoot_, so that UnparkRootDir can bring it back without
// reading. Dirty marks are not kept, so it has to be flushed first. When a chain cannot be
// measured, nothing is parked and dir_ stays as it is.
void FatVolume::ParkRootDir() {
  DropParkedRootDir();
  // The capacity comes from the space on the disk, because a flush may have shortened the chain
  // below dirCapacity_.
  uint64_t chainBytes = rootDirBytes_;
  if (dirCluster_ >= 0) {
    // A damaged chain is not kept: the way back reads it as before, and meets the damage there.
    const uint32_t error = disk_->GetError();
    const bool measured = ChainBytes(static_cast<uint32_t>(dirCluster_), chainBytes);
    // A failed measurement is no failure of this call, so the earlier error code is put back.
    disk_->SetError(error);
    if (!measured) return;
  }
  ParkedRoot& park = parkedRoot_;
  park.entries.TakeFrom(dir_);
  park.cluster = dirCluster_;
  park.capacity = static_cast<uint32_t>(chainBytes / kDirEntryBytes);
  // A compacted directory stays compacted; otherwise it is counted again, as after a load.
  park.used = dirHasDeleted_ || dirUsed_ > park.capacity ? 0 : dirUsed_;
  park.nameIndex.swap(nameIndex_);
  park.nameIndexValid = nameIndexValid_;
  park.nameIndexHasDuplicates = nameIndexHasDuplicates_;
  ForgetNameIndex();
  park.valid = true;
}

// Replaces the loaded directory and drops its unwritten changes. On false nothing has changed, and
// the root has to be read with LoadDir.
bool FatVolume::UnparkRootDir() {
  ParkedRoot& park = parkedRoot_;
  if (!park.valid) return false;
  dir_.TakeFrom(park.entries);
  dirCluster_ = park.cluster;
  dirCapacity_ = park.capacity;
  dirUsed_ = park.used;
  dirHasDeleted_ = false;
  MarkDirClean();
  nameIndex_.swap(park.nameIndex);
  nameIndexValid_ = park.nameIndexValid;
  nameIndexHasDuplicates_ = park.nameIndexHasDuplicates;
  // After the swap the parked index holds that of the directory just left, which is discarded
  // here.
  DropParkedRootDir();
  return true;
}

void FatVolume::DropParkedRootDir() {
  ParkedRoot& park = parkedRoot_;
  park.valid = false;
  park.entries.Free();
  park.nameIndex.clear();
  park.nameIndexValid = false;
}

// Finds the next live short entry at or after position that has every bit of mask, then collects
// its long name backwards. A mask of 0 accepts all. Labels and dot entries are returned too, so
// callers skip them. On success position stands behind the short entry, ready for the next call.
bool FatVolume::NextEntry(uint32_t& position, uint32_t* firstCluster, uint32_t* firstIndex,
                          uint32_t* entryCount, VolumeEntryInfo* info, uint32_t mask) {
  if (dir_.Data() == nullptr || dirCapacity_ == 0 || position >= dirCapacity_) return false;
  uint32_t index = position;
  const uint8_t* e = nullptr;
  for (; index < dirCapacity_; ++index) {
    e = DirEntry(index);
    if ((e[kAttributes] & mask) == mask && IsLiveShortEntry(e)) break;
  }
  if (index >= dirCapacity_) {
    position = dirCapacity_;
    return false;
  }
  // Long-name entries stand in front of the short entry, sequence 1 nearest.
  const uint8_t checksum = ShortNameChecksum(e);
  char16_t longName[256];
  uint32_t longLength = 0;
  uint32_t longEntries = 0;
  bool complete = false;
  bool ended = false;
  // Bounded by index, so that it does not step in front of the first entry.
  for (uint32_t seq = 1; seq <= index && seq <= fatlfn::kSequenceMask; ++seq) {
    const uint8_t* l = DirEntry(index - seq);
    if (!fatlfn::IsPart(l, seq, checksum)) break;
    fatlfn::ReadPart(l, longName, longLength, ended);
    if (fatlfn::IsLastPart(l)) {
      // Only a run that reaches its last part counts. For a short entry at 7 with parts at 6 and
      // 5, the group starts at 5 and has three entries. A broken run is ignored, and the short
      // name is used.
      complete = true;
      longEntries = seq;
      break;
    }
  }
  if (complete && longLength == 0) complete = false;
  if (info != nullptr) {
    std::memset(info, 0, sizeof(*info));
    std::memcpy(info->ShortName, e + kName, kNameBytes);
    if (info->ShortName[0] == kEscapedE5) info->ShortName[0] = kDeletedMark;
    info->Attributes = e[kAttributes];
    info->Size = Le32(e + kFileSize);
    uint64_t created = EntryTime(Le16(e + kCreationDate), Le16(e + kCreationTime));
    // The DOS time counts in steps of two seconds, and this adds the remainder. A missing date
    // stays 0.
    if (created != 0) created += e[kCreationTenMs] * kTicksPer10Ms;
    info->CreationTime = TicksFileTime(created);
    info->LastAccessTime = TicksFileTime(EntryTime(Le16(e + kAccessDate), 0));
    info->LastWriteTime = TicksFileTime(EntryTime(Le16(e + kWriteDate), Le16(e + kWriteTime)));
    if (complete) {
      std::memcpy(info->Name, longName, longLength * sizeof(char16_t));
      info->Name[longLength] = 0;
    } else {
      ShortNameText(info->ShortName, info->Name);
    }
  }
  if (firstIndex != nullptr) *firstIndex = complete ? index - longEntries : index;
  if (entryCount != nullptr) *entryCount = complete ? longEntries + 1 : 1;
  if (firstCluster != nullptr)
    *firstCluster = (static_cast<uint32_t>(Le16(e + kFirstClusterHigh)) << 16) | Le16(e + kFirstClusterLow);
  position = index + 1;
  return true;
}

// Maps each name to the first entry of its group, labels left out. Of equal names the first one
// stays, which is also the one a plain walk would find. Returns false when memory runs out, and
// FindEntry then walks the directory.
bool FatVolume::BuildNameIndex() {
  if (nameIndexValid_) return true;
  try {
    nameIndex_.clear();
    uint32_t position = 0, firstIndex = 0;
    VolumeEntryInfo info;
    while (NextEntry(position, nullptr, &firstIndex, nullptr, &info, 0)) {
      if (info.Attributes & kAttrLabel) continue;
      if (!nameIndex_.emplace(UpperKey(info.Name), firstIndex).second) nameIndexHasDuplicates_ = true;
    }
  } catch (const std::bad_alloc&) {
    nameIndex_.clear();
    return false;
  }
  nameIndexValid_ = true;
  return true;
}

// Matches the long name where there is one, so such a file is not found by its 8.3 form. An
// unknown name gives false without setting an error; the caller has to choose one.
bool FatVolume::FindEntry(const char16_t* name, uint32_t* firstCluster, uint32_t* firstIndex,
                          uint32_t* entryCount, VolumeEntryInfo* info) {
  VolumeEntryInfo local;
  VolumeEntryInfo* record = info != nullptr ? info : &local;
  std::u16string key;
  try {
    key = UpperKey(name);
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  uint32_t position = 0;
  if (BuildNameIndex()) {
    const auto found = nameIndex_.find(key);
    if (found == nameIndex_.end()) return false;
    // The index names the start of the group; NextEntry passes over the long-name entries to the
    // short one.
    position = found->second;
    return NextEntry(position, firstCluster, firstIndex, entryCount, record, 0);
  }
  while (NextEntry(position, firstCluster, firstIndex, entryCount, record, 0)) {
    if (record->Attributes & kAttrLabel) continue;
    if (UpperKey(record->Name) == key) return true;
  }
  return false;
}

// Moves the live groups to the front and clears the rest, dropping deleted entries and stray
// long-name parts. Entry indexes obtained earlier are invalid afterwards.
void FatVolume::CompactDir() {
  uint32_t position = 0, write = 0, firstIndex = 0, count = 0;
  bool changed = false;
  while (NextEntry(position, nullptr, &firstIndex, &count, nullptr, 0)) {
    if (firstIndex != write) {
      // The target is not behind the source, so entries still to be walked are not overwritten;
      // the two may overlap. A pair at 4 and 5 behind a single live entry at 0 moves to 1 and 2.
      std::memmove(DirEntry(write), DirEntry(firstIndex), count * kDirEntryBytes);
      changed = true;
    }
    write += count;
  }
  // Looks for leftovers first, so that a directory that is already compact is not written again.
  for (uint32_t index = write; index < dirCapacity_; ++index) {
    uint8_t* e = DirEntry(index);
    for (uint32_t k = 0; k < kDirEntryBytes; ++k) {
      if (e[k] != 0) {
        changed = true;
        break;
      }
    }
  }
  if (write < dirCapacity_) std::memset(DirEntry(write), 0, (dirCapacity_ - write) * kDirEntryBytes);
  dirUsed_ = write;
  dirHasDeleted_ = false;
  if (changed) {
    MarkDirDirty(0, dirCapacity_);
    ForgetNameIndex();
  }
}

// Appends a group behind the last used entry, with no check whether the name exists. The change
// stays in memory until FlushDir.
bool FatVolume::AddEntry(uint32_t firstCluster, uint32_t* firstIndex, uint32_t* entryCount,
                         const VolumeEntryInfo& info) {
  if (dir_.Data() == nullptr) return Fail(ERROR_DIRECTORY);
  // The end is known only after a count, and deleted entries are reclaimed before the directory
  // grows. Both can move entries.
  if (dirUsed_ == 0 || dirHasDeleted_) CompactDir();
  uint32_t nameLength = 0;
  while (nameLength < 256 && info.Name[nameLength] != 0) ++nameLength;
  if (nameLength > 255) return Fail(ERROR_INVALID_NAME);
  // An empty name gets a short entry alone. A long-name entry holds 13 characters, so a name of 20
  // needs two and the short one.
  const uint32_t needed = nameLength == 0 ? 1 : fatlfn::EntriesFor(nameLength) + 1;
  if (dirUsed_ + needed > dirCapacity_) {
    if (dirCluster_ < 0) return Fail(ERROR_DISK_FULL);
    const uint64_t bytes = ClustersFor(static_cast<uint64_t>(dirUsed_ + needed) * kDirEntryBytes) * clusterBytes_;
    if (bytes > 0x7FFFFFFFu) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    // The buffer doubles, so that a directory growing one cluster at a time is not copied over
    // and over; the directory itself still grows by whole clusters.
    uint64_t reserve = bytes;
    // From 4096 bytes with 5120 needed, 8192 are reserved.
    if (dir_.Capacity() < bytes && reserve < 2ull * dir_.Capacity()) reserve = 2ull * dir_.Capacity();
    if (reserve > 0x7FFFFFFFu) reserve = bytes;
    if (!dir_.GrowTo(static_cast<uint32_t>(reserve), true)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    // A reused buffer may hold old bytes beyond the old capacity.
    std::memset(dir_.Data() + dirCapacity_ * kDirEntryBytes, 0, bytes - dirCapacity_ * kDirEntryBytes);
    dirCapacity_ = static_cast<uint32_t>(bytes / kDirEntryBytes);
  }
  const uint32_t first = dirUsed_;
  dirUsed_ += needed;
  uint8_t* e = DirEntry(first + needed - 1);
  // Times that cannot be converted are skipped below and stay 0.
  std::memset(e, 0, kDirEntryBytes);
  std::memcpy(e + kName, info.ShortName, kNameBytes);
  e[kAttributes] = static_cast<uint8_t>(info.Attributes);
  uint16_t date = 0, time = 0;
  const uint64_t created = FileTimeTicks(info.CreationTime);
  if (TicksToDos(created, date, time)) {
    // The part within two seconds: 1.23 s is 12300000 ticks and gives 123.
    e[kCreationTenMs] = static_cast<uint8_t>(created % 20000000 / kTicksPer10Ms);
    Put16(e + kCreationTime, time);
    Put16(e + kCreationDate, date);
  }
  if (TicksToDos(FileTimeTicks(info.LastAccessTime), date, time)) Put16(e + kAccessDate, date);
  Put16(e + kFirstClusterHigh, firstCluster >> 16);
  if (TicksToDos(FileTimeTicks(info.LastWriteTime), date, time)) {
    Put16(e + kWriteTime, time);
    Put16(e + kWriteDate, date);
  }
  Put16(e + kFirstClusterLow, firstCluster & 0xFFFF);
  Put32(e + kFileSize, static_cast<uint32_t>(info.Size));
  const uint8_t checksum = ShortNameChecksum(e);
  // Sequence 1 lies just in front of the short entry and the last part comes first. With needed at
  // 3, the parts go to first + 1 and first.
  for (uint32_t seq = 1; seq < needed; ++seq) {
    fatlfn::WritePart(DirEntry(first + needed - 1 - seq), seq, seq == needed - 1, checksum,
                      info.Name, nameLength);
  }
  MarkDirDirty(first, needed);
  if (nameIndexValid_ && !(info.Attributes & kAttrLabel)) {
    try {
      VolumeEntryInfo stored;
      // The stored entry is read back, so that its key is the one BuildNameIndex would make.
      uint32_t position = first;
      if (NextEntry(position, nullptr, nullptr, nullptr, &stored, 0) &&
          !nameIndex_.emplace(UpperKey(stored.Name), first).second) {
        nameIndexHasDuplicates_ = true;
      }
    } catch (const std::bad_alloc&) {
      ForgetNameIndex();
    }
  }
  if (firstIndex != nullptr) *firstIndex = first;
  if (entryCount != nullptr) *entryCount = needed;
  return true;
}

// Changes the short entry, which is the last of the group. Name and times stay, so the name index
// remains valid. Without info the size becomes 0 and the attributes are kept.
void FatVolume::SetEntry(uint32_t firstIndex, uint32_t entryCount, uint32_t firstCluster,
                         const VolumeEntryInfo* info) {
  uint8_t* e = DirEntry(firstIndex + entryCount - 1);
  if (info != nullptr) {
    e[kAttributes] = static_cast<uint8_t>(info->Attributes);
    Put32(e + kFileSize, static_cast<uint32_t>(info->Size));
  } else {
    Put32(e + kFileSize, 0);
  }
  Put16(e + kFirstClusterHigh, firstCluster >> 16);
  Put16(e + kFirstClusterLow, firstCluster & 0xFFFF);
  MarkDirDirty(firstIndex + entryCount - 1, 1);
}

// Only marks the entries; their clusters are not freed here.
void FatVolume::DeleteEntries(uint32_t firstIndex, uint32_t count) {
  // With duplicates, erasing one name would hide the other that is still there, so the index is
  // dropped and built again when needed.
  if (nameIndexValid_ && !nameIndexHasDuplicates_) {
    VolumeEntryInfo info;
    uint32_t position = firstIndex, groupStart = 0;
    bool kept = false;
    try {
      // The name must be read before the marks below make the entry invisible to NextEntry.
      if (NextEntry(position, nullptr, &groupStart, nullptr, &info, 0) && groupStart == firstIndex) {
        const auto found = nameIndex_.find(UpperKey(info.Name));
        if (found != nameIndex_.end() && found->second == firstIndex) nameIndex_.erase(found);
        kept = true;
      }
    } catch (const std::bad_alloc&) {
    }
    if (!kept) ForgetNameIndex();
  } else {
    ForgetNameIndex();
  }
  for (uint32_t index = firstIndex; index < firstIndex + count && index < dirCapacity_; ++index) {
    DirEntry(index)[kName] = kDeletedMark;
  }
  // The next AddEntry compacts first; until then dirUsed_ still includes these entries.
  dirHasDeleted_ = true;
  MarkDirDirty(firstIndex, count);
}
