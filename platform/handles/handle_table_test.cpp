/*
 * Tests the handle table and the Windows calls on top of it with a fake object in place of a real
 * file or device. The fake answers reads, seeks and control requests with predictable values and
 * counts its closes, so a test can see that a call reached it and what came back. Operations it
 * leaves out fall through to the base class and show the default error. The tests register an
 * object, use its handle through the public calls and close it, finally from several threads at
 * once.
 */
#include <string.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kernel_object.h"

namespace {

// Records what reaches it, to show which call lands where.
class RecordingObject : public qvp::KernelObject {
 public:
  // The counter is borrowed, not owned, so it must outlive the object; without one, closes go
  // uncounted.
  explicit RecordingObject(std::atomic<int>* closes = nullptr) : closes_(closes) {}
  bool Read(void* buffer, DWORD length, DWORD* done) override {
    memset(buffer, 'r', length);
    *done = length;
    return true;
  }
  bool Seek(LONGLONG distance, DWORD method, LONGLONG* newPosition) override {
    if (method == FILE_BEGIN) position_ = distance;
    if (method == FILE_CURRENT) position_ += distance;
    *newPosition = position_;
    return true;
  }
  bool IoControl(DWORD code, const void*, DWORD inSize, void*, DWORD, DWORD* returned) override {
    // Kept for the test to compare. The count returned below is inSize + 1, a value the caller did
    // not pass in, so it must have come from here.
    lastCode = code;
    *returned = inSize + 1;
    return true;
  }
  bool Close() override {
    // The counter is atomic because the concurrent test closes objects from several threads that
    // share it.
    if (closes_ != nullptr) ++*closes_;
    return true;
  }
  DWORD lastCode = 0;

 private:
  std::atomic<int>* closes_;
  LONGLONG position_ = 0;
};

TEST(HandleTable, HandlesAreSmallDistinctAndNeverTheInvalidValue) {
  std::vector<HANDLE> handles;
  std::set<HANDLE> distinct;
  // All 50 handles stay open until the end; closing them in the loop would free their slots and
  // let values repeat.
  for (int i = 0; i < 50; ++i) {
    HANDLE h = qvp::RegisterHandle(std::make_shared<RecordingObject>());
    EXPECT_NE(h, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    // Values grow by 4 a slot, so 50 handles in an otherwise empty table reach 200, far below this
    // bound.
    EXPECT_LT(reinterpret_cast<uintptr_t>(h), 1u << 20);
    distinct.insert(h);
    handles.push_back(h);
  }
  EXPECT_EQ(distinct.size(), handles.size());
  for (HANDLE h : handles) EXPECT_TRUE(CloseHandle(h));
}

TEST(HandleTable, CallsReachTheObjectAndUnknownHandlesFailWith6) {
  std::atomic<int> closes{0};
  auto object = std::make_shared<RecordingObject>(&closes);
  HANDLE h = qvp::RegisterHandle(object);

  char buffer[4] = {};
  DWORD done = 0;
  EXPECT_TRUE(ReadFile(h, buffer, 4, &done, nullptr));
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(buffer[3], 'r');
  DWORD returned = 0;
  // An input size of 2 must come back as 3 from the recording object.
  EXPECT_TRUE(DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, buffer, 2, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(object->lastCode, IOCTL_DISK_GET_DRIVE_GEOMETRY);
  EXPECT_EQ(returned, 3u);
  // What the object does not offer answers ERROR_INVALID_FUNCTION.
  EXPECT_FALSE(WriteFile(h, buffer, 4, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  EXPECT_FALSE(SetEndOfFile(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  // Overlapped transfers are refused.
  char overlapped[32];
  // Any non-null pointer is refused, so the array's contents don't matter and it can stay
  // uninitialized.
  EXPECT_FALSE(ReadFile(h, buffer, 4, &done, overlapped));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(closes.load(), 1);
  // Four ways to be unknown: already closed, the invalid value, null, and a value that is not a
  // multiple of 4.
  for (HANDLE bad : {h, INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr), reinterpret_cast<HANDLE>(3)}) {
    // Cleared first, so the error found afterwards must come from the call under test and not from
    // the round before.
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ReadFile(bad, buffer, 4, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  // The second close of h must not have reached the object again.
  EXPECT_EQ(closes.load(), 1);
}

TEST(HandleTable, SetFilePointerSplitsAndChecksThe64BitPosition) {
  HANDLE h = qvp::RegisterHandle(std::make_shared<RecordingObject>());
  LONG high = 1;
  EXPECT_EQ(SetFilePointer(h, 16, &high, FILE_BEGIN), 16u);  // 0x1'0000'0010
  EXPECT_EQ(high, 1);
  LARGE_INTEGER now;
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  // Moving by zero from the current position reads the pointer without changing it.
  ASSERT_TRUE(SetFilePointerEx(h, zero, &now, FILE_CURRENT));
  EXPECT_EQ(now.QuadPart, 0x100000010LL);
  // Without a high word the position must fit 32 bits; the pointer stays put.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ASSERT_TRUE(SetFilePointerEx(h, zero, &now, FILE_CURRENT));
  EXPECT_EQ(now.QuadPart, 0x100000010LL);
  // A position whose low word looks like the failure value clears the error.
  high = 0;
  SetLastError(ERROR_DISK_FULL);
  // High 0 and low -1 form the valid position 0xFFFFFFFF. The return value equals the failure
  // value, so only the error, changed from ERROR_DISK_FULL to NO_ERROR, shows success.
  EXPECT_EQ(SetFilePointer(h, -1, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(CloseHandle(h));
}

// Threads keep freeing and reusing the same low slots, so a slot handed out twice or closed twice
// would upset the lookups or the total of 4000.
TEST(HandleTable, ConcurrentOpensAndClosesCloseEachObjectOnce) {
  std::atomic<int> closes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        HANDLE h = qvp::RegisterHandle(std::make_shared<RecordingObject>(&closes));
        EXPECT_TRUE(qvp::LookupHandle(h) != nullptr);
        EXPECT_TRUE(CloseHandle(h));
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(closes.load(), 8 * 500);
}

}  // namespace
