/*
 * Checks the small dialogs: their translated texts, whether they stay on top, and what the notice
 * dialog reports and stores for each way of leaving it. Forms come from the global instances in
 * Forms, which load them on first use. Modal cases queue their clicks before the modal loop
 * starts, and unloaded forms are dropped by hand, as no event loop runs between tests.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "forms/frm_about.h"
#include "forms/frm_copy_success.h"
#include "forms/frm_progress_install_image.h"
#include "forms/frm_refresh_target_drives.h"
#include "forms/frm_splash.h"
#include "testing/leak_suppressions.h"
#include "testing/test_language_folder.h"

namespace {

// Looks at the window flag alone, so the form need not be shown.
bool IsTopMost(const QWidget& window) {
  return window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// Runs action on the dialog once its modal loop runs.
template <class Form, class Action>
int ShowModalAnd(FormInstance<Form>& instance, Action action) {
  // A zero timer fires once the modal loop handles events, which is why it is set before the
  // blocking call. The action is copied into the lambda because it runs later. It has to close the
  // form, or ShowModal() would not return.
  QTimer::singleShot(0, [&instance, action] { action(instance.Get()); });
  return instance->ShowModal();
}

void DropUnloadedForms() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class SmallDialogsTest : public TestLanguageFolder {
 protected:
  // Unloads the five forms whichever of them the test used, so that no loaded form reaches the
  // next test.
  void TearDown() override {
    Forms::frmRefreshTargetDrives.Unload();
    Forms::frmProgressInstallImage.Unload();
    Forms::frmAbout.Unload();
    Forms::frmCopySuccess.Unload();
    Forms::frmSplash.Unload();
    DropUnloadedForms();
    // The text is static and outlives the form; left set, it would replace the translated text in
    // later tests.
    frmProgressInstallImage::NoticeText.clear();
    TestLanguageFolder::TearDown();
  }
  // Gives "<missing>" unless the key is found, so a test can tell a key that was not written from
  // one with a value.
  QString SettingsKey(const char* section, const char* key) {
    QString value;
    if (IniReader.ReadKey(SettingsPath, QString::fromLatin1(section), QString::fromLatin1(key),
                          value) != clsIniReader::kKeyFound)
      return QStringLiteral("<missing>");
    return value;
  }
};

TEST_F(SmallDialogsTest, ScanStatusWindowIsTranslatedAndTopMost) {
  frmRefreshTargetDrives& form = Forms::frmRefreshTargetDrives.Get();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Text 127"));
  EXPECT_TRUE(IsTopMost(form));
  // Finds the label by its object name too, and so proves that the member and the named child are
  // the same object.
  EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("labStatus")), form.labStatus);
  EXPECT_EQ(form.labStatus->text(), QString());
  EXPECT_FALSE(form.findChild<PictureBox*>(QStringLiteral("imgDrive"))->pixmap().isNull());
}

// NoticeText is empty here, so the label shows translated text 181.
TEST_F(SmallDialogsTest, NoticeDialogShowsItsTranslatedTextsAndStaysOnTop) {
  frmProgressInstallImage& form = Forms::frmProgressInstallImage.Get();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Text 136"));
  EXPECT_EQ(form.labStatus->text(), QStringLiteral("Text 181"));
  EXPECT_EQ(form.chkDoNotShow->text(), QStringLiteral("Text 182"));
  EXPECT_EQ(form.cmdOK->text(), QStringLiteral("Text 125"));
  EXPECT_EQ(form.cmdCancel->text(), QStringLiteral("Text 126"));
  EXPECT_TRUE(IsTopMost(form));
  EXPECT_FALSE(form.imgPic->pixmap().isNull());
  for (const char* name : {"labStatus", "chkDoNotShow", "imgPic", "ilsPic", "cmdOK", "cmdCancel"})
    EXPECT_NE(form.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
}

TEST_F(SmallDialogsTest, NoticeTextReplacesTheDesignText) {
  // Set before the form is first used below, since the text is read only while the form loads.
  frmProgressInstallImage::NoticeText = QStringLiteral("Card E: will be overwritten");
  EXPECT_EQ(Forms::frmProgressInstallImage->labStatus->text(),
            QStringLiteral("Card E: will be overwritten"));
}

// One row: the state of the box, the way the dialog is left, and the flag and stored value
// expected afterwards.
struct NoticeCase {
  const char* name;
  Qt::CheckState box;
  enum { kOK, kCancel, kEscape, kClose } leave;
  VbBoolean cancelled;
  const char* written;
};

TEST_F(SmallDialogsTest, NoticeDialogOutcomes) {
  // Only OK with a full tick writes the key, and only the Cancel button sets the flag. Escape and
  // closing the window store nothing and leave the flag at VbFalse.
  const NoticeCase cases[] = {
      {"OK, box ticked", Qt::Checked, NoticeCase::kOK, VbFalse, "1"},
      {"OK, box clear", Qt::Unchecked, NoticeCase::kOK, VbFalse, "<missing>"},
      {"OK, box greyed", Qt::PartiallyChecked, NoticeCase::kOK, VbFalse, "<missing>"},
      {"Cancel, box ticked", Qt::Checked, NoticeCase::kCancel, VbTrue, "<missing>"},
      {"Escape, box ticked", Qt::Checked, NoticeCase::kEscape, VbFalse, "<missing>"},
      {"window closed, box ticked", Qt::Checked, NoticeCase::kClose, VbFalse, "<missing>"},
  };
  for (const NoticeCase& c : cases) {
    // Starts the round with new settings. The first row stores SYSTEMTRAYINFO=1, and the later
    // rows expect the key to be missing.
    UseLanguageLibrary("QvTestLanguage.so");
    NoticeCancelled = VbFalse;  // as the notice gate sets it before showing the dialog
    ShowModalAnd(Forms::frmProgressInstallImage, [&c](frmProgressInstallImage& form) {
      // Only the greyed row needs three states; the others keep an ordinary box.
      form.chkDoNotShow->setTristate(c.box == Qt::PartiallyChecked);
      form.chkDoNotShow->setCheckState(c.box);
      switch (c.leave) {
        case NoticeCase::kOK: form.cmdOK->click(); break;
        case NoticeCase::kCancel: form.cmdCancel->click(); break;
        case NoticeCase::kEscape: form.reject(); break;
        case NoticeCase::kClose: form.close(); break;
      }
    });
    EXPECT_EQ(NoticeCancelled, c.cancelled) << c.name;
    EXPECT_EQ(SettingsKey("OPTIONS", "SYSTEMTRAYINFO"), QString::fromLatin1(c.written)) << c.name;
    EXPECT_FALSE(Forms::frmProgressInstallImage.IsLoaded()) << c.name;
  }
}

// Ticks the box and changes the label, then checks that neither survives the unload: the next form
// starts from the constructor and Form_Load again.
TEST_F(SmallDialogsTest, NoticeDialogLoadsAfreshAfterAnUnload) {
  ShowModalAnd(Forms::frmProgressInstallImage, [](frmProgressInstallImage& form) {
    form.chkDoNotShow->setChecked(true);
    form.labStatus->setText(QStringLiteral("changed"));
    form.cmdCancel->click();
  });
  DropUnloadedForms();
  frmProgressInstallImage& again = Forms::frmProgressInstallImage.Get();
  EXPECT_EQ(again.chkDoNotShow->checkState(), Qt::Unchecked);
  EXPECT_EQ(again.labStatus->text(), QStringLiteral("Text 181"));
}

TEST_F(SmallDialogsTest, AboutDialogShowsVersionAndBuildAndIsNotTopMost) {
  frmAbout& form = Forms::frmAbout.Get();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Text 142"));
  EXPECT_EQ(form.Label1->text(), QStringLiteral("Text 102"));
  EXPECT_EQ(form.Label2->text(), QStringLiteral("Text 143"));
  EXPECT_EQ(form.Label3->text(), QStringLiteral("Text 144"));
  EXPECT_EQ(form.Label4->text(), QStringLiteral("Text 145"));
  // Version and build are fixed numbers here, so these checks have to follow when the program's
  // version changes.
  EXPECT_EQ(form.labVersion->text(), QStringLiteral("2.22"));
  EXPECT_EQ(form.labBuild->text(), QStringLiteral("20"));
  EXPECT_EQ(form.cmdOK->text(), QStringLiteral("Text 125"));
  EXPECT_FALSE(IsTopMost(form));
  // The dialog reports Rejected even after a click on OK, so the result does not stand for the
  // button used.
  EXPECT_EQ(ShowModalAnd(Forms::frmAbout, [](frmAbout& f) { f.cmdOK->click(); }), QDialog::Rejected);
  EXPECT_FALSE(Forms::frmAbout.IsLoaded());
}

TEST_F(SmallDialogsTest, CopySuccessMessageIsTranslatedAndTopMost) {
  frmCopySuccess& form = Forms::frmCopySuccess.Get();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Text 101"));
  EXPECT_EQ(form.labMessage->text(), QStringLiteral("Text 184"));
  EXPECT_EQ(form.cmdOK->text(), QStringLiteral("Text 125"));
  EXPECT_TRUE(IsTopMost(form));
  EXPECT_FALSE(form.imgPic->pixmap().isNull());
}

// With a language library that does not exist, translated captions would be empty. The splash must
// still show its own texts, as it does not use the language at all.
TEST_F(SmallDialogsTest, SplashShowsTheVersionAndIsNotTranslated) {
  UseLanguageLibrary("NoSuchLanguage.so");
  frmSplash& form = Forms::frmSplash.Get();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Velmar OS Installer"));
  EXPECT_EQ(form.Label1->text(), QStringLiteral("Version:"));
  EXPECT_EQ(form.labVersion->text(), QStringLiteral("2.22"));
  EXPECT_FALSE(IsTopMost(form));
}

// A missing library gives empty captions, not the "@" numbers of the design. The version still
// appears because it comes from the program and not from the language.
TEST_F(SmallDialogsTest, WithoutALanguageLibraryTranslatedTextsAreEmpty) {
  UseLanguageLibrary("NoSuchLanguage.so");
  frmAbout& form = Forms::frmAbout.Get();
  EXPECT_EQ(form.windowTitle(), QString());
  EXPECT_EQ(form.Label1->text(), QString());
  EXPECT_EQ(form.labVersion->text(), QStringLiteral("2.22"));
}

}  // namespace
