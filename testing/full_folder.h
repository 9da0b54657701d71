// A folder on a file system with no room left, for tests of what a full disk does: files can be
// made in it, and every write of data into them fails with ENOSPC. The calling thread gets a mount
// namespace of its own, so the small file system is seen by that thread alone and goes with the
// process (the destructor unmounts it earlier). Needs the right to mount (CAP_SYS_ADMIN).
#pragma once
#include <string>

namespace qvtest {

class FullFolder {
 public:
  // Makes the folder `path` (which must not exist yet) and mounts the full file system on it.
  explicit FullFolder(const std::string& path);
  // Unmounts it and removes the folder again.
  ~FullFolder();
  FullFolder(const FullFolder&) = delete;
  FullFolder& operator=(const FullFolder&) = delete;

  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }

 private:
  // nullptr, or the step that failed (errno says why).
  const char* Fill();

  std::string path_;
  std::string error_;
  bool made_ = false;
  bool mounted_ = false;
};

}  // namespace qvtest

// Skips the current test, saying why, when `folder` (a FullFolder) could not be made.
#define QVTEST_REQUIRE_FULL_FOLDER(folder) \
  do {                                                                              \
    if (!(folder).Ok()) GTEST_SKIP() << "no full file system: " << (folder).Error(); \
  } while (0)
