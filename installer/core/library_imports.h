// The two functions the installer takes from its small libraries in the program folder:
// CompressFile of QvBinCompress and RefreshVolume of QvMount. Each library is loaded on the first
// call and stays loaded; text arguments go over in the ANSI code page. A library that cannot be
// loaded, or lacks the function, is a run-time failure of the caller (RuntimeError 53 / 453).
#pragma once
#include <QString>
#include <cstdint>

namespace LibraryImports {

inline constexpr int kErrFileNotFound = 53;
inline constexpr int kErrEntryPointNotFound = 453;

// Writes the source into the destination as an XPRS container; always 1 (the outcome shows only
// in the destination file).
int32_t CompressFile(const QString& source, const QString& destination);
// Makes the system remount the volume of the drive letter (first character): 1 done, 0 not.
int32_t RefreshVolume(const QString& drive);

}  // namespace LibraryImports
