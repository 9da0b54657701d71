// FatVolume: the read-only consistency check.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "access/disk_access.h"
#include "fat/fat_volume.h"
#include "qv/winerror.h"

namespace {

// Checks a FAT volume without repairing it: directories are walked from the root, the clusters of
// each chain are tallied in a use-count table, and the FAT is then compared with that table. Check
// reloads the FAT, runs CheckDir and then CheckSummary, which needs the finished counts. Damage is
// counted and the walk goes on. CheckChain returns false for damage and for real failures alike,
// so its callers look at the disk's error: zero means damage.
bool IsDotEntry(const uint8_t* e, const char* name) {
  const uint8_t attributes = e[fatdir::kAttributes];
  return std::memcmp(e + fatdir::kName, name, fatdir::kNameBytes) == 0 &&
         (attributes & kAttrDirectory) && attributes != kAttrLongName;
}

}  // namespace

bool FatVolume::Check(VolumeCheckRecord& record) {
  // Cleared first and filled only at the end, so a failed check leaves zeros and no partial
  // counts.
  std::memset(&record, 0, sizeof(record));
  if (!RequireMounted(false)) return false;
  // Pending changes go to disk before the FAT is read again; otherwise the reload would lose them.
  if (!Flush()) return false;
  ClearLoadedDir();
  if (!ReadBootSector() || !LoadFat()) {
    // Saved before Unmount, which could replace it.
    const uint32_t error = disk_->GetError();
    Unmount();
    return Fail(error);
  }
  // The total is the bytes in used clusters, and CheckChain advances it by each chain's length.
  // The cast comes before the multiplication: 200000 clusters of 32768 bytes exceed 32 bits.
  if (!StartProgress(static_cast<uint64_t>(clusterCount_ - freeClusters_) * clusterBytes_)) return false;
  HeapBuffer useCounts;
  // Clusters are numbered from 2 to clusterCount_ + 1 and index the table directly.
  if (!useCounts.Reserve(clusterCount_ + 2, true)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  VolumeCheckRecord counters;
  std::memset(&counters, 0, sizeof(counters));
  if (!CheckDir(-1, counters, useCounts.Data())) return false;
  CheckSummary(counters, useCounts.Data());
  // The worst finding decides: one unassigned and one bad cluster give 2, not 1.
  if (counters.InvalidDirEntries || counters.MultipleClusters || counters.DamagedFileCnt ||
      counters.DamagedDirCnt) {
    counters.CheckResult = 3;
  } else if (counters.UnassignedClusters) {
    counters.CheckResult = 2;
  } else if (counters.BadClusters || counters.DirSlackClusters || counters.FileSlackClusters) {
    counters.CheckResult = 1;
  } else {
    counters.CheckResult = 0;
  }
  counters.Format = VolumeKindFat;
  record = counters;
  return true;
}

bool FatVolume::CheckChain(uint32_t first, VolumeCheckRecord& counters, uint8_t* useCounts,
                           uint64_t& bytes) {
  if (!ChainBytes(first, bytes)) {
    disk_->ClearError();
    return false;
  }
  if (!AdvanceProgress(bytes)) return false;
  // An empty file has no first cluster; it counts as whole with 0 bytes.
  if (first < 2) return true;
  bool shared = false;
  uint32_t cluster = first;
  // Limited by the length ChainBytes measured.
  for (uint64_t walked = 0; walked < bytes; walked += clusterBytes_) {
    // Counts stop at 2, so a cluster used by three chains adds one to MultipleClusters, when the
    // second chain arrives.
    if (useCounts[cluster] >= 1) {
      shared = true;
      if (useCounts[cluster] == 1) ++counters.MultipleClusters;
    }
    if (useCounts[cluster] < 2) ++useCounts[cluster];
    const int32_t next = FatGet(cluster);
    if (next < 2) break;
    cluster = static_cast<uint32_t>(next);
  }
  if (shared) {
    disk_->ClearError();
    return false;
  }
  return true;
}

// Depth first in entry order, with a stack of its own: a damaged or crafted volume may nest
// directories as deep as it has clusters.
bool FatVolume::CheckDir(int32_t cluster, VolumeCheckRecord& counters, uint8_t* useCounts) {
  std::vector<uint32_t> pending;
  try {
    pending.push_back(static_cast<uint32_t>(cluster));
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  while (!pending.empty()) {
    const int32_t next = static_cast<int32_t>(pending.back());
    pending.pop_back();
    const size_t mark = pending.size();
    if (!CheckDirEntries(next, counters, useCounts, pending)) return false;
    // The last entry is popped first. With X waiting and A, B found, the stack becomes X, B, A, so
    // A is next.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
  }
  return true;
}

bool FatVolume::CheckDirEntries(int32_t cluster, VolumeCheckRecord& counters, uint8_t* useCounts,
                                std::vector<uint32_t>& subdirs) {
  if (!LoadDir(cluster)) return false;
  const bool isRoot = cluster < 0;
  const bool clusterDir = dirCluster_ >= 0;
  // No directory entry leads to the FAT32 root, so its chain has to be tallied here.
  if (isRoot && fatType_ == Fat32) {
    uint64_t bytes = 0;
    if (!CheckChain(static_cast<uint32_t>(rootCluster_), counters, useCounts, bytes)) {
      if (disk_->GetError() != 0) return false;
      ++counters.DamagedDirCnt;
    } else if (bytes == 0) {
      ++counters.DamagedDirCnt;
    }
  }
  if (!isRoot && (dirCapacity_ < 2 || !IsDotEntry(DirEntry(0), ".          ") ||
                  !IsDotEntry(DirEntry(1), "..         "))) {
    ++counters.DamagedDirCnt;
    // The contents are not visited, so clusters used only below this directory later count as
    // unassigned.
    return true;
  }
  uint64_t usedBytes = 0;
  bool labelSeen = false;
  uint32_t position = 0, first = 0, firstIndex = 0, count = 0;
  VolumeEntryInfo info;
  while (NextEntry(position, &first, &firstIndex, &count, &info, 0)) {
    usedBytes += static_cast<uint64_t>(count) * kDirEntryBytes;
    // Long-name parts precede the short entry: firstIndex 5 and count 3 put it at 7.
    const uint32_t shortIndex = firstIndex + count - 1;
    if (info.Attributes & kAttrLabel) {
      if (isRoot && !labelSeen) {
        labelSeen = true;
      } else {
        ++counters.InvalidDirEntries;
      }
      continue;
    }
    if (!isRoot && shortIndex < 2) continue;  // "." and "..", checked above
    if (info.ShortName[0] == '.') {
      ++counters.InvalidDirEntries;
      continue;
    }
    uint64_t bytes = 0;
    const bool whole = CheckChain(first, counters, useCounts, bytes);
    if (!whole && disk_->GetError() != 0) return false;
    if (info.Attributes & kAttrDirectory) {
      // A directory that loops back to a visited one shares its clusters, so it is not whole and
      // never queued. This ends the walk.
      if (!whole || bytes == 0) {
        ++counters.DamagedDirCnt;
      } else {
        try {
          subdirs.push_back(first);
        } catch (const std::bad_alloc&) {
          return Fail(ERROR_NOT_ENOUGH_MEMORY);
        }
      }
    } else if (!whole || bytes < info.Size) {
      ++counters.DamagedFileCnt;
    } else {
      ++counters.TotalFileCnt;
      counters.FileBytes += info.Size;
      counters.FileClusters += static_cast<uint32_t>(bytes / clusterBytes_);
      // Only whole spare clusters count: 5000 bytes in two clusters of 4096 give 0, in three give
      // 1.
      counters.FileSlackClusters += static_cast<uint32_t>((bytes - info.Size) / clusterBytes_);
    }
  }
  // A root in the fixed area of FAT12 or FAT16 occupies no clusters and is left out.
  if (clusterDir) {
    const uint64_t dirBytes = static_cast<uint64_t>(dirCapacity_) * kDirEntryBytes;
    ++counters.TotalDirCnt;
    counters.DirBytes += usedBytes;
    counters.DirClusters += static_cast<uint32_t>(ClustersFor(dirBytes));
    counters.DirSlackClusters += static_cast<uint32_t>((dirBytes - usedBytes) / clusterBytes_);
  }
  return true;
}

void FatVolume::CheckSummary(VolumeCheckRecord& counters, const uint8_t* useCounts) {
  counters.ClusterSize = clusterBytes_;
  counters.TotalClusters = clusterCount_;
  counters.FreeClusters = freeClusters_;
  // Counting down stops at 1, so the unsigned number cannot wrap.
  for (uint32_t cluster = clusterCount_ + 1; cluster >= 2; --cluster) {
    const int32_t value = FatGet(cluster);
    if (value == kFatBad) {
      ++counters.BadClusters;
    } else if (value != kFatFree && useCounts[cluster] == 0) {
      // Marked as used in the FAT, yet no chain reached it.
      ++counters.UnassignedClusters;
    }
  }
}
