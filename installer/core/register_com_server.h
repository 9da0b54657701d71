// Runs a library's self-registration entry on a worker thread with a time limit; the calling
// thread waits without processing window messages.
#pragma once
#include <QString>
#include <cstdint>

#include "vb_boolean.h"

inline constexpr uint32_t kRegistrationTimeLimitMs = 10000;

// True when "DllRegisterServer" (register true) or "DllUnregisterServer" ran and ended within the
// limit. A registration that does not end in time leaves the library loaded and its thread
// running.
VbBoolean RegisterComServer(const QString& libraryPath, VbBoolean doRegister,
                            uint32_t timeLimitMs = kRegistrationTimeLimitMs);
