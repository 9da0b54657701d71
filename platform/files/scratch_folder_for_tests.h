// A fresh folder per test, removed afterwards; tests use it in both path forms.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "qv/fileapi.h"

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvplat-XXXXXX").string();
    linux_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // Read-only leftovers must not stop the clean-up. A link is removed as it is: rights given
    // through it would land on its target, outside the folder (a device, say).
    for (auto& entry : std::filesystem::recursive_directory_iterator(linux_, ignored)) {
      if (entry.is_symlink(ignored)) continue;
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(linux_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Linux() const { return linux_; }
  // The Windows form of a name inside the folder ("C:\tmp\qvplat-1a2b3c\name").
  std::string Host(const std::string& name = "") const {
    return qvp::LinuxPathToHost(linux_) + (name.empty() ? "" : "\\" + name);
  }

 private:
  std::string linux_;
};
