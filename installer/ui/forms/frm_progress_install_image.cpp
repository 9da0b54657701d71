/*
 * Builds a notice dialog whose captions start as "@" numbers and are replaced by language texts on
 * loading. The answer goes back through the global NoticeCancelled, which the two buttons set
 * before they unload the form. Escape or closing the window leaves that flag as it was, so a
 * caller has to set it to VbFalse before showing the dialog.
 */
#include "frm_progress_install_image.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "globals.h"
#include "language.h"
#include "pictures.h"
#include "window_placement.h"

frmProgressInstallImage::frmProgressInstallImage(QWidget* owner) : QvForm(owner) {
  setWindowTitle(QStringLiteral("@136"));
  labStatus = AddControl(new QLabel(QStringLiteral("@181"), this), "labStatus");
  labStatus->setWordWrap(true);
  labStatus->setMinimumWidth(320);
  chkDoNotShow = AddControl(new QCheckBox(QStringLiteral("@182"), this), "chkDoNotShow");
  imgPic = AddControl(new PictureBox(this), "imgPic");
  ilsPic = AddControl(new ImageList(this), "ilsPic");
  ilsPic->Add(NoticePicture());
  cmdOK = AddControl(new ButtonPlus(QStringLiteral("@125"), this), "cmdOK");
  cmdCancel = AddControl(new ButtonPlus(QStringLiteral("@126"), this), "cmdCancel");
  cmdOK->setDefault(true);

  auto* message = new QHBoxLayout;
  message->addWidget(imgPic, 0, Qt::AlignTop);
  message->addWidget(labStatus, 1);
  message->setSpacing(14);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(cmdOK, QDialogButtonBox::AcceptRole);
  buttons->addButton(cmdCancel, QDialogButtonBox::RejectRole);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(message);
  layout->addSpacing(8);
  layout->addWidget(chkDoNotShow);
  layout->addWidget(buttons);
  layout->setContentsMargins(16, 16, 16, 12);

  connect(cmdOK, &QPushButton::clicked, this, &frmProgressInstallImage::cmdOK_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmProgressInstallImage::cmdCancel_Click);
}

void frmProgressInstallImage::Form_Load() {
  ilsPic->SetBackColor(palette().color(backgroundRole()));
  imgPic->SetPicture(ilsPic->Overlay(1, 1));
  Language.TranslateAllTexts(*this, QStringLiteral("@"));
  // Comes after the translation, so a given text replaces translated text 181. When none is given,
  // that text stays.
  if (!NoticeText.isEmpty()) labStatus->setText(NoticeText);
  MakeTopMost(this);
}

void frmProgressInstallImage::cmdOK_Click() {
  // Only a full tick is stored. A clear box leaves the stored value alone instead of writing 0,
  // and Cancel ignores the box.
  if (chkDoNotShow->checkState() == Qt::Checked)
    IniReader.WriteKey(SettingsPath, QStringLiteral("OPTIONS"), QStringLiteral("SYSTEMTRAYINFO"),
                       QStringLiteral("1"));
  NoticeCancelled = VbFalse;
  Unload();
}

void frmProgressInstallImage::cmdCancel_Click() {
  NoticeCancelled = VbTrue;
  Unload();
}
