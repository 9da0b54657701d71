// Whole-file reads and writes through the platform layer, and the line rules of the installer's
// text files: a line ends with CR LF or a lone CR; a lone LF does not end a line.
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include "qv/wintypes.h"

// Both return 0 or the Windows error code of the failing step; paths are host paths.
DWORD ReadWholeFile(const QString& path, QByteArray& content);
DWORD WriteWholeFile(const QString& path, const QByteArray& content);

// The lines of a file's content; a last line without a line end counts, an empty rest does not.
QList<QByteArray> SplitIntoLines(const QByteArray& content);
