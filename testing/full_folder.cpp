/*
 * Mounts a one-page tmpfs and fills it up. Fill runs the steps in order and returns the name of
 * the first that fails, from which the constructor builds error_; made_ and mounted_ record what
 * the destructor has to undo.
 */
#include "testing/full_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace qvtest {

FullFolder::FullFolder(const std::string& path) : path_(path) {
  const char* step = Fill();
  if (step != nullptr) error_ = std::string(step) + ": " + std::strerror(errno);
}

FullFolder::~FullFolder() {
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  if (made_) rmdir(path_.c_str());
}

const char* FullFolder::Fill() {
  // The mount must not reach the rest of the machine.
  if (unshare(CLONE_NEWNS) != 0) return "unshare";
  // A new namespace inherits the propagation of its mounts, so shared ones would still pass the
  // tmpfs on.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "private mounts";
  if (mkdir(path_.c_str(), 0777) != 0) return "mkdir";
  made_ = true;
  if (mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4k,nr_inodes=64,mode=0777") != 0)
    return "mount";
  mounted_ = true;
  // One file takes the only page there is.
  const std::string filler = path_ + "/.filler";
  const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return "filler";
  char page[4096] = {};
  while (write(fd, page, sizeof page) > 0) {
  }
  // close may overwrite errno, which the constructor still reads.
  const int err = errno;
  close(fd);
  errno = err;
  return err == ENOSPC ? nullptr : "filling";
}

}  // namespace qvtest
