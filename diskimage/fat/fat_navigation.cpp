// FatVolume: the way through directories (current directory, ChangeDir, listing, lookup) and the
// creation and deletion of subdirectories.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "access/disk_access.h"
#include "core/little_endian.h"
#include "fat/fat_names.h"
#include "fat/fat_volume.h"
#include "qv/winerror.h"

namespace {

// The first byte is enough: NameToEntry refuses a leading dot, so no short name it makes begins
// with one.
bool IsDotName(const uint8_t shortName[11]) { return shortName[0] == '.'; }

}  // namespace

// Checks the spelling of the components and stores the path through the base class; whether the
// directories exist shows later, in ChangeDir. A null path counts as empty.
bool FatVolume::SetCurrentDir(const char16_t* path) {
  if (path == nullptr) path = u"";
  const char16_t* start = path;
  for (const char16_t* p = path;; ++p) {
    if (*p != u'\\' && *p != 0) continue;
    const size_t length = static_cast<size_t>(p - start);
    if (length > 255) return Fail(ERROR_INVALID_NAME);
    // Dot components pass just when a backslash follows; at the end of the path they reach
    // NameToEntry, which refuses a leading dot.
    const bool dots = *p == u'\\' && ((length == 1 && start[0] == u'.') ||
                                      (length == 2 && start[0] == u'.' && start[1] == u'.'));
    if (length > 0 && !dots) {
      char16_t component[256];
      std::memcpy(component, start, length * sizeof(char16_t));
      component[length] = 0;
      VolumeEntryInfo scratch;
      if (!NameToEntry(component, scratch, false)) return false;
    }
    if (*p == 0) break;
    start = p + 1;
  }
  if (!Volume::SetCurrentDir(path)) return false;
  // A listing begun in the old directory must not go on in the new one; FindNext fails until it is
  // restarted.
  findPosition_ = -1;
  return true;
}

bool FatVolume::ChangeDir(const char16_t* path, bool create) {
  if (!RequireMounted(false)) return false;
  if (path == nullptr || path[0] != u'\\') return Fail(ERROR_INVALID_NAME);
  const char16_t* rest = nullptr;
  if (LoadedDirIsSet()) {
    const char16_t* loaded = loadedDirPath_.GetWide();
    size_t i = 0;
    while (loaded[i] != 0 && path[i] != 0 && FatUpperCase(loaded[i]) == FatUpperCase(path[i])) ++i;
    if (loaded[i] == 0) rest = path + i;
  }
  if (rest == nullptr) {
    // Pending changes must reach the disk before the buffer is given to another directory.
    if (!FlushDir()) return false;
    ClearLoadedDir();
    if (!UnparkRootDir() && !LoadDir(-1)) return false;
    if (!loadedDirPath_.AssignWide(u"\\")) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    rest = path + 1;
  }
  for (;;) {
    const char16_t* end = rest;
    while (*end != 0 && *end != u'\\') ++end;
    if (*end == 0) return true;  // text after the last "\" is not a directory
    const size_t length = static_cast<size_t>(end - rest);
    if (length > 255) return Fail(ERROR_INVALID_NAME);
    char16_t component[257];
    std::memcpy(component, rest, length * sizeof(char16_t));
    component[length] = 0;
    uint32_t cluster = 0;
    VolumeEntryInfo info;
    HeapBuffer created;  // a new directory's cluster, as written
    if (FindEntry(component, &cluster, nullptr, nullptr, &info)) {
      // A file in the middle of the path cannot be entered. Dot entries may pass with cluster 0
      // below, because that is how a .. entry names the root.
      if (!(info.Attributes & kAttrDirectory)) return Fail(ERROR_BAD_PATHNAME);
      // A damaged entry without a cluster would load the root in its place.
      if (cluster < 2 && !IsDotName(info.ShortName)) return Fail(ERROR_ARENA_TRASHED);
    } else {
      if (!create) return Fail(ERROR_PATH_NOT_FOUND);
      std::memset(&info, 0, sizeof(info));
      info.CreationTime = info.LastAccessTime = info.LastWriteTime = CurrentLocalFileTime();
      // The tail is chosen against the entries of the loaded parent, which is where NewSubdir then
      // adds the entry.
      if (!NameToEntry(component, info, true)) return false;
      if (!NewSubdir(info, cluster, &created)) return false;
    }
    if (!FlushDir()) return false;
    // Leaving the root: keep it, written as it is, for the way back.
    const bool leavingRoot = loadedDirPath_.GetWide()[0] == u'\\' && loadedDirPath_.GetWide()[1] == 0;
    if (leavingRoot) ParkRootDir();
    // A directory just created is taken over from memory, which saves reading its cluster back.
    if (created.Data() != nullptr ? !TakeNewDir(cluster, created)
                                  : !LoadDir(static_cast<int32_t>(cluster))) {
      ClearLoadedDir();
      return false;
    }
    // Path and buffer have to describe the same directory, so the loaded state is cleared when the
    // path cannot be extended in full.
    if (!loadedDirPath_.AppendWide(component) || !loadedDirPath_.AppendWide(u"\\")) {
      ClearLoadedDir();
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    rest = end + 1;
  }
}

// findPosition_ carries the listing between calls: the position to go on from, or -1 when no
// listing is under way. After the end, calls keep failing until restart is set.
bool FatVolume::FindNext(bool restart, uint32_t attributeMask, VolumeEntryInfo& info) {
  if (!RequireMounted(true)) return false;
  if (restart) findPosition_ = 0;
  if (findPosition_ >= 0) {
    uint32_t position = static_cast<uint32_t>(findPosition_);
    while (NextEntry(position, nullptr, nullptr, nullptr, &info, MapAttributes(attributeMask))) {
      if ((info.Attributes & kAttrLabel) || IsDotName(info.ShortName)) continue;
      info.Attributes = MapAttributes(info.Attributes);
      findPosition_ = static_cast<int32_t>(position);
      return true;
    }
  }
  findPosition_ = -1;
  return Fail(ERROR_NO_MORE_FILES);
}

bool FatVolume::GetEntryInfo(const char16_t* name, VolumeEntryInfo& info) {
  if (!RequireMounted(true)) return false;
  if (!FindEntry(name, nullptr, nullptr, nullptr, &info)) return Fail(ERROR_FILE_NOT_FOUND);
  info.Attributes = MapAttributes(info.Attributes);
  return true;
}

// The buffer is reserved before anything changes on the volume; then come the cluster, the
// parent's entry and last the cluster's contents, which are built from the finished entry.
bool FatVolume::NewSubdir(VolumeEntryInfo& info, uint32_t& cluster, HeapBuffer* written) {
  HeapBuffer block;
  if (!block.Reserve(clusterBytes_, true)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  uint32_t first = 0;
  if (!ResizeChain(first, clusterBytes_)) return false;
  info.Size = 0;
  info.Attributes = kAttrDirectory;
  uint32_t firstIndex = 0, count = 0;
  if (!AddEntry(first, &firstIndex, &count, info)) {
    // Giving the cluster back may set another error, so the first one is saved.
    const uint32_t error = disk_->GetError();
    ResizeChain(first, 0);
    return Fail(error);
  }
  // The short entry is the last of its group; copying it gives both dot entries the same time
  // stamps.
  const uint8_t* entry = DirEntry(firstIndex + count - 1);
  // ".." of a subdirectory of the root names cluster 0, as the FAT layout requires on every type.
  const uint32_t parent = dirCluster_ < 0 || dirCluster_ == rootCluster_ ? 0 : static_cast<uint32_t>(dirCluster_);
  uint8_t* dot = block.Data();
  uint8_t* dotDot = block.Data() + kDirEntryBytes;
  std::memcpy(dot, entry, kDirEntryBytes);
  std::memcpy(dotDot, entry, kDirEntryBytes);
  std::memcpy(dot, ".          ", 11);
  std::memcpy(dotDot, "..         ", 11);
  dot[fatdir::kAttributes] = dotDot[fatdir::kAttributes] = kAttrDirectory;
  Put16(dot + fatdir::kFirstClusterHigh, first >> 16);
  Put16(dot + fatdir::kFirstClusterLow, first & 0xFFFF);
  Put16(dotDot + fatdir::kFirstClusterHigh, parent >> 16);
  Put16(dotDot + fatdir::kFirstClusterLow, parent & 0xFFFF);
  uint32_t length = clusterBytes_;
  // WriteClusters overwrites length and next, so first is copied; a chain that ends early shows as
  // a shorter length, not as a failed call.
  int32_t next = static_cast<int32_t>(first);
  if (!WriteClusters(block.Data(), length, next)) return false;
  if (length != clusterBytes_) return Fail(ERROR_INVALID_DATA);
  cluster = first;
  if (written != nullptr) written->TakeFrom(block);
  return true;
}

bool FatVolume::TakeNewDir(uint32_t cluster, HeapBuffer& written) {
  // The state a load of the one cluster just written would reach.
  MarkDirClean();
  dirHasDeleted_ = false;
  dirUsed_ = 0;
  ForgetNameIndex();
  dir_.TakeFrom(written);
  dirCluster_ = static_cast<int32_t>(cluster);
  dirCapacity_ = clusterBytes_ / kDirEntryBytes;
  return true;
}

// Depth first in entry order, with a stack of its own: a damaged or crafted volume may nest
// directories as deep as it has clusters.
bool FatVolume::DeleteTree(uint32_t cluster) {
  std::vector<uint32_t> pending;
  try {
    pending.push_back(cluster);
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  while (!pending.empty()) {
    const uint32_t next = pending.back();
    pending.pop_back();
    // Subdirectories found now lie above mark, and reversing them puts the first found on top.
    // Finding A and B turns X into X, A, B and then into X, B, A, so A goes next.
    const size_t mark = pending.size();
    if (!DeleteDirContents(next, pending)) return false;
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
  }
  return true;
}

// Frees the files' chains, then the directory's own, and leaves the clusters of subdirectories in
// subdirs for the caller. It works in dir_, so a directory loaded there must be put aside first.
bool FatVolume::DeleteDirContents(uint32_t cluster, std::vector<uint32_t>& subdirs) {
  if (cluster < 2) return Fail(ERROR_ARENA_TRASHED);
  if (!LoadDir(static_cast<int32_t>(cluster))) return false;
  uint32_t position = 0, first = 0, firstIndex = 0, count = 0;
  VolumeEntryInfo info;
  bool ok = true;
  while (ok && NextEntry(position, &first, &firstIndex, &count, &info, 0)) {
    if (IsDotName(info.ShortName)) continue;
    if (info.Attributes & kAttrDirectory) {
      try {
        subdirs.push_back(first);
      } catch (const std::bad_alloc&) {
        ok = Fail(ERROR_NOT_ENOUGH_MEMORY);
      }
      continue;
    }
    DeleteEntries(firstIndex, count);
    // An empty file has first 0, for which ResizeChain has nothing to free.
    ok = ResizeChain(first, 0);
  }
  // The directory's own chain goes before its subdirectories are visited, so that a directory
  // that names one of its ancestors cannot lead the walk round in circles.
  uint32_t own = cluster;
  if (ok) ok = ResizeChain(own, 0);
  dir_.Free();
  dirCapacity_ = 0;
  // After success the directory's clusters are free, so the edited buffer must not be written back
  // to them.
  dirDirty_ = false;
  ForgetNameIndex();
  return ok;
}

bool FatVolume::DeleteDir(const char16_t* name) {
  if (!RequireMounted(true)) return false;
  uint32_t cluster = 0, firstIndex = 0, count = 0;
  VolumeEntryInfo info;
  if (!FindEntry(name, &cluster, &firstIndex, &count, &info)) return Fail(ERROR_FILE_NOT_FOUND);
  if (!(info.Attributes & kAttrDirectory)) return Fail(ERROR_OPEN_FAILED);
  // "." and ".." are the directory itself and its parent, never a subdirectory to remove.
  if (IsDotName(info.ShortName)) return Fail(ERROR_INVALID_NAME);
  // The walk loads other directories into dir_, so the parent's buffer moves out and later returns
  // with its cluster, capacity and dirty range.
  HeapBuffer saved;
  saved.TakeFrom(dir_);
  const int32_t savedCluster = dirCluster_;
  const uint32_t savedCapacity = dirCapacity_;
  const bool savedDirty = dirDirty_;
  const uint32_t savedDirtyFirst = dirtyFirst_, savedDirtyEnd = dirtyEnd_;
  const bool ok = DeleteTree(cluster);
  const uint32_t error = disk_->GetError();
  dir_.TakeFrom(saved);
  dirCluster_ = savedCluster;
  dirCapacity_ = savedCapacity;
  // Changes made before the deletion are still to be written.
  dirDirty_ = savedDirty;
  dirtyFirst_ = savedDirtyFirst;
  dirtyEnd_ = savedDirtyEnd;
  dirUsed_ = 0;
  ForgetNameIndex();
  // The entry goes even after a failed walk, since chains below it may already be freed; the
  // walk's error is still reported.
  DeleteEntries(firstIndex, count);
  return ok ? true : Fail(error);
}
