// The jobs of one file list copy: one fixed-size record per file to copy or directory to create,
// and their texts, each in one growing block. Records name their texts by byte offset because the
// text block moves when it grows.
#pragma once
#include <cstdint>
#include <vector>

#include "core/record_list.h"

class DiskImageEngine;

struct CopyJob {
  uint8_t VolumeNum;
  uint32_t Destination;  // byte offsets of 0-terminated UTF-16 texts
  uint32_t Source;       // empty text: a directory to create
  uint32_t Modifiers;
};

class CopyJobList {
 public:
  explicit CopyJobList(DiskImageEngine& engine) : engine_(engine) {}

  // Parses the whole list, cutting it in place; the first failing entry ends it with false.
  bool ParseFileList(char16_t* text);
  // Checks the destination against the job's kind (161) and appends the job (8).
  bool AddCopyJob(uint8_t volumeNum, const char16_t* destination, const char16_t* source,
                  const char16_t* modifiers);
  // Every match of the host pattern into targetDir; subfolders too when the pattern's last
  // component is exactly "*".
  bool AddPatternJobs(uint8_t volumeNum, const char16_t* targetDir, const char16_t* pattern,
                      const char16_t* modifiers);
  // One host file; a missing file, a folder and an offline file add nothing.
  bool AddFileJob(uint8_t volumeNum, const char16_t* destination, const char16_t* sourceFile,
                  const char16_t* modifiers);
  // By volume number, then destination path (UTF-16 code units, case-sensitive).
  void SortCopyJobs();
  bool RunCopyJobs(bool overwrite, bool skipErrors);

  uint32_t JobCount() const { return jobs_.Count(); }
  const CopyJob& Job(uint32_t index) const {
    return reinterpret_cast<const CopyJob*>(jobs_.Data())[index];
  }
  const char16_t* Text(uint32_t offset) const {
    return reinterpret_cast<const char16_t*>(texts_.Data() + offset);
  }
  // Bytes of all files found.
  uint64_t ByteCount() const { return byteCount_; }

 private:
  bool AppendText(const char16_t* text, uint32_t& offset);
  bool Fail(uint32_t code);
  bool FailWithLastError();

  // A host folder as the system identifies it (volume serial number and file index).
  struct FolderId {
    uint32_t volume;
    uint64_t index;
    bool operator==(const FolderId&) const = default;
  };
  // Enters folder (the pattern's folder part) into the walk; false with 1921 when it is already
  // being walked (a link to one of its own parents).
  bool EnterFolder(const char16_t* folder);

  DiskImageEngine& engine_;
  RecordList jobs_;
  RecordList texts_;
  uint64_t byteCount_ = 0;
  std::vector<FolderId> walk_;  // the folders from the pattern's own down to the current one
};

// The volume number in front of a destination's ":" as the C library's wcstoul reads it (32-bit
// unsigned long); only its low 8 bits address a volume.
uint8_t ParseVolumeNumber(const char16_t* text, const char16_t* end);
