/*
 * Checks the privilege side of the token API: looking up names, opening the process token, and
 * switching a privilege on and off. The helpers chain together: Lookup turns a name into a LUID,
 * One wraps it into a one-entry request, and OpenToken supplies the handle that
 * AdjustTokenPrivileges needs. The tests read GetLastError right after the call, because a TRUE
 * result alone does not show that the privilege was changed. The test that gives up a capability
 * runs in a child process, so the loss does not carry over to the other tests.
 */
#include <linux/capability.h>

#include <gtest/gtest.h>

#include "qv/win.h"
#include "testing/child_process.h"

namespace {

// A failed lookup is recorded but does not stop the caller, which then works with an all-zero
// LUID. ASSERT_TRUE cannot be used here because it needs a function returning void.
LUID Lookup(const char* name) {
  LUID luid{};
  EXPECT_TRUE(LookupPrivilegeValueA(nullptr, name, &luid)) << name;
  return luid;
}

// The caller must close the handle. The default access covers both changing privileges and reading
// them; tests of missing rights pass a narrower mask.
HANDLE OpenToken(DWORD access = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY) {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), access, &token));
  return token;
}

// Fills the single entry that TOKEN_PRIVILEGES declares, so the struct can be passed as it is. An
// attributes value of 0 asks for the privilege to be disabled.
TOKEN_PRIVILEGES One(LUID luid, DWORD attributes) {
  TOKEN_PRIVILEGES state{};
  state.PrivilegeCount = 1;
  state.Privileges[0].Luid = luid;
  state.Privileges[0].Attributes = attributes;
  return state;
}

TEST(LookupPrivilegeValueA, NamesAndFailures) {
  // lowPart is compared only in rows that succeed and error only in rows that fail, so the other
  // column is just a filler.
  struct Case {
    const char* system;
    const char* name;
    BOOL ok;
    DWORD lowPart;
    DWORD error;
  } cases[] = {
      {nullptr, "SeShutdownPrivilege", TRUE, 19, 0},
      {"", "seshutdownprivilege", TRUE, 19, 0},
      {nullptr, "SeBackupPrivilege", TRUE, 17, 0},
      {nullptr, "SeNoSuchPrivilege", FALSE, 0, ERROR_NO_SUCH_PRIVILEGE},
      {"OTHERHOST", "SeShutdownPrivilege", FALSE, 0, ERROR_NOT_SUPPORTED},
      {nullptr, nullptr, FALSE, 0, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    LUID luid{};
    // Cleared for each row so that an error left by an earlier row cannot satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(LookupPrivilegeValueA(c.system, c.name, &luid), c.ok) << (c.name ? c.name : "null");
    if (c.ok) {
      EXPECT_EQ(luid.LowPart, c.lowPart);
      EXPECT_EQ(luid.HighPart, 0);
    } else {
      EXPECT_EQ(GetLastError(), c.error) << (c.name ? c.name : "null");
    }
  }
}

TEST(OpenProcessToken, OnlyTheCallingProcess) {
  HANDLE token = nullptr;
  EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(intptr_t(8)), TOKEN_QUERY, &token));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  token = OpenToken();
  ASSERT_NE(token, nullptr);
  EXPECT_NE(token, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(token));
  // The first close used the handle up, so closing it again must fail.
  EXPECT_FALSE(CloseHandle(token));
}

TEST(AdjustTokenPrivileges, EnableDisableAndPreviousState) {
  LUID shutdown = Lookup("SeShutdownPrivilege");
  HANDLE token = OpenToken();
  TOKEN_PRIVILEGES request = One(shutdown, SE_PRIVILEGE_ENABLED);
  EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &request, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));

  // Disabling reports the enabled state it replaced.
  TOKEN_PRIVILEGES previous{};
  DWORD length = 0;
  request = One(shutdown, 0);
  EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &request, sizeof previous, &previous, &length));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  // A 4-byte count plus one 12-byte entry (8-byte LUID, 4-byte attributes) makes 16.
  EXPECT_EQ(length, 16u);
  ASSERT_EQ(previous.PrivilegeCount, 1u);
  EXPECT_EQ(previous.Privileges[0].Luid.LowPart, shutdown.LowPart);
  EXPECT_EQ(previous.Privileges[0].Attributes, DWORD(SE_PRIVILEGE_ENABLED));

  // Nothing changes the second time, so nothing is reported.
  EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &request, sizeof previous, &previous, &length));
  EXPECT_EQ(previous.PrivilegeCount, 0u);
  // Only the 4-byte count is left when no entry is reported.
  EXPECT_EQ(length, 4u);

  // A previous-state buffer too small changes nothing and says how much is needed.
  request = One(shutdown, SE_PRIVILEGE_ENABLED);
  EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &request, 8, &previous, &length));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(length, 16u);
  // The old attributes come back as 0, which proves that the refused call above had not already
  // enabled the privilege.
  EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &request, sizeof previous, &previous, &length));
  EXPECT_EQ(previous.PrivilegeCount, 1u);
  EXPECT_EQ(previous.Privileges[0].Attributes, 0u);
  CloseHandle(token);
}

TEST(AdjustTokenPrivileges, RefusedWithoutRightsOrHandle) {
  TOKEN_PRIVILEGES request = One(Lookup("SeShutdownPrivilege"), SE_PRIVILEGE_ENABLED);
  HANDLE queryOnly = OpenToken(TOKEN_QUERY);
  EXPECT_FALSE(AdjustTokenPrivileges(queryOnly, FALSE, &request, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  CloseHandle(queryOnly);
  // The same value now fails as an invalid handle instead of a denied one, since it no longer
  // names a token.
  EXPECT_FALSE(AdjustTokenPrivileges(queryOnly, FALSE, &request, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

// A process without CAP_SYS_ADMIN does not hold "SeShutdownPrivilege": the call succeeds but
// reports ERROR_NOT_ALL_ASSIGNED, and changes nothing.
TEST(AdjustTokenPrivileges, PrivilegeNotHeldWithoutItsCapability) {
  auto outcome = qvtest::RunInChild([] {
    // Exit code 99 keeps "could not set up the test" apart from 1, a wrong result.
    if (!qvtest::DropCapability(CAP_SYS_ADMIN)) return 99;
    TOKEN_PRIVILEGES request = One(Lookup("SeShutdownPrivilege"), SE_PRIVILEGE_ENABLED);
    TOKEN_PRIVILEGES previous{};
    DWORD length = 0;
    HANDLE token = OpenToken();
    BOOL ok = AdjustTokenPrivileges(token, FALSE, &request, sizeof previous, &previous, &length);
    return ok && GetLastError() == ERROR_NOT_ALL_ASSIGNED && previous.PrivilegeCount == 0 ? 0 : 1;
  });
  // The exit code means something only if the child ended normally, so this is checked first.
  ASSERT_TRUE(outcome.exited);
  ASSERT_NE(outcome.exitCode, 99) << "cannot drop CAP_SYS_ADMIN here";
  EXPECT_EQ(outcome.exitCode, 0);
}

}  // namespace
