/*
 * Looks for a preset in CFCardPresets that fits a drive record, by product and vendor or by size
 * as the settings direct. Both matchers write into the record while they search, so a product
 * match that is not unique leaves its values behind before the size is tried.
 */
#include "card_recognition.h"

#include "cf_card_presets.h"
#include "global_functions.h"
#include "globals.h"
#include "ini_reader.h"
#include "runtime_error.h"
#include "whole_number.h"

namespace {

void TakePreset(DriveRecord& record, const CFCardPreset& preset, int32_t method) {
  record.BytesPerSector = preset.BytesPerSector;
  record.SectorsPerTrack = preset.SectorsPerTrack;
  record.TracksPerCylinder = preset.TracksPerCylinder;
  record.CFSizeMB = preset.SizeMB;
  record.Description = preset.Name;
  record.AutoDetectGeometryMethod = method;
}

}  // namespace

int32_t MatchPresetByProduct(DriveRecord& record) {
  try {
    int matches = 0;
    const QString product = record.ProductID.toUpper();
    const QString vendor = record.VendorID.toUpper();
    // Does not stop at the first hit, because the result must tell one match from several.
    for (int slot = 1; slot <= 100; ++slot) {
      const CFCardPreset& preset = CFCardPresets[slot];
      // Slots the settings file leaves empty describe no card.
      if (preset.Name.isEmpty()) continue;
      if (preset.ProductID.toUpper() == product && preset.Manufacturer.toUpper() == vendor) {
        TakePreset(record, preset, 1);
        ++matches;
      }
    }
    return matches == 1 ? 0 : matches == 0 ? 2 : 1;
  } catch (const RuntimeError&) {
    return 3;
  }
}

int32_t MatchPresetBySize(DriveRecord& record) {
  try {
    // Without a configured manufacturer this stays empty and only presets without one fit. Unlike
    // the product match, the comparison is case-sensitive.
    QString manufacturer;
    IniReader.ReadKey(SettingsPath, QStringLiteral("OPTIONS"), QStringLiteral("CFMANUFACTURER"),
                      manufacturer);
    const int32_t diskMB = ConvertToWholeNumber(FormatMB(record.DiskSize, QStringLiteral(".")));
    bool taken = false;
    // Runs downwards and overwrites, so the lowest fitting slot wins: for 60 MB with 489 MB in
    // slot 1 and 61 MB in slot 2, slot 2 is taken first and then replaced by slot 1.
    for (int slot = 100; slot >= 1; --slot) {
      const CFCardPreset& preset = CFCardPresets[slot];
      if (preset.Name.isEmpty() || preset.Manufacturer != manufacturer || diskMB > preset.SizeMB)
        continue;
      TakePreset(record, preset, 2);
      taken = true;
    }
    return taken ? 0 : 1;
  } catch (const RuntimeError&) {
    return 2;
  }
}

int32_t MatchCFCardPreset(DriveRecord& record) {
  try {
    QString value;
    if (IniReader.ReadKey(SettingsPath, QStringLiteral("OPTIONS"), QStringLiteral("USEDATABASE"),
                          value) == clsIniReader::kKeyFound) {
      // 0 turns recognition off, which counts as success.
      if (ConvertToWholeNumber(value) == 0) return 0;
      if (MatchPresetByProduct(record) == 0) return 0;
    }
    return MatchPresetBySize(record) == 0 ? 0 : 1;
  } catch (const RuntimeError&) {
    return 1;
  }
}
