/*
 * Collects the drive report as a list of lines and writes them as one file beside the image.
 * PrintLines appends to a list that WriteImageReport owns, so when reading the record throws, the
 * lines already added survive and are still written. The values come from DriveTable at
 * SelectedDrive and not from the card, so a report can be written even when saving the image
 * failed.
 */
#include "image_report.h"

#include <QDate>
#include <QStringList>

#include "ansi_text.h"
#include "drive_record.h"
#include "language.h"
#include "program_version.h"
#include "regional_date.h"
#include "runtime_error.h"
#include "text_file.h"

namespace {

// Column where the values start: "Size:" has 5 characters and is followed by 30 blanks.
constexpr int kLabelWidth = 35;
constexpr int kSeparatorLength = 69;

QString Labelled(const char* label, const QString& value) {
  // leftJustified pads but does not cut, so a label of 35 characters or more would run straight
  // into its value.
  return QString::fromLatin1(label).leftJustified(kLabelWidth) + value;
}
QString Bytes(int64_t bytes) { return QString::number(bytes) + QStringLiteral(" bytes"); }
// Any value other than VbFalse prints as True.
QString BooleanText(VbBoolean value) {
  return value != VbFalse ? QStringLiteral("True") : QStringLiteral("False");
}

// Each value is read from the selected drive's record afresh, as the record may change meanwhile.
const DriveRecord& Selected() { return DriveTable[SelectedDrive]; }

void PrintLines(QStringList& out) {
  const QString separator(kSeparatorLength, QLatin1Char('-'));
  out << Language.LoadLanguageStringX(101) + QStringLiteral(" V") + VersionText();
  out << kImageReportLine2 << kImageReportLine3;
  out << QStringLiteral("Date of creation: ") + ShortDateText(QDate::currentDate());
  out << QString() << QStringLiteral("Compact flash type") << separator;
  out << Labelled("Description:", Selected().Description);
  out << Labelled("Product ID:", Selected().ProductID);
  out << Labelled("Product revision:", Selected().ProductRevision);
  out << Labelled("Serial number:", Selected().SerialNumber);
  out << Labelled("Vendor ID:", Selected().VendorID);
  out << Labelled("Size:", Bytes(Selected().DiskSize));
  out << Labelled("Bus type:", Selected().BusType);
  out << QString() << QStringLiteral("User defined settings") << separator;
  out << Labelled("AutoDetectGeometryMethod:", QString::number(Selected().AutoDetectGeometryMethod));
  out << Labelled("ManualGeometry:", BooleanText(Selected().ManualGeometry));
  out << QString() << QStringLiteral("Compact flash geometrie") << separator;
  out << Labelled("Bytes per sector:", QString::number(Selected().BytesPerSector));
  out << Labelled("Sectors per track:", QString::number(Selected().SectorsPerTrack));
  out << Labelled("Tracks per cylinder:", QString::number(Selected().TracksPerCylinder));
  out << QString();
  // The report counts partitions from 1, the records from 0. A count beyond the records ends the
  // report at the first entry that cannot be read, after that partition's heading and separator.
  for (int32_t p = 1; p <= Selected().PartitionCnt; ++p) {
    out << Labelled("Partition:", QString::number(p)) << separator;
    out << Labelled("Partition size:", Bytes(Selected().Partitions[p - 1].PartitionSize));
    out << Labelled("Volume name:", Selected().Volumes[p - 1].Volumename);
    out << Labelled("Volume size:", Bytes(Selected().Volumes[p - 1].DataSize));
    out << Labelled("Free volume space:", Bytes(Selected().Volumes[p - 1].FreeSize));
    out << Labelled("Volume format:", QString::number(Selected().Volumes[p - 1].Format));
    out << QString();
  }
}

}  // namespace

void WriteImageReport(const QString& imageFileName) {
  QStringList lines;
  try {
    PrintLines(lines);
  } catch (const RuntimeError&) {
    // The report keeps the lines printed before the failure.
  }
  QByteArray content;
  for (const QString& line : lines) content += TextToAnsi(line) + "\r\n";
  WriteWholeFile(imageFileName + QStringLiteral(".TXT"), content);
}
