/*
 * Shows the success message with its picture and beeps on loading. The constructor stores the
 * picture in ilsPic and leaves imgPic empty; Form_Load composes it on the dialog's background
 * colour and hands the result to imgPic. Clicking the button unloads the form.
 */
#include "frm_copy_success.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "language.h"
#include "pictures.h"
#include "window_placement.h"

frmCopySuccess::frmCopySuccess(QWidget* owner) : QvForm(owner) {
  setWindowTitle(QStringLiteral("@101"));
  labMessage = AddControl(new QLabel(QStringLiteral("@184"), this), "labMessage");
  labMessage->setWordWrap(true);
  labMessage->setMinimumWidth(260);
  imgPic = AddControl(new PictureBox(this), "imgPic");
  ilsPic = AddControl(new ImageList(this), "ilsPic");
  ilsPic->Add(SuccessPicture());
  cmdOK = AddControl(new ButtonPlus(QStringLiteral("@125"), this), "cmdOK");
  cmdOK->setDefault(true);

  auto* message = new QHBoxLayout;
  message->addWidget(imgPic, 0, Qt::AlignTop);
  message->addWidget(labMessage, 1);
  message->setSpacing(14);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(cmdOK, QDialogButtonBox::AcceptRole);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(message);
  layout->addWidget(buttons);
  layout->setContentsMargins(16, 16, 16, 12);

  connect(cmdOK, &QPushButton::clicked, this, &QvForm::Unload);
}

void frmCopySuccess::Form_Load() {
  // Has to precede Overlay, which fills its result with this colour; otherwise the picture would
  // be laid on the list's default white.
  ilsPic->SetBackColor(palette().color(backgroundRole()));
  // Both indexes are 1 because the list holds a single picture, which is laid over itself.
  imgPic->SetPicture(ilsPic->Overlay(1, 1));
  Language.TranslateAllTexts(*this, QStringLiteral("@"));
  labMessage->setText(Language.LoadLanguageStringX(184));
  MakeTopMost(this);
  QApplication::beep();
}
