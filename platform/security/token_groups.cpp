// Token groups and SIDs. A SID is kept in its Windows binary form: revision 1, the sub-authority
// count, the six-byte authority and the 32-bit sub-authorities.
#include "token_groups.h"

#include <grp.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "qv/win.h"

namespace {

constexpr BYTE kSidRevision = 1;
// The limit that IsValidSid accepts. AllocateAndInitializeSid stops at 8, the number of
// sub-authority parameters it has.
constexpr int kMaxSubAuthorities = 15;
constexpr DWORD kUnixGroupAuthority = 22;  // S-1-22-2-<gid>: a Linux group
constexpr DWORD kUnixGroupRid = 2;

// One byte is enough for the authorities used here. WriteSid puts it in the last of the six
// authority bytes, so values above 255 cannot be expressed.
struct SidValue {
  BYTE authority;
  std::vector<DWORD> subAuthorities;
};

// Eight fixed bytes come before the sub-authorities: two of them give 8 + 4 * 2 = 16 bytes.
size_t SidSize(size_t subAuthorityCount) { return 8 + 4 * subAuthorityCount; }

// The caller must provide SidSize bytes at the target. The authority is big-endian, so its value
// goes into byte 7 after the other bytes are zeroed, while the sub-authorities are copied in host
// order.
void WriteSid(BYTE* at, const SidValue& sid) {
  at[0] = kSidRevision;
  at[1] = static_cast<BYTE>(sid.subAuthorities.size());
  std::memset(at + 2, 0, 6);
  at[7] = sid.authority;
  for (size_t i = 0; i < sid.subAuthorities.size(); ++i)
    std::memcpy(at + 8 + 4 * i, &sid.subAuthorities[i], 4);
}

// True for root and for members of the "disk" group. The effective group is tested separately
// because getgroups need not include it.
bool IsAdministratorAccount() {
  if (geteuid() == 0) return true;
  const group* disk = getgrnam("disk");
  if (!disk) return false;
  if (getegid() == disk->gr_gid) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = getgroups(count, groups.data());
  // If the second getgroups call fails it returns -1 and the loop does not run, so the answer is
  // false.
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<size_t>(i)] == disk->gr_gid) return true;
  return false;
}

// Begins with S-1-1-0 and the built-in users alias, then adds one SID per Linux group with the
// effective group first. The administrators alias comes last and only when IsAdministratorAccount
// agrees.
std::vector<SidValue> ProcessGroups() {
  std::vector<SidValue> sids = {{1, {0}}, {5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}}};
  std::vector<gid_t> groups(1, getegid());
  const int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> more(static_cast<size_t>(count));
    const int got = getgroups(count, more.data());
    for (int i = 0; i < got; ++i)
      if (more[static_cast<size_t>(i)] != groups[0]) groups.push_back(more[static_cast<size_t>(i)]);
  }
  for (gid_t gid : groups) sids.push_back({kUnixGroupAuthority, {kUnixGroupRid, static_cast<DWORD>(gid)}});
  if (IsAdministratorAccount())
    sids.push_back({5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}});
  return sids;
}

// Must add up the same parts that TokenGroupsImage lays out. It counts from the offset of Groups
// because sizeof(TOKEN_GROUPS) already includes one entry. SIDs with one, two and two
// sub-authorities take 12 + 16 + 16 = 44 bytes after the entries.
size_t ImageSize(const std::vector<SidValue>& sids) {
  size_t size = offsetof(TOKEN_GROUPS, Groups) + sids.size() * sizeof(SID_AND_ATTRIBUTES);
  for (const SidValue& sid : sids) size += SidSize(sid.subAuthorities.size());
  return size;
}

}  // namespace

namespace qvp {

// Writes the entries first and the SIDs after them, with "at" marking the next SID. The bytes go
// into the local image, while base serves only to compute the addresses stored in the entries.
std::vector<BYTE> TokenGroupsImage(BYTE* base) {
  const std::vector<SidValue> sids = ProcessGroups();
  std::vector<BYTE> image(ImageSize(sids));
  auto* list = reinterpret_cast<TOKEN_GROUPS*>(image.data());
  list->GroupCount = static_cast<DWORD>(sids.size());
  size_t at = offsetof(TOKEN_GROUPS, Groups) + sids.size() * sizeof(SID_AND_ATTRIBUTES);
  for (size_t i = 0; i < sids.size(); ++i) {
    WriteSid(image.data() + at, sids[i]);
    SID_AND_ATTRIBUTES entry{base + at, SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED};
    std::memcpy(image.data() + offsetof(TOKEN_GROUPS, Groups) + i * sizeof(SID_AND_ATTRIBUTES), &entry,
                sizeof entry);
    at += SidSize(sids[i].subAuthorities.size());
  }
  return image;
}

}  // namespace qvp

extern "C" {

QVAPI HANDLE GetCurrentThread(void) { return reinterpret_cast<HANDLE>(intptr_t(-2)); }

// The only valid thread is the pseudo handle, and even that has no token, so the call fails either
// way and never writes *token. ERROR_NO_TOKEN is the code on which Windows callers usually turn to
// the process token.
QVAPI BOOL OpenThreadToken(HANDLE thread, DWORD, BOOL, HANDLE* token) {
  if (thread != GetCurrentThread() || !token) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SetLastError(ERROR_NO_TOKEN);
  return FALSE;
}

// The result must be released with FreeSid, which matches the calloc here. Sub-authorities beyond
// the count are ignored.
QVAPI BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE subAuthorityCount,
                                    DWORD s0, DWORD s1, DWORD s2, DWORD s3, DWORD s4, DWORD s5,
                                    DWORD s6, DWORD s7, PSID* sid) {
  if (!authority || !sid || subAuthorityCount > 8) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD values[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
  auto* block = static_cast<BYTE*>(std::calloc(1, SidSize(subAuthorityCount)));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  block[0] = kSidRevision;
  block[1] = subAuthorityCount;
  std::memcpy(block + 2, authority->Value, 6);
  std::memcpy(block + 8, values, 4u * subAuthorityCount);
  *sid = block;
  return TRUE;
}

// Looks only at the revision and count bytes, so the caller must make sure that the rest of the
// SID is there.
QVAPI BOOL IsValidSid(PSID sid) {
  const auto* bytes = static_cast<const BYTE*>(sid);
  if (!bytes || bytes[0] != kSidRevision || bytes[1] > kMaxSubAuthorities) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  return TRUE;
}

// The counts are compared first so that one length fits both SIDs. Clearing the last error lets a
// caller tell "different" from "invalid", since both return FALSE.
QVAPI BOOL EqualSid(PSID sid1, PSID sid2) {
  if (!IsValidSid(sid1) || !IsValidSid(sid2)) return FALSE;
  const auto* a = static_cast<const BYTE*>(sid1);
  const auto* b = static_cast<const BYTE*>(sid2);
  SetLastError(ERROR_SUCCESS);
  return a[1] == b[1] && std::memcmp(a, b, SidSize(a[1])) == 0;
}

QVAPI PSID FreeSid(PSID sid) {
  std::free(sid);
  return nullptr;
}

}  // extern "C"
