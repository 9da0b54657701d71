#include "regional_date.h"

#include <QLocale>

namespace {

// The locale's long time pattern without its time-zone fields (a Windows long time has none).
QString LongTimePattern(const QLocale& locale) {
  const QString pattern = locale.timeFormat(QLocale::LongFormat);
  QString kept;
  bool quoted = false;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern[i];
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (quoted || c != QLatin1Char('t')) {
      kept += c;
      continue;
    }
    while (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('t')) ++i;
    while (!kept.isEmpty() && kept.back().isSpace()) kept.chop(1);
  }
  return kept.trimmed();
}

}  // namespace

QString ShortDateText(const QDate& date) { return QLocale().toString(date, QLocale::ShortFormat); }

QString LongTimeText(const QTime& time) {
  const QLocale locale;
  // Some locales put a narrow no-break space before AM/PM, which the ANSI code page of the files
  // that carry the time cannot show.
  return locale.toString(time, LongTimePattern(locale)).replace(QChar(0x202F), QLatin1Char(' '));
}

QString GeneralDateText(const QDateTime& moment) {
  return ShortDateText(moment.date()) + QLatin1Char(' ') + LongTimeText(moment.time());
}
