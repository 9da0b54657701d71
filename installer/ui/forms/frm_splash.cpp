/*
 * Shows a frameless window whose picture is painted in paintEvent beneath two labels, with the
 * version filled in on loading. No translation is called, so the texts stay as the constructor
 * sets them.
 */
#include "frm_splash.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "pictures.h"
#include "program_version.h"

frmSplash::frmSplash(QWidget* owner) : QvForm(owner) {
  setWindowTitle(QStringLiteral("Velmar OS Installer"));
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  setFixedSize(480, 270);
  Label1 = AddControl(new QLabel(QStringLiteral("Version:"), this), "Label1");
  labVersion = AddControl(new QLabel(QStringLiteral("X.XX"), this), "labVersion");
  // The labels need a transparent background, or they would cover the picture.
  const QString onPicture = QStringLiteral("color: white; background: transparent;");
  Label1->setStyleSheet(onPicture);
  labVersion->setStyleSheet(onPicture);

  auto* version = new QHBoxLayout;
  version->addWidget(Label1);
  version->addWidget(labVersion);
  version->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  // Takes the spare height and so keeps the version line at the bottom.
  layout->addStretch(1);
  layout->addLayout(version);
  layout->setContentsMargins(28, 16, 16, 20);
}

void frmSplash::Form_Load() { labVersion->setText(VersionText()); }

void frmSplash::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, SplashPicture(size()));
}
