// The notice before a card or a whole card is overwritten, unless the operator switched it off.
#include <QCoreApplication>

#include "forms/frm_progress_install_image.h"
#include "frm_main.h"
#include "globals.h"
#include "language.h"
#include "runtime_error.h"
#include "whole_number.h"

VbBoolean frmMain::ShowNoticeDialog(int32_t id, const QString& target) {
  try {
    NoticeCancelled = VbFalse;
    QString value;
    const int32_t status =
        IniReader.ReadKey(SettingsPath, QStringLiteral("OPTIONS"), QStringLiteral("SYSTEMTRAYINFO"), value);
    QString text = Language.LoadLanguageStringX(id);
    if (!target.isEmpty()) text += QStringLiteral("\n\n") + target;
    frmProgressInstallImage::NoticeText = text;
    // Only a stored 1 switches the notice off; a fresh settings file without the key shows it.
    const bool readable = status == clsIniReader::kKeyFound && !value.isEmpty();
    if (readable && ConvertToWholeNumber(value) == 1) return VbTrue;
    Forms::frmProgressInstallImage->ShowModal(this);
    QCoreApplication::processEvents();
    return ToVbBoolean(NoticeCancelled != VbTrue);
  } catch (const RuntimeError&) {
    return VbFalse;  // a notice that cannot be shown is no consent
  }
}
