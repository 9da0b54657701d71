// The type library "QvDiskImage" in its source form. It travels inside the library as read-only
// data, the way a resource does; it is neither registered nor handed out through IDispatch.
#include "flat/qvdiskimage.h"

extern "C" const char QvDiskImageTypeLibrary[] = R"odl(// QvDiskImage.odl
[ uuid(6F1C2A42-93B7-4E25-A8D1-5C0E7B3F9A12), version(1.0), helpstring("QvDiskImage") ]
library QvDiskImage
{
  importlib("stdole32.tlb");

  [ uuid(6F1C2A41-93B7-4E25-A8D1-5C0E7B3F9A12) ]
  dispinterface IDiskImage
  {
    properties:
      [id(1)] BSTR ImageFilename;
      [id(2)] VARIANT_BOOL ImageService;
    methods:
      [id(3)] void ProgressFuncReset();
      [id(4)] long ProgressFunc(long CancelFunc);
      [id(5)] long SetDiskGeometry(long TracksPerCylinder, long SectorsPerTrack, long BytesPerSector);
      [id(6)] long GetDiskNumList(long* DiskNumList, long ListOffs);
      [id(7)] long GetDiskInfo(long* DiskNum, long* MediaType, long* LogicalDrives, CURRENCY* DiskSize, long* TracksPerCylinder, long* SectorsPerTrack, long* BytesPerSector, long* PartitionCnt);
      [id(8)] long OpenDiskImage(long DiskNum, long VolumeAccess, long WriteProtect);
      [id(9)] long CreateDiskImage(long DiskNum, long Overwrite, CURRENCY DiskSize, long BootType);
      [id(10)] long RestoreDiskImage(long DiskNum, long Overwrite, BSTR Filename);
      [id(11)] long SaveDiskImage(BSTR Filename, long Compression, long Overwrite);
      [id(12)] long CopyDiskImage(long DiskNum);
      [id(13)] long FlushDiskImage();
      [id(14)] long CloseDiskImage();
      [id(15)] long CopyFilesToDiskImage(BSTR FileList, long Overwrite, long SkipErrors);
      [id(16)] long GetPartitionInfo(long PartitionNum, long* PartitionType, CURRENCY* PartitionSize, CURRENCY* VolumeSize);
      [id(17)] long GetVolumeInfo(long VolumeNum, long* Format, BSTR* Volumename, CURRENCY* DataSize, CURRENCY* FreeSize);
      [id(18)] long CheckVolume(long VolumeNum, long* CheckResult, BSTR* CheckResultString);
      [id(19)] long SetCurrentVolumeDir(long VolumeNum, BSTR CurrentPathname);
      [id(20)] long GetCurrentVolumeDir(long VolumeNum, BSTR* CurrentPathname);
      [id(21)] long FindNextVolumeDirEntry(long VolumeNum, long FindFirstEntry, long AttributeMask, BSTR* EntryName, long* EntryAttributes);
      [id(22)] long GetVolumeDirEntryInfo(long VolumeNum, BSTR Pathname, long* EntryAttributes, CURRENCY* FileSize, CURRENCY* CreationTime, CURRENCY* LastAccessTime, CURRENCY* LastWriteTime);
      [id(23)] long CreateVolumeDir(long VolumeNum, BSTR Pathname);
      [id(24)] long DeleteVolumeDir(long VolumeNum, BSTR Pathname);
      [id(25)] long CopyFileToVolume(long VolumeNum, BSTR SourceFile, BSTR Pathname, long Overwrite);
      [id(26)] long CopyFileFromVolume(long VolumeNum, BSTR DestinationFile, BSTR Pathname, long Overwrite);
      [id(27)] long DeleteVolumeFile(long VolumeNum, BSTR Pathname);
      [id(28)] void PresetPartitionSize(long PartitionNum, CURRENCY PartitionSize);
      [id(29)] void PresetVolumeName(long VolumeNum, BSTR Volumename);
      [id(30)] void PresetVolumeUndefinedConf(long VolumeNum);
      [id(31)] void PresetVolumeFatConf(long VolumeNum, long UseStandardConf, long UseLongNames, long AllowFat32, long FatNum, long ClusterSize, long RootDirCnt);
      [id(32)] void PresetVolumePartition(long VolumeNum, long VolumePartition);
      [id(33)] long AdjustLoaderCode(long LoaderCode, BSTR LoaderCodeFilename, BSTR OemName, BSTR PrgName);
      [id(34)] long GetDiskDeviceInfo(long* BusType, long* Reserved, BSTR* PropertyStr);
  };

  [ uuid(6F1C2A40-93B7-4E25-A8D1-5C0E7B3F9A12) ]
  coclass DiskImage
  {
    [default] dispinterface IDiskImage;
  };
};
)odl";
