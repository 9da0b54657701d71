// Dates and times as the user's regional settings (the program's default locale) write them.
#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

// The short date form.
QString ShortDateText(const QDate& date);
// The long time form: hours, minutes and seconds, without a time zone.
QString LongTimeText(const QTime& time);
// The general date form: the short date, a blank and the long time.
QString GeneralDateText(const QDateTime& moment);
