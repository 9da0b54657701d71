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
