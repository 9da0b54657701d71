// The main window's load and unload: tables, texts, the drive scan, and the operator's inputs kept
// in the settings file between runs.
#include <QCheckBox>

#include "cf_card_presets.h"
#include "drive_record.h"
#include "frm_main.h"
#include "globals.h"
#include "help_file.h"
#include "language.h"
#include "os_type_table.h"
#include "program_folder.h"
#include "runtime_error.h"
#include "whole_number.h"

namespace {

constexpr int kTwipsPerPixel = 15;
constexpr int kWindowWidthTwips = 12480;
constexpr int kErrInvalidPropertyValue = 380;

const QString kTempSettings = QStringLiteral("TEMPSETTINGS");
const QString kOptions = QStringLiteral("OPTIONS");

// A check box value 0 (unticked), 1 (ticked) or 2 (greyed); other numbers are refused.
void SetCheckValue(QCheckBox* box, int32_t value) {
  if (value < 0 || value > 2)
    throw RuntimeError(kErrInvalidPropertyValue, QStringLiteral("Invalid property value"));
  box->setTristate(value == 2);
  box->setCheckState(value == 0 ? Qt::Unchecked : value == 1 ? Qt::Checked : Qt::PartiallyChecked);
}

QString TickedText(const QCheckBox* box) {
  return box->checkState() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
}

QString OnText(VbBoolean value) { return value == VbTrue ? QStringLiteral("1") : QStringLiteral("0"); }

}  // namespace

void frmMain::Form_Load() {
  try {
    resize(kWindowWidthTwips / kTwipsPerPixel - (frameGeometry().width() - width()), height());
    InitOSTable();
    LoadCFCardPresets();
    Language.TranslateAllTexts(*this, QStringLiteral("@"));
    SetHelpFile(AppPath() + QStringLiteral("\\") + kHelpFileName);
    SetMenuBitmaps();
    if (GetAllDrives(TreeView) != 0) {
      TreeView->clear();
      Toolbar->setEnabled(false);
      MNU_DRIVES_REFRESH_TARGET_DRIVES->setEnabled(false);
    }
    SelectedDrive = -1;
    FillOSTypeList(cmbOSType);
    LoadTempSettings();
    SSTab->setCurrentIndex(0);
    ToolbarDeviceInfo->setEnabled(false);
    StatusBarX->showMessage(Language.LoadLanguageStringX(197));
  } catch (const RuntimeError&) {
    // The load ends at the failing step; the window is still shown with what it did so far.
  }
}

void frmMain::SetMenuBitmaps() {
  try {
    // The first entry of the second menu (the drive refresh) shows the toolbar's refresh picture.
    QIcon icon(ilsToolbar->Picture(QStringLiteral("Refresh")));
    const QList<QAction*> menus = menuBar()->actions();
    if (menus.size() < 2 || !menus[1]->menu() || menus[1]->menu()->actions().isEmpty()) return;
    menus[1]->menu()->actions().first()->setIcon(icon);
  } catch (const RuntimeError&) {
    // A missing picture leaves the entry without one.
  }
}

void frmMain::FillOSTypeList(QComboBox* combo) {
  try {
    combo->clear();
    combo->setEditText(QString());
    for (const OSTypeRecord& row : OSTypeTable) {
      if (row.Name.isEmpty()) break;
      combo->addItem(row.Name);
    }
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
  } catch (const RuntimeError&) {
    // The list keeps the names added before the failure.
  }
}

int32_t frmMain::LoadTempSettings() {
  try {
    auto read = [](const QString& section, const char* key, QString& value) {
      value.clear();
      return IniReader.ReadKey(SettingsPath, section, QString::fromLatin1(key), value);
    };
    QString value;
    read(kTempSettings, "OSPATH", value);
    txtSource->setText(value);
    read(kTempSettings, "STARTDATPATH", value);
    txtStartDat->setText(value);
    read(kTempSettings, "SETTINGSREGPATH", value);
    txtSettingsReg->setText(value);
    read(kTempSettings, "USEMKEYCOD", value);
    if (!value.isEmpty()) fraMkeyCod->SetValue(ToVbBoolean(ConvertToWholeNumber(value) == 1));
    read(kTempSettings, "CREATEIMAGEID", value);
    if (!value.isEmpty()) SetCheckValue(chkCreateImageID, ConvertToWholeNumber(value));
    read(kTempSettings, "IMAGEIDTEXT", value);
    if (!value.isEmpty()) txtImageID->setText(value);
    read(kTempSettings, "USESETTINGSREG", value);
    if (!value.isEmpty()) fraSettingsReg->SetValue(ToVbBoolean(ConvertToWholeNumber(value) != 0));
    read(kTempSettings, "USESTARTDAT", value);
    if (!value.isEmpty()) fraStartDat->SetValue(ToVbBoolean(ConvertToWholeNumber(value) != 0));
    read(kTempSettings, "AUTOSTARTAPPLICATION", value);
    txtStartApplication->setText(value);
    read(kTempSettings, "STARTDATAUTOCONFIG", value);
    const int element = !value.isEmpty() && ConvertToWholeNumber(value) == 1 ? 0 : 1;
    optStartDat[static_cast<size_t>(element)]->setChecked(true);
    optStartDat[static_cast<size_t>(1 - element)]->setChecked(false);
    optStartDat_Click(element);
    read(kTempSettings, "TOUCH", value);
    SetCheckValue(chkEnableTouchCalibration, value.isEmpty() ? 0 : ConvertToWholeNumber(value));
    read(kTempSettings, "MKEY", value);
    txtMkeyCod->setText(value);
    read(kTempSettings, "SELECTEDOS", value);
    if (!value.isEmpty()) cmbOSType->setEditText(value);
    read(kTempSettings, "COMPRESSIMAGE", value);
    if (!value.isEmpty()) SetCheckValue(chkCompressImage, ConvertToWholeNumber(value));
    if (read(kOptions, "HIDESYSTEMFILES", value) == clsIniReader::kKeyFound)
      SetCheckValue(chkHideSystemFilesOnCF, ConvertToWholeNumber(value));
    const bool imagingFound = read(kOptions, "ENABLEIMAGING", value) == clsIniReader::kKeyFound;
    if (!imagingFound || ConvertToWholeNumber(value) == 0) {
      ToolbarPutImage->setVisible(false);
      ToolbarGetImage->setVisible(false);
    }
    return 0;
  } catch (const RuntimeError&) {
    return 1;
  }
}

void frmMain::SaveTempSettings() {
  try {
    // One rewrite of the settings file for all the inputs: the window closes without waiting for
    // a rewrite per key.
    QList<IniKeyValue> keys;
    auto add = [&keys](const QString& section, const char* key, const QString& value) {
      keys.append(IniKeyValue{section, QString::fromLatin1(key), value});
    };
    add(kTempSettings, "IMAGEIDTEXT", txtImageID->text());
    add(kTempSettings, "CREATEIMAGEID", TickedText(chkCreateImageID));
    add(kTempSettings, "OSPATH", txtSource->text());
    add(kTempSettings, "USESETTINGSREG", OnText(fraSettingsReg->Value()));
    add(kTempSettings, "SETTINGSREGPATH", txtSettingsReg->text());
    add(kTempSettings, "USESTARTDAT", OnText(fraStartDat->Value()));
    add(kTempSettings, "STARTDATPATH", txtStartDat->text());
    add(kTempSettings, "USEMKEYCOD", OnText(fraMkeyCod->Value()));
    add(kTempSettings, "STARTDATAUTOCONFIG",
        optStartDat[0]->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    add(kTempSettings, "AUTOSTARTAPPLICATION", txtStartApplication->text());
    add(kTempSettings, "TOUCH", TickedText(chkEnableTouchCalibration));
    add(kTempSettings, "MKEY", txtMkeyCod->text());
    add(kTempSettings, "SELECTEDOS", cmbOSType->currentText());
    add(kTempSettings, "COMPRESSIMAGE", TickedText(chkCompressImage));
    add(kOptions, "HIDESYSTEMFILES", TickedText(chkHideSystemFilesOnCF));
    IniReader.WriteKeys(SettingsPath, keys);
  } catch (const RuntimeError&) {
    // Nothing is saved when a control cannot be read; closing the window is never refused for it.
  }
}

bool frmMain::MayUnload() {
  // A scan or a write runs to its end before the window can close.
  return !scanning_ && !IsCommandRunning();
}

void frmMain::Form_Unload() { SaveTempSettings(); }
