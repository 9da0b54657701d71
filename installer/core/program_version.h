// The program's version numbers and the texts the dialogs show of them.
#pragma once
#include <QString>

inline constexpr int kAppMajor = 2;
inline constexpr int kAppMinor = 22;
inline constexpr int kAppRevision = 20;

// The title of the installer's own messages.
inline const QString kAppTitle = QStringLiteral("QVN Velmar OS Installer");

// Major ".", minor with at least two digits: 2.22; a minor 5 gives 2.05.
QString VersionText(int major = kAppMajor, int minor = kAppMinor);
// The revision in decimal: 20.
QString BuildText(int revision = kAppRevision);
