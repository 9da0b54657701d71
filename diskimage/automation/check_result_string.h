// The text form of a volume check record that the CheckVolume member hands out.
#pragma once
#include "qv/oleauto.h"

struct VolumeCheckRecord;

// A new BSTR ("Format=FAT TotalDirCnt=... DamagedDirCnt=..." or "Format=undefined"); null when it
// could not be allocated.
BSTR MakeCheckResultString(const VolumeCheckRecord& record);
