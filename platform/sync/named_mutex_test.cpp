/*
 * Tests mutex ownership between threads and between processes. Ownership belongs to a thread and
 * not to a handle, so contention is shown by waiting from a helper thread or a peer process while
 * the test thread holds the mutex. An owner that ends without releasing makes the next wait return
 * WAIT_ABANDONED, which still grants ownership and so needs a release.
 */
#include <gtest/gtest.h>

#include <thread>

#include "qv/win.h"
#include "sync/testing/peer_process.h"
#include "testing/emulated_machine.h"

namespace {

using qvtest::EmulatedMachine;

// Tries the mutex without blocking from a thread that then ends. By default a successful wait is
// not released, which leaves the mutex abandoned; pass false to leave it free. The join makes the
// result ready to read.
DWORD WaitFromOtherThread(HANDLE mutex, bool keepOwnership = true) {
  DWORD result = WAIT_FAILED;
  std::thread other([&] {
    result = WaitForSingleObject(mutex, 0);
    if (!keepOwnership && (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)) ReleaseMutex(mutex);
  });
  other.join();
  return result;
}

TEST(NamedMutex, CreatorOwnsItAndOthersSeeItExists) {
  EmulatedMachine machine;
  HANDLE mutex = CreateMutexA(nullptr, TRUE, "QvTestMutex");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), uint32_t{NO_ERROR});
  HANDLE again = CreateMutexA(nullptr, TRUE, "QvTestMutex");  // exists: no ownership asked for
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_ALREADY_EXISTS});
  EXPECT_EQ(WaitFromOtherThread(mutex), WAIT_TIMEOUT);

  // The owner may take it again and must release it as often.
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
  // Creation and the wait above count two acquisitions, through either handle. This release leaves
  // one, the next frees the mutex, and the third fails.
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitFromOtherThread(mutex), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(again));
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_NOT_OWNER});
  EXPECT_EQ(WaitFromOtherThread(mutex, false), WAIT_OBJECT_0);
  CloseHandle(again);
  CloseHandle(mutex);
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "QvTestMutex"), nullptr);
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_FILE_NOT_FOUND});
}

TEST(NamedMutex, OwnerThatEndsLeavesItAbandoned) {
  EmulatedMachine machine;
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "QvAbandoned");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitFromOtherThread(mutex), WAIT_OBJECT_0);  // the thread ends as owner
  EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));

  EXPECT_EQ(synctest::RunPeer({"take-mutex-and-exit", "QvAbandoned"}), 0);
  EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST(NamedMutex, TimedWaitGivesUpWhileAnotherProcessOwnsIt) {
  EmulatedMachine machine;
  HANDLE mutex = CreateMutexA(nullptr, TRUE, "QvBusyMutex");
  ASSERT_NE(mutex, nullptr);
  // The peer gives up after 200 milliseconds and reports the timeout as 1.
  EXPECT_EQ(synctest::RunPeer({"take-mutex-and-exit", "QvBusyMutex", "200"}), 1);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

}  // namespace
