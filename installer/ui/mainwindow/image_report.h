// The drive report beside a saved card image: what the last drive scan knows of the selected
// drive and its partitions, in a text file named as the image followed by ".TXT" (ANSI, CR LF).
#pragma once
#include <QString>

// Writes the report of SelectedDrive beside imageFileName (a host path), replacing an existing
// one. A failure while reading the record leaves the lines written so far.
void WriteImageReport(const QString& imageFileName);

// The fixed lines 2 and 3 of every report.
inline const QString kImageReportLine2 = QStringLiteral("Drive report of a card saved into an image file");
inline const QString kImageReportLine3 =
    QStringLiteral("The values below are those of the last drive scan before the save");
