/*
 * Describes the automation interface as data, so that name lookup, argument checking and the call
 * itself agree on one list. GetIDsOfNames searches the names, and Invoke finds the row of a
 * DISPID, has the arguments prepared against it and then switches on the same number. A row's
 * types must therefore match the accessors used in its case in Invoke.
 */
#include "automation/disk_image_dispatch_table.h"

namespace {

constexpr WORD kMethod = DISPATCH_METHOD;
// One row serves both directions of a property. Its result type is also the type of the value
// being put, which is why property rows list no parameters.
constexpr WORD kProperty = DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT;
constexpr VARTYPE I4 = VT_I4;
constexpr VARTYPE Bool = VT_BOOL;
constexpr VARTYPE Cy = VT_CY;
constexpr VARTYPE Str = VT_BSTR;
// By-reference types carry a pointer into the caller's storage, through which a handler returns
// further values beside its result.
constexpr VARTYPE OutI4 = VT_I4 | VT_BYREF;
constexpr VARTYPE OutCy = VT_CY | VT_BYREF;
constexpr VARTYPE OutStr = VT_BSTR | VT_BYREF;

}  // namespace

// Row n holds DISPID n + 1, so rows may not be reordered or left out. The columns are DISPID,
// name, kind, result type, parameter count and parameter types; VT_EMPTY marks a method without a
// result.
const qvp::DispatchMember kDiskImageMembers[kDiskImageMemberCount] = {
    {1, u"ImageFilename", kProperty, Str, 0, {}},
    {2, u"ImageService", kProperty, Bool, 0, {}},
    {3, u"ProgressFuncReset", kMethod, VT_EMPTY, 0, {}},
    {4, u"ProgressFunc", kMethod, I4, 1, {Bool}},
    {5, u"SetDiskGeometry", kMethod, I4, 3, {I4, I4, I4}},
    {6, u"GetDiskNumList", kMethod, I4, 2, {OutI4, I4}},
    {7, u"GetDiskInfo", kMethod, I4, 8, {OutI4, OutI4, OutI4, OutCy, OutI4, OutI4, OutI4, OutI4}},
    {8, u"OpenDiskImage", kMethod, I4, 3, {I4, Bool, Bool}},
    {9, u"CreateDiskImage", kMethod, I4, 4, {I4, Bool, Cy, I4}},
    {10, u"RestoreDiskImage", kMethod, I4, 3, {I4, Bool, Str}},
    {11, u"SaveDiskImage", kMethod, I4, 3, {Str, I4, Bool}},
    {12, u"CopyDiskImage", kMethod, I4, 1, {I4}},
    {13, u"FlushDiskImage", kMethod, I4, 0, {}},
    {14, u"CloseDiskImage", kMethod, I4, 0, {}},
    {15, u"CopyFilesToDiskImage", kMethod, I4, 3, {Str, Bool, Bool}},
    {16, u"GetPartitionInfo", kMethod, I4, 4, {I4, OutI4, OutCy, OutCy}},
    {17, u"GetVolumeInfo", kMethod, I4, 5, {I4, OutI4, OutStr, OutCy, OutCy}},
    {18, u"CheckVolume", kMethod, I4, 3, {I4, OutI4, OutStr}},
    {19, u"SetCurrentVolumeDir", kMethod, I4, 2, {I4, Str}},
    {20, u"GetCurrentVolumeDir", kMethod, I4, 2, {I4, OutStr}},
    {21, u"FindNextVolumeDirEntry", kMethod, I4, 5, {I4, Bool, I4, OutStr, OutI4}},
    {22, u"GetVolumeDirEntryInfo", kMethod, I4, 7, {I4, Str, OutI4, OutCy, OutCy, OutCy, OutCy}},
    {23, u"CreateVolumeDir", kMethod, I4, 2, {I4, Str}},
    {24, u"DeleteVolumeDir", kMethod, I4, 2, {I4, Str}},
    {25, u"CopyFileToVolume", kMethod, I4, 4, {I4, Str, Str, Bool}},
    {26, u"CopyFileFromVolume", kMethod, I4, 4, {I4, Str, Str, Bool}},
    {27, u"DeleteVolumeFile", kMethod, I4, 2, {I4, Str}},
    {28, u"PresetPartitionSize", kMethod, VT_EMPTY, 2, {I4, Cy}},
    {29, u"PresetVolumeName", kMethod, VT_EMPTY, 2, {I4, Str}},
    {30, u"PresetVolumeUndefinedConf", kMethod, VT_EMPTY, 1, {I4}},
    {31, u"PresetVolumeFatConf", kMethod, VT_EMPTY, 7, {I4, Bool, Bool, Bool, I4, I4, I4}},
    {32, u"PresetVolumePartition", kMethod, VT_EMPTY, 2, {I4, I4}},
    {33, u"AdjustLoaderCode", kMethod, I4, 4, {I4, Str, Str, Str}},
    {34, u"GetDiskDeviceInfo", kMethod, I4, 3, {OutI4, OutI4, OutStr}},
};
