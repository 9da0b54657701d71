// The installer's texts are Unicode; files, settings and language texts are ANSI (Windows-1252).
#pragma once
#include <QByteArray>
#include <QString>

QString AnsiToText(const QByteArray& ansi);
// Characters that the ANSI code page cannot show become its default character.
QByteArray TextToAnsi(const QString& text);
// Upper case character by character with the ANSI code page's rules, so that a name keeps its
// length: a character without a single capital there (or outside the code page) stays as it is.
QString AnsiUpperCase(const QString& text);
