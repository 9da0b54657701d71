#include "drive_record.h"

BoundedArray<DriveRecord, kDriveTableSize> DriveTable;
int32_t SelectedDrive = -1;
int32_t SelectedPartition = 0;
