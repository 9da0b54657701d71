/*
 * Searches the groups of the caller's access token for the built-in Administrators group. IsAdmin
 * owns the token handle and closes it after HoldsAdministrators has compared the SIDs one by one.
 */
#include "admin_check.h"

#include <cstring>
#include <vector>

#include "qv/win.h"

namespace {

struct TokenGroupsArea {
  DWORD GroupCount;
  SID_AND_ATTRIBUTES Groups[kTokenGroupsAreaEntries];
};
static_assert(sizeof(TokenGroupsArea) == kTokenGroupsAreaBytes);

// A thread that impersonates someone is judged by that identity; without a thread token the
// process's own token is used. The caller closes the handle.
HANDLE OpenOwnToken() {
  HANDLE token = nullptr;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return token;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return token;
  return nullptr;
}

bool HoldsAdministrators(HANDLE token) {
  DWORD size = 0;
  // This call only asks for the needed size and is expected to fail; a size still 0 means there is
  // nothing to read.
  GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
  if (size == 0) return false;
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token, TokenGroups, buffer.data(), size, &size)) return false;
  if (size > kTokenGroupsAreaBytes) return false;
  TokenGroupsArea groups{};
  // The copied entries still point to SIDs inside buffer, so buffer must live until the loop is
  // done.
  std::memcpy(&groups, buffer.data(), size);

  SID_IDENTIFIER_AUTHORITY ntAuthority = {{0, 0, 0, 0, 0, 5}};
  PSID administrators = nullptr;
  if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators))
    return false;
  bool found = false;
  if (IsValidSid(administrators)) {
    const DWORD count = groups.GroupCount < kTokenGroupsAreaEntries ? groups.GroupCount
                                                                     : kTokenGroupsAreaEntries;
    for (DWORD i = 0; i < count && !found; ++i) {
      // Attributes (enabled, deny only) are not looked at.
      PSID sid = groups.Groups[i].Sid;
      found = IsValidSid(sid) && EqualSid(sid, administrators);
    }
  }
  FreeSid(administrators);
  return found;
}

}  // namespace

VbBoolean IsAdmin() {
  HANDLE token = OpenOwnToken();
  if (!token) return VbFalse;
  const bool admin = HoldsAdministrators(token);
  CloseHandle(token);
  return ToVbBoolean(admin);
}
