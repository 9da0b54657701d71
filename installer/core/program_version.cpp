/*
 * Formats version numbers as plain decimal text that ignores the user's locale.
 */
#include "program_version.h"

QString VersionText(int major, int minor) {
  return QString::number(major) + QLatin1Char('.') +
         QStringLiteral("%1").arg(minor, 2, 10, QLatin1Char('0'));
}

QString BuildText(int revision) { return QString::number(revision); }
