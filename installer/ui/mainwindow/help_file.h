// The application's help file and the online help that shows it.
#pragma once
#include <QString>

inline const QString kHelpFileName = QStringLiteral("QvVelmarOS.chm");

void SetHelpFile(const QString& path);
const QString& HelpFile();
// Opens the help file with the desktop's viewer; a missing file shows nothing.
void ShowHelpFile(const QString& path);
