// The run file of a service, in the named-object namespace so that each emulated machine has its own.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "service/service_records.h"
#include "sync/object_namespace.h"

namespace qvp {

ServiceRunFile::ServiceRunFile(const std::string& serviceName) {
  const std::string folder = ObjectNamespaceFolder();
  std::string fileName;
  // Service names are case-insensitive: one file per name whatever its case.
  std::string lower;
  for (char c : serviceName) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (folder.empty() || !ObjectFileName(lower, fileName)) return;
  fd_ = open((folder + "/service." + fileName + ".run").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

ServiceRunFile::~ServiceRunFile() {
  if (fd_ >= 0) close(fd_);
}

bool ServiceRunFile::TryClaim() { return flock(fd_, LOCK_EX | LOCK_NB) == 0; }

bool ServiceRunFile::Running() {
  if (!TryClaim()) return true;
  flock(fd_, LOCK_UN);
  return false;
}

void ServiceRunFile::RecordProcess(int pid) {
  char text[32];
  int length = std::snprintf(text, sizeof text, "%d\n", pid);
  if (ftruncate(fd_, 0) != 0) return;  // the id only serves stopping; a service without it still runs
  if (pwrite(fd_, text, static_cast<size_t>(length), 0) != length) return;
}

int ServiceRunFile::RecordedProcess() const {
  char text[32] = {};
  if (pread(fd_, text, sizeof text - 1, 0) <= 0) return 0;
  return std::atoi(text);
}

}  // namespace qvp
