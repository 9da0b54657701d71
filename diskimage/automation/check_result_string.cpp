/*
 * Formats a volume check record as one line of name=value pairs and returns it as a BSTR that the
 * caller must free. Any format other than FAT gives a fixed text without counters.
 */
#include "automation/check_result_string.h"

#include <cstdio>

#include "engine/volume_preset.h"
#include "volume/volume.h"

BSTR MakeCheckResultString(const VolumeCheckRecord& record) {
  // Twelve counters of at most ten digits each fit with room to spare.
  char text[512];
  if (record.Format != FormatFat) {
    std::snprintf(text, sizeof text, "Format=undefined");
  } else {
    std::snprintf(text, sizeof text,
                  "Format=FAT TotalDirCnt=%u TotalFileCnt=%u ClusterSize=%u TotalClusters=%u"
                  " BadClusters=%u UsedClusters=%u UnusedClusters=%u InvalidDirEntries=%u"
                  " MultipleClusters=%u UnassignedClusters=%u DamagedFileCnt=%u DamagedDirCnt=%u",
                  record.TotalDirCnt, record.TotalFileCnt, record.ClusterSize,
                  record.TotalClusters, record.BadClusters,
                  record.DirClusters + record.FileClusters,
                  record.DirSlackClusters + record.FileSlackClusters, record.InvalidDirEntries,
                  record.MultipleClusters, record.UnassignedClusters, record.DamagedFileCnt,
                  record.DamagedDirCnt);
  }
  // Room for as many characters as text has bytes, so the loop below cannot overrun it.
  OLECHAR wide[sizeof text];
  UINT length = 0;
  // The text is plain ASCII, so widening byte by byte is enough. The terminator is not copied;
  // SysAllocStringLen takes the length and adds its own.
  for (; text[length] != 0; ++length) wide[length] = static_cast<unsigned char>(text[length]);
  return SysAllocStringLen(wide, length);
}
