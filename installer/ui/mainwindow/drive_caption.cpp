/*
 * Builds the one-line text of a drive node from its DriveTable record: media word, letters, size,
 * then bus and vendor. The pieces are appended strictly left to right, and a RuntimeError on the
 * way discards whatever was built so far.
 */
#include "drive_caption.h"

#include "drive_record.h"
#include "global_functions.h"
#include "language.h"
#include "runtime_error.h"

QString MakeDriveCaption(int32_t diskNum) {
  try {
    const DriveRecord& drive = DriveTable[diskNum];
    QString caption;
    switch (drive.MediaType) {
      case kMediaTypeRemovable: caption = Language.LoadLanguageStringX(110); break;
      case kMediaTypeFixed: caption = Language.LoadLanguageStringX(111); break;
      case kMediaTypeNone: caption = Language.LoadLanguageStringX(112); break;
      // Other media types add no word, so the text then starts with " (".
      default: break;
    }
    const QString letters = DriveLettersFromMask(drive.LogicalDrives);
    if (!letters.isEmpty())
      caption += QStringLiteral(" (") + letters + QStringLiteral(":), ");
    else
      caption += QStringLiteral(" (") + Language.LoadLanguageStringX(285) + QStringLiteral("), ");
    // For 33554432 bytes this adds "33554432 Bytes ~ ca. 32 MBytes (", whose bracket is closed
    // after the vendor.
    caption += FormatBytes(drive.DiskSize) + QStringLiteral(" Bytes ~ ") + QStringLiteral("ca. ") +
               FormatMB(drive.DiskSize) + QStringLiteral(" MBytes") + QStringLiteral(" (");
    if (!drive.BusType.isEmpty()) caption += drive.BusType + QLatin1Char('/');
    caption += drive.VendorID.isEmpty() ? Language.LoadLanguageStringX(315) : drive.VendorID;
    caption += QLatin1Char(')');
    return caption;
  } catch (const RuntimeError&) {
    return QString();
  }
}
