/*
 * Composes the text that refuses a partition's entry and finds the language text for a volume name
 * fault.
 */
#include "partition_refusal.h"

#include "language.h"

namespace {

constexpr int32_t kPartitionNumberText = 124;

}  // namespace

QString PartitionRefusalText(int32_t partition, int32_t reasonId, const QString& appended) {
  // Partitions count from 0 in the records but from 1 for the operator.
  return Language.LoadLanguageStringX(kPartitionNumberText) + QLatin1Char(' ') + QString::number(partition + 1) +
         QLatin1Char('\n') + Language.LoadLanguageStringX(reasonId) + appended;
}

int32_t VolumeNameFaultText(VolumeNameFault fault) {
  switch (fault) {
    case VolumeNameFault::BlankOrDotAtEdge: return kVolumeNameAtEdgeText;
    case VolumeNameFault::RefusedCharacter: return kVolumeNameCharacterText;
    case VolumeNameFault::NotInCodePage: return kVolumeNameCodePageText;
    case VolumeNameFault::None:
    case VolumeNameFault::Empty: return 0;
  }
  // Gives a result for a value that matches no case.
  return 0;
}
