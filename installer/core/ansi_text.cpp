/*
 * Converts between Unicode texts and the system's ANSI code page, and capitalises through that
 * code page.
 */
#include "ansi_text.h"

#include <string>

#include "qv/codepage.h"

QString AnsiToText(const QByteArray& ansi) {
  const std::u16string wide = qvp::ToWide(ansi.toStdString(), CP_ACP);
  return QString::fromStdU16String(wide);
}

QByteArray TextToAnsi(const QString& text) {
  const std::string ansi = qvp::FromWide(text.toStdU16String(), CP_ACP);
  return QByteArray(ansi.data(), static_cast<qsizetype>(ansi.size()));
}

QString AnsiUpperCase(const QString& text) {
  QString upper = text;
  for (QChar& c : upper) {
    const std::u16string one(1, c.unicode());
    std::string ansi = qvp::FromWide(one, CP_ACP);
    // Converting back exposes characters that were replaced on the way. Without this check, a
    // character outside the code page would become the default character instead of staying
    // unchanged.
    if (ansi.size() != 1 || qvp::ToWide(ansi, CP_ACP) != one) continue;
    CharUpperA(ansi.data());
    const std::u16string capital = qvp::ToWide(ansi, CP_ACP);
    if (capital.size() == 1) c = QChar(capital[0]);
  }
  return upper;
}
