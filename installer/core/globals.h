// The installer's program-wide variables (one set for the program's life). The forms and the
// language object live in the user-interface library.
#pragma once
#include <QString>

#include "cf_card_presets.h"
#include "ini_reader.h"
#include "os_type_table.h"
#include "vb_boolean.h"

// The program folder followed by "\Settings.ini"; first argument of every settings-file call.
extern QString SettingsPath;
// True when the notice dialog was left with its Cancel button.
extern VbBoolean NoticeCancelled;
extern OneBasedArray<OSTypeRecord, 10> OSTypeTable;
extern OneBasedArray<CFCardPreset, 100> CFCardPresets;
extern clsIniReader IniReader;
