// What the service control manager knows of a service: its registry entry and whether it runs.
#pragma once
#include <string>
#include <vector>

#include "qv/service.h"
#include "handles/kernel_object.h"

namespace qvp {

struct ServiceEntry {
  std::string displayName;  // the service name when the entry has none
  std::string imagePath;
  DWORD startType = SERVICE_DEMAND_START;
};

// False with ERROR_SERVICE_DOES_NOT_EXIST when the service has no key; ERROR_INVALID_NAME for a
// name no key can have.
bool ReadServiceEntry(const std::string& name, ServiceEntry& entry);

// A service runs while its process holds the lock on its run file, which it inherits at start;
// the file also keeps the process id.
class ServiceRunFile {
 public:
  // Opens the run file of the service; check Opened().
  explicit ServiceRunFile(const std::string& serviceName);
  ~ServiceRunFile();
  ServiceRunFile(const ServiceRunFile&) = delete;
  ServiceRunFile& operator=(const ServiceRunFile&) = delete;

  bool Opened() const { return fd_ >= 0; }
  // Takes the lock when nobody holds it; false means the service runs.
  bool TryClaim();
  bool Running();
  int Descriptor() const { return fd_; }
  void RecordProcess(int pid);
  int RecordedProcess() const;

 private:
  int fd_ = -1;
};

// Starts the program of an ImagePath with extra arguments, detached, handing it runFile (which then
// holds the service's run lock for the life of that process). Returns the process id, or 0 with the
// last error set.
int LaunchDetached(const std::string& imagePath, const std::vector<std::string>& extraArguments, int runFile);

// SC_HANDLEs live in the handle table beside the kernel objects.
class ServiceControlObject : public KernelObject {
 public:
  ServiceControlObject(bool manager, std::string serviceName, DWORD access)
      : manager_(manager), serviceName_(std::move(serviceName)), access_(access) {}
  bool IsManager() const { return manager_; }
  const std::string& ServiceName() const { return serviceName_; }
  bool Allows(DWORD right) const { return (access_ & right) == right; }

 private:
  bool manager_;
  std::string serviceName_;
  DWORD access_;
};

}  // namespace qvp
