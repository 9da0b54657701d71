// Recognition of a CompactFlash card type from the presets of the settings file: by the device's
// vendor and product texts, else by its size and the manufacturer chosen in the options. A match
// replaces the record's geometry with the preset's.
#pragma once
#include <cstdint>

#include "drive_record.h"

// 0, or 1 when a size match took no preset or a settings value is no number (record unchanged).
int32_t MatchCFCardPreset(DriveRecord& record);
// 0 one match, 1 several (the last one's values stay), 2 none, 3 a run-time failure.
int32_t MatchPresetByProduct(DriveRecord& record);
// 0 a preset taken (the first fitting one in the settings file's order), 1 none, 2 a failure.
int32_t MatchPresetBySize(DriveRecord& record);
