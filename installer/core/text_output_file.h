// A text file opened for output: created, or emptied when it exists, then written line by line in
// the ANSI code page, each line ended by CR LF. Every failure is a run-time failure of the caller
// (RuntimeError); the lines written before it stay in the file.
#pragma once
#include <QString>

#include "qv/wintypes.h"

inline constexpr int kErrDeviceIO = 57;
inline constexpr int kErrDiskFull = 61;
inline constexpr int kErrPathFileAccess = 75;
inline constexpr int kErrPathNotFound = 76;

class TextOutputFile {
 public:
  explicit TextOutputFile(const QString& path);
  ~TextOutputFile();
  TextOutputFile(const TextOutputFile&) = delete;
  TextOutputFile& operator=(const TextOutputFile&) = delete;

  void WriteLine(const QString& text);
  void Close();

 private:
  HANDLE file_;
};
