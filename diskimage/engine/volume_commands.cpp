// The engine's commands on one mounted volume, and single-file copies between host and volume.
#include <cstring>

#include "engine/disk_image_engine.h"
#include "filelist/attribute_modifiers.h"
#include "qv/fileapi.h"
#include "qv/owned.h"
#include "qv/winerror.h"
#include "volume/volume.h"

namespace {

// Host paths reach the file functions in the ANSI code page.
bool ToHostPath(const char16_t* path, WideString& holder) {
  // A null path becomes an empty one, leaving the file call to refuse it. Both callers report
  // false as lack of memory.
  return holder.AssignWide(path != nullptr ? path : u"");
}

// Splits pathname and makes its directory the volume's loaded one.
bool EnterParentDir(Volume& volume, const char16_t* pathname, WideString& name, bool create) {
  WideString directory;
  // For "\Data Folder\Copied File.bin" the volume ends up in "\Data Folder" and name holds "Copied
  // File.bin". The volume calls that follow take only that last part and look in the loaded
  // directory, so they must come after this one.
  if (!volume.SplitPath(pathname, directory, name)) return false;
  return volume.ChangeDir(directory.GetWide(), create);
}

}  // namespace

// Answers from the partition record and not through GetVolume, so a partition without a mounted
// volume works too. The three outputs are written only on success.
bool DiskImageEngine::GetPartitionInfo(uint32_t partitionNum, uint32_t& partitionType,
                                       uint64_t& partitionSize, uint64_t& volumeSize) {
  const DiskPartition* partition = GetPartition(partitionNum);
  if (partition == nullptr) return Fail(ERROR_FILE_NOT_FOUND);
  partitionType = partition->Type;
  partitionSize = partition->PartitionSize;
  volumeSize = partition->VolumeSize;
  return true;
}

bool DiskImageEngine::GetVolumeInfo(uint32_t volumeNum, VolumeInfoRecord& info) {
  // GetVolume sets the error itself when it returns null, so this and the commands below return
  // false without calling Fail.
  Volume* volume = GetVolume(volumeNum);
  if (volume == nullptr) return false;
  return volume->GetVolumeInfo(info);
}

bool DiskImageEngine::CheckVolume(uint32_t volumeNum, VolumeCheckRecord& record) {
  Volume* volume = GetVolume(volumeNum);
  if (volume == nullptr) return false;
  return volume->Check(record);
}

// Success does not show that the directory exists; a missing one surfaces when
// FindNextVolumeDirEntry tries to enter it.
bool DiskImageEngine::SetCurrentVolumeDir(uint32_t volumeNum, const char16_t* path) {
  Volume* volume = GetVolume(volumeNum);
  if (volume == nullptr) return false;
  return volume->SetCurrentDir(path);
}

bool DiskImageEngine::GetCurrentVolumeDir(uint32_t volumeNum, WideString& path) {
  Volume* volume = GetVolume(volumeNum);
  if (volume == nullptr) return false;
  if (!path.AssignWide(volume->currentDir_.GetWide())) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  return true;
}

// One step of a listing: the caller passes true for the first entry and false for those after it,
// while the volume keeps the position. Entries must hold every bit of attributeMask, so 0 accepts
// them all.
bool DiskImageEngine::FindNextVolumeDirEntry(uint32_t volumeNum, bool findFirstEntry,
                                             uint32_t attributeMask, VolumeEntryInfo& entry) {
  Volume* volume = GetVolume(volumeNum);
  if (volume == nullptr) return false;
  // A copy: changing directory may replace the volume's own text.
  WideString current;
  if (!current.AssignWide(volume->currentDir_.GetWide())) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  // Entered on each step, because other commands may have loaded a different directory since the
  // last one. With false, a missing directory is an error and is not created.
  if (!volume->ChangeDir(current.GetWide(), false)) return false;
  return volume->FindNext(findFirstEntry, attributeMask, entry);
}

bool DiskImageEngine::GetVolumeDirEntryInfo(uint32_t volumeNum, const char16_t* pathname,
                                            VolumeEntryInfo& entry) {
  Volume* volume = GetVolume(volumeNum);
  if (volume == nullptr) return false;
  WideString name;
  if (!EnterParentDir(*volume, pathname, name, false)) return false;
  return volume->GetEntryInfo(name.GetWide(), entry);
}

// The whole path names directories, so it is normalised but not split. ChangeDir then creates each
// missing level: "\Alpha\Beta Long Name\Gamma" can make three. currentDir_ stays where it was,
// although the loaded directory changes.
bool DiskImageEngine::CreateVolumeDir(uint32_t volumeNum, const char16_t* pathname) {
  Volume* volume = GetVolume(volumeNum);
  if (volume == nullptr) return false;
  WideString path;
  if (!volume->NormalisePath(pathname, path)) return false;
  return volume->ChangeDir(path.GetWide(), true);
}

// Loads the parent, not the directory to be deleted, since DeleteDir expects a name within the
// loaded one.
bool DiskImageEngine::DeleteVolumeDir(uint32_t volumeNum, const char16_t* pathname) {
  Volume* volume = GetVolume(volumeNum);
  if (volume == nullptr) return false;
  WideString name;
  if (!EnterParentDir(*volume, pathname, name, false)) return false;
  return volume->DeleteDir(name.GetWide());
}

bool DiskImageEngine::DeleteVolumeFile(uint32_t volumeNum, const char16_t* pathname) {
  Volume* volume = GetVolume(volumeNum);
  if (volume == nullptr) return false;
  WideString name;
  if (!EnterParentDir(*volume, pathname, name, false)) return false;
  return volume->DeleteFile(name.GetWide());
}

// Null modifiers keep the host file's attributes, and the volume directory must already exist.
bool DiskImageEngine::CopyFileToVolume(uint32_t volumeNum, const char16_t* sourceFile,
                                       const char16_t* pathname, bool overwrite) {
  return CopyHostFile(volumeNum, sourceFile, pathname, nullptr, overwrite, false);
}

// The host file is opened and examined before the volume is changed, so a bad source leaves no new
// directories behind even with createDirs set.
bool DiskImageEngine::CopyHostFile(uint32_t volumeNum, const char16_t* sourceFile,
                                   const char16_t* pathname, const char16_t* modifiers,
                                   bool overwrite, bool createDirs) {
  Volume* volume = GetVolume(volumeNum);
  if (volume == nullptr) return false;
  WideString source;
  if (!ToHostPath(sourceFile, source)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  // Share mode 0 asks for sole use of the file, so that its size still fits the entry while the
  // data is copied. The handle closes itself on every return.
  qvp::OwnedHandle host(
      CreateFileA(source.GetAnsi(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!host) return FailWithLastError();
  BY_HANDLE_FILE_INFORMATION about;
  if (!GetFileInformationByHandle(host.Get(), &about)) return FailWithLastError();
  // Opening a folder can succeed here, so the attribute bit is what refuses it.
  if (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Fail(ERROR_BAD_PATHNAME);
  VolumeEntryInfo entry;
  std::memset(&entry, 0, sizeof(entry));
  // Attributes 0x20 with "+r-a" become 0x01; null or empty modifiers leave 0x20.
  entry.Attributes = ApplyAttributeModifiers(about.dwFileAttributes, modifiers);
  // The whole size, not its low 32 bits: the volume refuses a file too large for it instead of
  // storing a cut-off copy.
  entry.Size = (uint64_t{about.nFileSizeHigh} << 32) | about.nFileSizeLow;
  entry.CreationTime = about.ftCreationTime;
  entry.LastAccessTime = about.ftLastAccessTime;
  entry.LastWriteTime = about.ftLastWriteTime;
  WideString name;
  return EnterParentDir(*volume, pathname, name, createDirs) &&
         volume->WriteFileFromHandle(host.Get(), entry, name.GetWide(), overwrite);
}

// Creates the host file, fills it from the volume, then sets times and attributes from the entry
// that the read filled in.
bool DiskImageEngine::CopyFileFromVolume(uint32_t volumeNum, const char16_t* destinationFile,
                                         const char16_t* pathname, bool overwrite) {
  Volume* volume = GetVolume(volumeNum);
  if (volume == nullptr) return false;
  WideString destination;
  if (!ToHostPath(destinationFile, destination)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  WideString name;
  VolumeEntryInfo entry;
  // Only needed when replacing: CREATE_NEW cannot touch an existing file, so a later failure
  // removes nothing but the file made by this call.
  if (overwrite) {
    // Replacing truncates the host file at once: make sure there is a file to copy first, so a
    // mistyped volume path does not cost the operator the existing host file.
    if (!EnterParentDir(*volume, pathname, name, false)) return false;
    if (!volume->GetEntryInfo(name.GetWide(), entry)) return false;
    // The same error that ReadFileToHandle gives for a directory, so both modes answer alike.
    if (entry.Attributes & FILE_ATTRIBUTE_DIRECTORY) return Fail(ERROR_OPEN_FAILED);
  }
  qvp::OwnedHandle host(CreateFileA(destination.GetAnsi(), GENERIC_WRITE, 0, nullptr,
                                   overwrite ? CREATE_ALWAYS : CREATE_NEW, 0, nullptr));
  if (!host) return FailWithLastError();
  // Without overwrite, this is the first time the volume path is looked up, and the new host file
  // already exists by then.
  if (!EnterParentDir(*volume, pathname, name, false) ||
      !volume->ReadFileToHandle(host.Get(), name.GetWide(), entry)) {
    host.Reset();  // closed before the half-written file goes
    // The result is ignored, so the caller still sees the error that the volume reported.
    DeleteFileA(destination.GetAnsi());
    return false;
  }
  // The volume's times as stored, without time-zone conversion.
  SetFileTime(host.Get(), &entry.CreationTime, &entry.LastAccessTime, &entry.LastWriteTime);
  host.Reset();  // the attributes go on after the last write
  SetFileAttributesA(destination.GetAnsi(), entry.Attributes);
  return true;
}
