// Messages that refuse one partition's entry: they say which partition and what is wrong with it.
#pragma once
#include <QString>
#include <cstdint>

#include "partition_entry_rules.h"

// Language texts of what can be wrong with an entry.
inline constexpr int32_t kVolumeNameAtEdgeText = 349;
inline constexpr int32_t kVolumeNameCharacterText = 350;
inline constexpr int32_t kVolumeNameCodePageText = 351;
inline constexpr int32_t kFolderBreaksFileListText = 352;
inline constexpr int32_t kDataFolderMissingText = 353;
inline constexpr int32_t kTargetFolderNameText = 355;
inline constexpr int32_t kDataEntryNameText = 356;
inline constexpr int32_t kDataEntriesMeetText = 357;
inline constexpr int32_t kFolderOverCardFileText = 358;
inline constexpr int32_t kDataEntryCannotBeCopiedText = 359;

// "Partition number: <partition + 1>", a line break, then the text of reasonId and what follows it.
QString PartitionRefusalText(int32_t partition, int32_t reasonId, const QString& appended = QString());

// The text of a name that the library refuses; 0 for a name it takes (and for an empty name, which
// has its own message).
int32_t VolumeNameFaultText(VolumeNameFault fault);
