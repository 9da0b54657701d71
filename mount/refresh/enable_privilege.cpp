#include "qv/owned.h"
#include "refresh/refresh_volume.h"

bool EnablePrivilege(const char* name, bool enable) {
  LUID luid;
  if (!LookupPrivilegeValueA(nullptr, name, &luid)) return false;
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &opened)) {
    return false;
  }
  const qvp::OwnedHandle token(opened);
  // First call: learn the privilege's present state (it is switched off meanwhile).
  TOKEN_PRIVILEGES request = {};
  request.PrivilegeCount = 1;
  request.Privileges[0].Luid = luid;
  request.Privileges[0].Attributes = 0;
  // Zeroed: when the first call changed nothing it stores no entry, and stale attribute bits
  // (SE_PRIVILEGE_REMOVED among them) must not reach the second call.
  TOKEN_PRIVILEGES previous = {};
  DWORD previousLength = sizeof previous;
  AdjustTokenPrivileges(token.Get(), FALSE, &request, sizeof previous, &previous, &previousLength);
  bool ok = GetLastError() == ERROR_SUCCESS;
  if (ok) {
    previous.PrivilegeCount = 1;
    previous.Privileges[0].Luid = luid;
    if (enable) {
      previous.Privileges[0].Attributes |= SE_PRIVILEGE_ENABLED;
    } else {
      previous.Privileges[0].Attributes &= ~SE_PRIVILEGE_ENABLED;
    }
    AdjustTokenPrivileges(token.Get(), FALSE, &previous, previousLength, nullptr, nullptr);
    ok = GetLastError() == ERROR_SUCCESS;
  }
  return ok;
}
