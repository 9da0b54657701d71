// A runtime folder of the process's own where the caller gives none (as under ctest): Qt would
// make "runtime-<user>" in the temporary folder (the file dialogs and the program's single-instance
// lock ask for one) and leave it there. Made before the QApplication; removed with this object.
#pragma once
#include <QFile>
#include <QTemporaryDir>

namespace qvtest {

class OwnRuntimeFolder {
 public:
  OwnRuntimeFolder() {
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && folder_.isValid())
      qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder_.path()));
  }

 private:
  QTemporaryDir folder_;
};

}  // namespace qvtest
