// The CompactFlash card presets of the settings file: the card list CFCARDGEOMETRIE names one
// section per card type with its manufacturer, name, product text, capacity and geometry.
#pragma once
#include <QString>
#include <cstdint>

struct CFCardPreset {
  QString Manufacturer;
  QString Name;
  QString ProductID;
  int32_t SizeMB = 0;
  int32_t SectorsPerTrack = 0;
  int32_t TracksPerCylinder = 0;
  int32_t BytesPerSector = 0;
};

// Row i from CFCARDGEOMETRIE/CFCARDi, in ascending order until the first number not found, at
// most 100; a missing or non-numeric number key stops the loading where it is.
void LoadCFCardPresets();
