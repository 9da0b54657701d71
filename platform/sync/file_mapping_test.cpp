/*
 * Tests sections and their views through the public calls, both within this process and from a
 * peer process. The first test writes through one view and reads through another, then closes
 * handles and views in turn to see when the name disappears. The second collects requests that
 * must fail and checks the last error straight after each, before another call can replace it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "qv/win.h"
#include "sync/testing/peer_process.h"
#include "testing/emulated_machine.h"

namespace {

using qvtest::EmulatedMachine;

TEST(FileMapping, ViewsOfOneNameShareTheirBytes) {
  EmulatedMachine machine;
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 200000, "QvArea");
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(GetLastError(), uint32_t{NO_ERROR});
  auto* whole = static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole[0], 0);  // new sections are zeroed
  EXPECT_EQ(whole[199999], 0);
  // The marks sit at the first byte of the second 65536-byte unit, where the next view begins, and
  // at the last byte of the section.
  whole[65536] = 0x5A;
  whole[199999] = 0xA5;

  HANDLE opened = OpenFileMappingA(FILE_MAP_READ, FALSE, "QvArea");
  ASSERT_NE(opened, nullptr);
  // A read-only view of the remaining 134464 bytes, so its last index is 134463, which is byte
  // 199999 of the section.
  auto* tail = static_cast<const uint8_t*>(MapViewOfFile(opened, FILE_MAP_READ, 0, 65536, 0));
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(tail[0], 0x5A);
  EXPECT_EQ(tail[199999 - 65536], 0xA5);

  // The smaller size does not matter, as the name exists already.
  HANDLE again = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 10, "QvArea");
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_ALREADY_EXISTS});
  CloseHandle(again);

  // The peer overwrites the start of the section only, so the mark at 65536 survives for the check
  // below.
  ASSERT_EQ(synctest::RunPeer({"write-section", "QvArea", "from the peer"}), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(whole), "from the peer");

  // Views keep the section after its handles are closed.
  CloseHandle(opened);
  CloseHandle(mapping);
  EXPECT_EQ(tail[0], 0x5A);
  HANDLE stillThere = OpenFileMappingA(FILE_MAP_READ, FALSE, "QvArea");
  EXPECT_NE(stillThere, nullptr);
  CloseHandle(stillThere);
  EXPECT_TRUE(UnmapViewOfFile(whole));
  EXPECT_TRUE(UnmapViewOfFile(tail));
  // With the last view gone nothing holds the section, and its name goes too.
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, "QvArea"), nullptr);
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_FILE_NOT_FOUND});
}

TEST(FileMapping, RefusedRequests) {
  EmulatedMachine machine;
  // 100000 bytes put one aligned offset, 65536, inside the section and the next, 131072, outside
  // it.
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100000, nullptr);
  HANDLE readOnly = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 4096, nullptr);
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(mapping, nullptr);
  ASSERT_NE(readOnly, nullptr);
  struct Case {
    const char* what;
    HANDLE handle;
    DWORD access, offset;
    size_t bytes;
    DWORD error;
  };
  // Each row passes the checks that come before the one it aims at. For example, 65536 is aligned
  // and inside the section, but 65536 + 40000 is 105536, more than 100000.
  const Case cases[] = {
      {"unaligned offset", mapping, FILE_MAP_READ, 4096, 0, ERROR_MAPPED_ALIGNMENT},
      {"beyond the end", mapping, FILE_MAP_READ, 65536, 40000, ERROR_ACCESS_DENIED},
      {"offset at the end", mapping, FILE_MAP_READ, 131072, 0, ERROR_ACCESS_DENIED},
      {"writing a read-only section", readOnly, FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
      {"not a section", event, FILE_MAP_READ, 0, 0, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MapViewOfFile(c.handle, c.access, 0, c.offset, c.bytes), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, "QvEmpty"), nullptr);
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_INVALID_PARAMETER});
  // Any file handle other than INVALID_HANDLE_VALUE is refused, whatever object it names.
  EXPECT_EQ(CreateFileMappingA(event, nullptr, PAGE_READWRITE, 0, 10, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_INVALID_PARAMETER});
  // The address of a local variable is never a key in the view table.
  int local = 0;
  EXPECT_FALSE(UnmapViewOfFile(&local));
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_INVALID_ADDRESS});
  CloseHandle(event);
  CloseHandle(readOnly);
  CloseHandle(mapping);
}

}  // namespace
