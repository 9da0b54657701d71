// The text of a drive node: media kind, drive letters, size and bus/vendor of DriveTable(i).
#pragma once
#include <QString>
#include <cstdint>

// "" after a run-time failure.
QString MakeDriveCaption(int32_t diskNum);
