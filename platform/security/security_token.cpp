// Tokens and privileges on Linux: a privilege is held when the process has the capability that
// stands for it; which held privileges are enabled is process-wide state, as a process token is.
#include <linux/capability.h>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "handles/kernel_object.h"
#include "qv/security.h"
#include "qv/win.h"

namespace {

// Capability numbers start at 0, so -1 cannot be mistaken for one.
constexpr int kAlwaysHeld = -1;

struct PrivilegeDefinition {
  const char* name;
  DWORD luid;       // the values Windows uses, so LUIDs look familiar in logs
  int capability;   // what a Linux process needs to hold it
};

// Each LUID must be unique, as it is the key of TokenState::attributes. A capability may be
// shared: SeShutdownPrivilege and SeManageVolumePrivilege are held or missing together.
const PrivilegeDefinition kPrivileges[] = {
    {"SeSecurityPrivilege", 8, CAP_AUDIT_CONTROL},
    {"SeTakeOwnershipPrivilege", 9, CAP_CHOWN},
    {"SeLoadDriverPrivilege", 10, CAP_SYS_MODULE},
    {"SeSystemtimePrivilege", 12, CAP_SYS_TIME},
    {"SeIncreaseBasePriorityPrivilege", 14, CAP_SYS_NICE},
    {"SeBackupPrivilege", 17, CAP_DAC_READ_SEARCH},
    {"SeRestorePrivilege", 18, CAP_DAC_OVERRIDE},
    // Shutting down stands for the right to make the kernel re-read disks (BLKRRPART).
    {"SeShutdownPrivilege", 19, CAP_SYS_ADMIN},
    {"SeDebugPrivilege", 20, CAP_SYS_PTRACE},
    {"SeChangeNotifyPrivilege", 23, kAlwaysHeld},
    {"SeManageVolumePrivilege", 28, CAP_SYS_ADMIN},
};

const PrivilegeDefinition* FindByLuid(const LUID& luid) {
  if (luid.HighPart != 0) return nullptr;
  for (const auto& p : kPrivileges) {
    if (p.luid == luid.LowPart) return &p;
  }
  return nullptr;
}

bool HasCapability(int capability) {
  if (capability == kAlwaysHeld) return true;
  // Version 3 of capget fills two 32-bit words, hence the two elements of data: capability 21 is
  // bit 21 of data[0], and 38 would be bit 6 of data[1]. Pid 0 asks about the calling thread. A
  // failed call counts as not held.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[capability / 32].effective >> (capability % 32)) & 1u;
}

// The process token's privilege states: enabled flags and removed privileges.
struct TokenState {
  std::mutex lock;
  // A privilege without an entry is disabled. Only 23, SeChangeNotifyPrivilege, starts out
  // enabled.
  std::map<DWORD, DWORD> attributes{{23, SE_PRIVILEGE_ENABLED | SE_PRIVILEGE_ENABLED_BY_DEFAULT}};
};

TokenState& ProcessToken() {
  static TokenState state;
  return state;
}

// A token stores just the access it was opened with. The privilege states live in ProcessToken, so
// a change made through one token holds for all of them.
class TokenObject : public qvp::KernelObject {
 public:
  explicit TokenObject(DWORD access) : access_(access) {}
  DWORD Access() const { return access_; }

 private:
  DWORD access_;
};

}  // namespace

extern "C" {

QVAPI HANDLE GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(intptr_t(-1)); }

QVAPI BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token) {
  if (process != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!token) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The requested access is recorded here without a check; AdjustTokenPrivileges and
  // GetTokenInformation compare it with what they need.
  HANDLE handle = qvp::RegisterHandle(std::make_shared<TokenObject>(desiredAccess));
  if (!handle) return FALSE;
  *token = handle;
  return TRUE;
}

QVAPI BOOL LookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, LUID* luid) {
  if (!name || !luid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (systemName && *systemName) {
    SetLastError(ERROR_NOT_SUPPORTED);  // only the local system
    return FALSE;
  }
  for (const auto& p : kPrivileges) {
    if (strcasecmp(p.name, name) == 0) {
      luid->LowPart = p.luid;
      luid->HighPart = 0;
      return TRUE;
    }
  }
  SetLastError(ERROR_NO_SUCH_PRIVILEGE);
  return FALSE;
}

// TRUE does not mean that everything asked for was done. When a privilege is unknown, removed or
// not backed by a capability, the others are still applied and the last error is
// ERROR_NOT_ALL_ASSIGNED, so callers have to read GetLastError after success as well.
QVAPI BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, TOKEN_PRIVILEGES* newState,
                                 DWORD bufferLength, TOKEN_PRIVILEGES* previousState,
                                 DWORD* returnLength) {
  auto object = std::dynamic_pointer_cast<TokenObject>(qvp::LookupHandle(token));
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!(object->Access() & TOKEN_ADJUST_PRIVILEGES) ||
      (previousState && !(object->Access() & TOKEN_QUERY))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if ((!disableAll && !newState) || (previousState && !returnLength)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }

  TokenState& state = ProcessToken();
  std::lock_guard<std::mutex> guard(state.lock);
  // Work out every change first: a previous-state buffer that is too small changes nothing.
  std::map<DWORD, DWORD> changes;  // luid -> new attributes
  bool notAll = false;
  auto plan = [&](const PrivilegeDefinition& p, DWORD wanted) {
    DWORD current = state.attributes.count(p.luid) ? state.attributes[p.luid] : 0;
    if ((current & SE_PRIVILEGE_REMOVED) || !HasCapability(p.capability)) {
      notAll = true;
      return;
    }
    // The default bit is kept, while the enabled and removed bits come from the request. Privilege
    // 23 starts with both the enabled and default bits: a request of 0 leaves just the default
    // bit, and a request to enable it gives the current value again, which is not recorded as a
    // change.
    DWORD next = (current & SE_PRIVILEGE_ENABLED_BY_DEFAULT) | (wanted & (SE_PRIVILEGE_ENABLED | SE_PRIVILEGE_REMOVED));
    if (next != current) changes[p.luid] = next;
  };
  if (disableAll) {
    // newState is ignored here. Privileges without an entry are already disabled, so walking the
    // entries is enough, and switching off needs no capability.
    for (const auto& [luid, attributes] : state.attributes) {
      if (attributes & SE_PRIVILEGE_ENABLED) changes[luid] = attributes & ~SE_PRIVILEGE_ENABLED;
    }
  } else {
    for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
      const PrivilegeDefinition* p = FindByLuid(newState->Privileges[i].Luid);
      if (!p) {
        notAll = true;
        continue;
      }
      plan(*p, newState->Privileges[i].Attributes);
    }
  }

  if (previousState) {
    // Only real changes are reported: with a 4 byte count and 12 byte entries, two changes need 28
    // bytes. The length is handed out before the size check, so the caller can retry with a larger
    // buffer.
    DWORD needed = DWORD(sizeof(DWORD) + changes.size() * sizeof(LUID_AND_ATTRIBUTES));
    *returnLength = needed;
    if (bufferLength < needed) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    previousState->PrivilegeCount = DWORD(changes.size());
    DWORD i = 0;
    for (const auto& [luid, next] : changes) {
      // The old attributes must be read before the loop below overwrites them. Passing
      // previousState back as newState then undoes an enable or disable.
      DWORD before = state.attributes.count(luid) ? state.attributes[luid] : 0;
      previousState->Privileges[i].Luid = LUID{luid, 0};
      previousState->Privileges[i].Attributes = before;
      ++i;
    }
  }
  for (const auto& [luid, next] : changes) state.attributes[luid] = next;
  SetLastError(notAll ? ERROR_NOT_ALL_ASSIGNED : ERROR_SUCCESS);
  return TRUE;
}

}  // extern "C"

// ---- Token groups ----
#include "token_groups.h"

extern "C" QVAPI BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass,
                                          LPVOID information, DWORD informationLength,
                                          DWORD* returnLength) {
  auto object = std::dynamic_pointer_cast<TokenObject>(qvp::LookupHandle(token));
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!(object->Access() & TOKEN_QUERY)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (informationClass != TokenGroups || !returnLength) {
    SetLastError(informationClass != TokenGroups ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The builder gets the address the bytes will be copied to, or null when the caller has no
  // buffer yet. The length is reported before the buffer check, so such a first call fails with
  // ERROR_INSUFFICIENT_BUFFER but tells how much to allocate.
  const std::vector<BYTE> image = qvp::TokenGroupsImage(static_cast<BYTE*>(information));
  *returnLength = static_cast<DWORD>(image.size());
  if (!information || informationLength < image.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(information, image.data(), image.size());
  return TRUE;
}
