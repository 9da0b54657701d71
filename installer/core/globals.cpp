/*
 * Defines the shared program-wide variables; SettingsPath is empty until it is assigned.
 */
#include "globals.h"

QString SettingsPath;
VbBoolean NoticeCancelled = VbFalse;
OneBasedArray<OSTypeRecord, 10> OSTypeTable;
OneBasedArray<CFCardPreset, 100> CFCardPresets;
clsIniReader IniReader;
