/*
 * Fills CFCardPresets from the settings file: each list entry names a section, and that section's
 * keys fill the row with the entry's number.
 */
#include "cf_card_presets.h"

#include "globals.h"
#include "runtime_error.h"
#include "whole_number.h"

namespace {

QString ReadTextField(const QString& section, const char* key) {
  QString value;
  IniReader.ReadKey(SettingsPath, section, QString::fromLatin1(key), value);
  return clsIniReader::ParseCommaSeparatedValues(1, value);
}

// Throws for a missing key, whereas ReadTextField accepts one; the exception leaves the loop in
// LoadCFCardPresets.
int32_t ReadNumber(const QString& section, const char* key) {
  QString value;
  if (IniReader.ReadKey(SettingsPath, section, QString::fromLatin1(key), value) !=
      clsIniReader::kKeyFound)
    throw TypeMismatchError();
  return ConvertToWholeNumber(value);
}

}  // namespace

void LoadCFCardPresets() {
  try {
    for (int i = 1; i <= 100; ++i) {
      QString section;
      if (IniReader.ReadKey(SettingsPath, QStringLiteral("CFCARDGEOMETRIE"),
                            QStringLiteral("CFCARD") + QString::number(i),
                            section) != clsIniReader::kKeyFound)
        return;
      // An entry without a section name only leaves its slot unfilled, while an entry that is not
      // found ends the list.
      if (section.isEmpty()) continue;
      CFCardPreset& row = CFCardPresets[i];
      row.Manufacturer = ReadTextField(section, "CFMANUFACTURER");
      row.Name = ReadTextField(section, "CFNAME");
      row.ProductID = ReadTextField(section, "CFPRODUCTID");
      // The texts are already stored at this point, so a failing number leaves a named row whose
      // remaining numbers were not read.
      row.SizeMB = ReadNumber(section, "CFSIZEMB");
      row.TracksPerCylinder = ReadNumber(section, "CFTRACKSPERCYLINDER");
      row.SectorsPerTrack = ReadNumber(section, "CFSECTORSPERTRACK");
      row.BytesPerSector = ReadNumber(section, "CFBYTESPERSECTOR");
    }
  } catch (const RuntimeError&) {
    // The rows read so far stay; the card list is cut here without a message.
  }
}
