/*
 * Reads the group list through the public token calls and checks it with SIDs built by
 * AllocateAndInitializeSid, then covers thread tokens, malformed SIDs and the reported system
 * version. The main test follows the usual two-step pattern: ask for the size, allocate, then
 * fetch. That buffer must outlive the use of the list, because the SID pointers lead back into it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "qv/security.h"
#include "qv/sysinfo.h"
#include "qv/win.h"

namespace {

// Takes at most eight values. The count is saved before the resize, which pads the list with zeros
// so that indexes 0 to 7 exist. The caller frees the SID.
PSID MakeSid(BYTE authority, std::vector<DWORD> rids) {
  SID_IDENTIFIER_AUTHORITY value = {{0, 0, 0, 0, 0, authority}};
  const auto count = static_cast<BYTE>(rids.size());
  rids.resize(8);
  PSID sid = nullptr;
  EXPECT_TRUE(AllocateAndInitializeSid(&value, count, rids[0], rids[1],
                                       rids[2], rids[3], rids[4], rids[5], rids[6], rids[7], &sid));
  return sid;
}

TEST(TokenGroups, ListTheProcessGroupsWithTheirSidsBehind) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  // With no buffer the call fails but stores the number of bytes needed.
  EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 0, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_GT(size, sizeof(TOKEN_GROUPS));
  std::vector<BYTE> buffer(size);
  ASSERT_TRUE(GetTokenInformation(token, TokenGroups, buffer.data(), size, &size));
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
  PSID administrators = MakeSid(5, {32, 544});
  PSID users = MakeSid(5, {32, 545});
  bool hasAdministrators = false, hasUsers = false;
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    const BYTE* sid = static_cast<const BYTE*>(groups->Groups[i].Sid);
    // Each SID must lie inside this very buffer; a pointer into some temporary block would fail
    // here.
    ASSERT_GE(sid, buffer.data());
    ASSERT_LT(sid, buffer.data() + buffer.size());
    EXPECT_TRUE(IsValidSid(groups->Groups[i].Sid));
    hasAdministrators |= EqualSid(groups->Groups[i].Sid, administrators) != FALSE;
    hasUsers |= EqualSid(groups->Groups[i].Sid, users) != FALSE;
  }
  EXPECT_TRUE(hasUsers);
  EXPECT_EQ(hasAdministrators, geteuid() == 0);
  EXPECT_FALSE(EqualSid(administrators, users));
  FreeSid(administrators);
  FreeSid(users);
  EXPECT_TRUE(CloseHandle(token));

  // A token opened without query rights answers nothing.
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
  // The buffer and size are still those that worked above, so the missing query right is what
  // makes this fail.
  EXPECT_FALSE(GetTokenInformation(token, TokenGroups, buffer.data(), size, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(token);
}

TEST(TokenGroups, ThreadsHaveNoTokenOfTheirOwn) {
  HANDLE token = nullptr;
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
  // 1008 is ERROR_NO_TOKEN.
  EXPECT_EQ(GetLastError(), 1008u);
}

TEST(TokenGroups, InvalidSidsAreRefused) {
  // Revision 2 is what makes this SID invalid; its count of 1 would be accepted.
  BYTE bogus[16] = {2, 1};
  EXPECT_FALSE(IsValidSid(bogus));
  EXPECT_FALSE(IsValidSid(nullptr));
}

TEST(VersionInfo, ReportsVersionFiveOne) {
  OSVERSIONINFOA info{};
  EXPECT_FALSE(GetVersionExA(&info));  // the record size is not set
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwMajorVersion, 5u);
  EXPECT_EQ(info.dwMinorVersion, 1u);
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
}

}  // namespace
