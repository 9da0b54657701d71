// Opening a host name that must be an ordinary file or a folder, without waiting on what is not
// one: a FIFO without a writer (or reader), a terminal waiting for its line, a device.
#pragma once
#include <sys/types.h>

#include <string>

namespace qvp {

// What OpenOrdinary answers for a name that is neither a regular file nor a folder.
constexpr int kNotOrdinaryFile = -2;

// open(2) of path with flags and mode (O_CLOEXEC added). A descriptor of a regular file or a
// folder, blocking as usual; -1 with errno when the open fails; kNotOrdinaryFile when the name
// (a link followed) is anything else. Such a name is never opened in a way that can wait: it is
// looked at first, and the open itself is non-blocking until fstat has seen what it got.
int OpenOrdinary(const std::string& path, int flags, mode_t mode);

}  // namespace qvp
