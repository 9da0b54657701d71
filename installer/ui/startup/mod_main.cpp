/*
 * Start-up is a chain of gates: a refusal shows one message and returns before the splash, the
 * registration and the main window. The settings path and separator come first, since even a
 * refusal needs the language texts.
 */
#include "mod_main.h"

#include <QCoreApplication>

#include "admin_check.h"
#include "forms/frm_splash.h"
#include "mainwindow/frm_main.h"
#include "globals.h"
#include "language.h"
#include "message_box.h"
#include "program_folder.h"
#include "qv/sysinfo.h"
#include "qv/timeapi.h"
#include "register_com_server.h"
#include "runtime_error.h"
#include "single_instance.h"

namespace {

constexpr DWORD kPauseAfterRegistrationMs = 1000;

void Refuse(int32_t textId, int style) {
  MsgBox(Language.LoadLanguageStringX(textId), vbOKOnly | style, Language.LoadLanguageStringX(101));
}

}  // namespace

void Main() {
  try {
    SettingsPath = AppPath() + QStringLiteral("\\Settings.ini");
    IniReader.SetSeparator(QStringLiteral("="));
    if (IsAdmin() != VbTrue) {
      Refuse(248, vbCritical);
      return;
    }
    OSVERSIONINFOA version{};
    // The call expects the structure's size to be filled in beforehand; it tells which layout the
    // caller passed.
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    if (version.dwMajorVersion < 5) {
      Refuse(191, vbInformation);
      return;
    }
    if (!ClaimSingleInstance()) {
      Refuse(180, vbInformation);
      return;
    }
    Forms::frmSplash->ShowModeless();
    // Lets the splash paint now, because the registration and the Sleep below hold up this thread.
    QCoreApplication::processEvents();
    RegisterComServer(AppPath() + QStringLiteral("\\QvDiskImage.dll"), VbTrue);
    Sleep(kPauseAfterRegistrationMs);
    Forms::frmMain->ShowModeless();
    Forms::frmSplash.Unload();
  } catch (const RuntimeError&) {
    // The start-up ends at the failing step without a message; whatever it showed stays.
  }
}
