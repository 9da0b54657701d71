/*
 * Builds the about dialog and fills it on loading. The constructor creates the controls with their
 * "@" texts, registers them through AddControl and arranges them in nested layouts. Form_Load
 * translates those texts and then fills the two labels that were created without one. The button
 * closes the form through QvForm::Unload, which also schedules its deletion.
 */
#include "frm_about.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "language.h"
#include "pictures.h"
#include "program_version.h"

frmAbout::frmAbout(QWidget* owner) : QvForm(owner) {
  setWindowTitle(QStringLiteral("@142"));
  Label1 = AddControl(new QLabel(QStringLiteral("@102"), this), "Label1");
  Label1->setWordWrap(true);
  QFont title = Label1->font();
  title.setBold(true);
  Label1->setFont(title);
  Label2 = AddControl(new QLabel(QStringLiteral("@143"), this), "Label2");
  labVersion = AddControl(new QLabel(this), "labVersion");
  Label3 = AddControl(new QLabel(QStringLiteral("@144"), this), "Label3");
  labBuild = AddControl(new QLabel(this), "labBuild");
  Label4 = AddControl(new QLabel(QStringLiteral("@145"), this), "Label4");
  Label4->setWordWrap(true);
  Image1 = AddControl(new PictureBox(this), "Image1");
  Image1->SetPicture(ProgramPicture());
  cmdOK = AddControl(new ButtonPlus(QStringLiteral("@125"), this), "cmdOK");
  cmdOK->setDefault(true);

  auto* numbers = new QGridLayout;
  numbers->addWidget(Label2, 0, 0);
  numbers->addWidget(labVersion, 0, 1);
  numbers->addWidget(Label3, 1, 0);
  numbers->addWidget(labBuild, 1, 1);
  numbers->setColumnStretch(1, 1);
  auto* text = new QVBoxLayout;
  text->addWidget(Label1);
  text->addLayout(numbers);
  text->addWidget(Label4);
  auto* top = new QHBoxLayout;
  top->addWidget(Image1, 0, Qt::AlignTop);
  top->addLayout(text, 1);
  top->setSpacing(16);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(cmdOK, QDialogButtonBox::AcceptRole);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(buttons);
  layout->setContentsMargins(16, 16, 16, 12);
  setMinimumWidth(420);

  // The button box's accepted signal is not connected, so this click is what closes the dialog,
  // and it does so with the result Rejected.
  connect(cmdOK, &QPushButton::clicked, this, &QvForm::Unload);
}

void frmAbout::Form_Load() {
  // Runs before the build and version are set, so the translation does not meet their final texts.
  Language.TranslateAllTexts(*this, QStringLiteral("@"));
  labBuild->setText(BuildText());
  labVersion->setText(VersionText());
}
