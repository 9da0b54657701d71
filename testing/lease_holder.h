// Another process holding a write lease on a file, as a file server that shares it does: the first
// open by anyone else breaks the lease, and the holder writes its last words into the file before
// it lets go. Call only while the test process runs a single thread.
#pragma once
#include <sys/types.h>

#include <string>

namespace qvtest {

class LeaseHolder {
 public:
  LeaseHolder(const std::string& linuxPath, const std::string& lastWords);
  ~LeaseHolder();
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;

  // False where the file system gives no leases (the test should skip).
  bool Holds() const { return holds_; }
  // Waits for the holder to end: true when it saw the break, wrote and let go.
  bool LetGo();

 private:
  pid_t child_ = -1;
  bool holds_ = false;
};

}  // namespace qvtest
