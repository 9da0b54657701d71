// A fresh empty file in the user's temporary folder, deleted when the object ends, however the
// work that uses it ends.
#pragma once
#include <QString>

class TemporaryFile {
 public:
  // prefix: up to three characters of it start the file's name. Throws RuntimeError 75 when no
  // file can be made.
  explicit TemporaryFile(const char* prefix);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Host path in the Windows form.
  const QString& Path() const { return path_; }

 private:
  QString path_;
};
