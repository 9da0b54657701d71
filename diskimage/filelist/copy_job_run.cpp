// Sorting and running the jobs of a file list, and the engine operation that does both.
#include <algorithm>
#include <string_view>

#include "engine/disk_image_engine.h"
#include "filelist/copy_job_list.h"
#include "qv/winerror.h"

void CopyJobList::SortCopyJobs() {
  auto* first = reinterpret_cast<CopyJob*>(jobs_.Data());
  if (first == nullptr) return;
  // Stable, so jobs with equal keys keep the list's order. The order is complete however long the
  // list is (a pass-capped bubble sort would leave lists beyond 10002 jobs partly unsorted).
  std::stable_sort(first, first + JobCount(), [this](const CopyJob& a, const CopyJob& b) {
    if (a.VolumeNum != b.VolumeNum) return a.VolumeNum < b.VolumeNum;
    return std::u16string_view(Text(a.Destination)) < std::u16string_view(Text(b.Destination));
  });
}

bool CopyJobList::RunCopyJobs(bool overwrite, bool skipErrors) {
  bool allDone = true;
  uint32_t lastFailure = 0;
  for (uint32_t i = 0; i < JobCount(); ++i) {
    const CopyJob& job = Job(i);
    const char16_t* source = Text(job.Source);
    const bool done =
        source[0] != 0
            ? engine_.CopyHostFile(job.VolumeNum, source, Text(job.Destination), Text(job.Modifiers),
                                   overwrite, true)
            : engine_.CreateVolumeDir(job.VolumeNum, Text(job.Destination));
    if (done) continue;
    lastFailure = engine_.GetError();
    // A cancel ends the whole operation; skipping covers failed jobs only.
    if (!skipErrors || lastFailure == ERROR_CANCELLED) return false;
    allDone = false;
  }
  if (!allDone) engine_.SetError(lastFailure);
  return allDone;
}

bool DiskImageEngine::CopyFilesToDiskImage(char16_t* fileList, bool overwrite, bool skipErrors) {
  CopyJobList jobs(*this);
  if (!jobs.ParseFileList(fileList)) return false;
  jobs.SortCopyJobs();
  ReportProgress(jobs.ByteCount(), ProgressNewOperation);
  const bool done = jobs.RunCopyJobs(overwrite, skipErrors);
  ReportProgress(0, ProgressNewOperation);
  return done;
}
