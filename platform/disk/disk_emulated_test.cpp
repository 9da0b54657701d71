// Physical disks of an emulated machine through CreateFileA, ReadFile, WriteFile and DeviceIoControl.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qv/win.h"
#include "testing/emulated_machine.h"

namespace {

using qvtest::EmulatedDiskSpec;
using qvtest::EmulatedMachine;

// Shares both reading and writing, so a refused second open in these tests comes from the disk's
// own writer lock and not from the share mode. The caller closes the handle.
HANDLE OpenDisk(unsigned number, DWORD access = GENERIC_READ) {
  const std::string name = "\\\\.\\PhysicalDrive" + std::to_string(number);
  return CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

// Holds copies of the strings, so it remains valid after the query buffer is gone.
struct DescriptorTexts {
  STORAGE_BUS_TYPE bus;
  BOOLEAN removable;
  std::vector<std::string> fields;  // vendor, product, revision, serial; "<none>" for offset 0
};

// Sends a standard device property query and turns the offsets in the answer into strings. On
// failure it returns false and leaves texts untouched.
bool QueryDescriptor(HANDLE disk, DescriptorTexts& texts) {
  // Zero in both fields selects the device property and the standard query, so nothing more needs
  // to be set.
  STORAGE_PROPERTY_QUERY query{};
  BYTE buffer[2048] = {};
  DWORD returned = 0;
  if (!DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer,
                       sizeof buffer, &returned, nullptr))
    return false;
  STORAGE_DEVICE_DESCRIPTOR header;
  // Copied out because a byte buffer need not be aligned for the structure.
  std::memcpy(&header, buffer, sizeof header);
  texts.bus = header.BusType;
  texts.removable = header.RemovableMedia;
  texts.fields.clear();
  // This order is the one the expected field lists in the tests follow. Offsets count from the
  // start of the buffer, and offset 0 means the string is absent.
  for (DWORD offset : {header.VendorIdOffset, header.ProductIdOffset,
                       header.ProductRevisionOffset, header.SerialNumberOffset}) {
    texts.fields.push_back(offset ? std::string(reinterpret_cast<char*>(buffer) + offset)
                                  : "<none>");
  }
  return true;
}

// Checks both geometry requests against several descriptions. The older form has to answer in each
// case, while the EX form can be switched off.
TEST(EmulatedDisk, GeometryAnswersFollowTheDescription) {
  struct Case {
    const char* what;
    EmulatedDiskSpec spec;
    bool exAnswers;
    int64_t cylinders;
  };
  // Cylinders are whole ones. 64 MiB divided by 255 * 63 * 512 = 8225280 bytes gives 8, and the
  // three extra sectors in the second case do not add to its 100. In the last case the image holds
  // 50 cylinders, but the described count of 49 wins over the computed one.
  const Case cases[] = {
      {"default geometry", {.size = 64ull << 20}, true, (64ll << 20) / (255 * 63 * 512)},
      {"no EX form, few cylinders",
       {.size = 16 * 63 * 512 * 100 + 3 * 512, .heads = 16, .geometryEx = false},
       false, 100},
      {"1000 cylinders or more",
       {.size = 4ull * 32 * 512 * 1200, .heads = 4, .sectorsPerTrack = 32, .geometryEx = false},
       false, 1200},
      {"short last cylinder reported as fewer",
       {.size = 16 * 63 * 512 * 50, .heads = 16, .cylinders = 49}, true, 49},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh machine for each case, so that disk 1 is not left over from the previous one.
    EmulatedMachine machine;
    machine.AddDisk(1, c.spec);
    HANDLE disk = OpenDisk(1);
    ASSERT_NE(disk, INVALID_HANDLE_VALUE);
    DISK_GEOMETRY_EX ex{};
    DWORD returned = 0;
    const BOOL exOk = DeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &ex,
                                      sizeof ex, &returned, nullptr);
    EXPECT_EQ(exOk != 0, c.exAnswers);
    if (exOk) {
      // DiskSize is the exact image size, not the product of the geometry, so it keeps the
      // remainder that the cylinder count drops.
      EXPECT_EQ(ex.DiskSize.QuadPart, static_cast<LONGLONG>(c.spec.size));
      EXPECT_EQ(ex.Geometry.Cylinders.QuadPart, c.cylinders);
    } else {
      // A switched-off EX form looks like a driver that does not know the request, which callers
      // can take as a cue to use the older form.
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    }
    DISK_GEOMETRY g{};
    ASSERT_TRUE(DeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g,
                                &returned, nullptr));
    EXPECT_EQ(returned, sizeof g);
    EXPECT_EQ(g.Cylinders.QuadPart, c.cylinders);
    EXPECT_EQ(g.TracksPerCylinder, c.spec.heads);
    EXPECT_EQ(g.SectorsPerTrack, c.spec.sectorsPerTrack);
    EXPECT_EQ(g.BytesPerSector, 512u);
    EXPECT_EQ(g.MediaType, FixedMedia);
    CloseHandle(disk);
  }
}

// Guards against limiting reads to cylinders * heads * sectors, which would hide the last sectors
// of a disk.
TEST(EmulatedDisk, ReadsReachTheImageEndBeyondTheGeometry) {
  EmulatedMachine machine;
  // The geometry says 10 cylinders of 16 x 63 sectors; the image has one track and a sector more.
  const uint64_t byGeometry = 10ull * 16 * 63 * 512;
  // The geometry covers 5160960 bytes. The image adds 63 sectors and one more, 32768 bytes, which
  // is less than a cylinder and so not counted.
  machine.AddDisk(0, {.size = byGeometry + 63 * 512 + 512, .heads = 16, .geometryEx = false});
  HANDLE disk = OpenDisk(0);
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  char sector[512];
  DWORD got = 0;
  LARGE_INTEGER at;
  // Offset 5193216 is the start of the very last sector.
  at.QuadPart = static_cast<LONGLONG>(byGeometry + 63 * 512);
  ASSERT_TRUE(SetFilePointerEx(disk, at, nullptr, FILE_BEGIN));
  // This read moves the file pointer to the end of the image, which is where the next read starts.
  ASSERT_TRUE(ReadFile(disk, sector, sizeof sector, &got, nullptr));
  EXPECT_EQ(got, 512u);
  // The end reads nothing, as a block device does.
  ASSERT_TRUE(ReadFile(disk, sector, sizeof sector, &got, nullptr));
  EXPECT_EQ(got, 0u);
  CloseHandle(disk);
}

// Turning off geometry disables both requests, whereas geometryEx = false in the cases above
// removes only the EX form.
TEST(EmulatedDisk, NeitherGeometryAnswersWhenSwitchedOff) {
  EmulatedMachine machine;
  machine.AddDisk(0, {.geometry = false});
  HANDLE disk = OpenDisk(0);
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  DISK_GEOMETRY_EX ex{};
  DWORD returned = 0;
  EXPECT_FALSE(DeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &ex, sizeof ex,
                               &returned, nullptr));
  EXPECT_FALSE(DeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &ex.Geometry,
                               sizeof ex.Geometry, &returned, nullptr));
  CloseHandle(disk);
}

// All three answers have a fixed size, so a buffer that is too short is an error. The storage
// descriptor differs: it may be cut short, as a later test shows.
TEST(EmulatedDisk, SmallOutputBuffersAreRefused) {
  EmulatedMachine machine;
  machine.AddDisk(0);
  HANDLE disk = OpenDisk(0);
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  BYTE small[16];
  DWORD returned = 99;
  for (DWORD code : {IOCTL_DISK_GET_DRIVE_GEOMETRY, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX,
                     IOCTL_STORAGE_GET_DEVICE_NUMBER}) {
    SCOPED_TRACE(code);
    // Only 8 of the 16 bytes are offered, fewer than the smallest of these structures needs.
    EXPECT_FALSE(DeviceIoControl(disk, code, nullptr, 0, small, 8, &returned, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  }
  CloseHandle(disk);
}

// The media type from the description must come back unchanged rather than be derived from the
// removable flag or the bus.
TEST(EmulatedDisk, MediaTypesAreAnsweredAsDescribed) {
  for (int media : {0, 11, 12}) {
    SCOPED_TRACE(media);
    EmulatedMachine machine;
    machine.AddDisk(2, {.mediaType = media});
    HANDLE disk = OpenDisk(2);
    ASSERT_NE(disk, INVALID_HANDLE_VALUE);
    DISK_GEOMETRY_EX ex{};
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &ex,
                                sizeof ex, &returned, nullptr));
    EXPECT_EQ(static_cast<int>(ex.Geometry.MediaType), media);
    CloseHandle(disk);
  }
}

// Strings must arrive exactly as described, trailing blanks included, because callers may compare
// them byte for byte.
TEST(EmulatedDisk, StorageDescriptorCarriesBusAndTexts) {
  struct Case {
    const char* what;
    EmulatedDiskSpec spec;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"usb card reader, blanks kept",
       {.busType = BusTypeUsb, .removable = true, .vendor = "Generic ", .product = "CF Reader  ",
        .revision = "1.00", .serial = "000000001"},
       {"Generic ", "CF Reader  ", "1.00", "000000001"}},
      {"no serial number",
       {.busType = BusTypeAta, .vendor = "ACME", .product = "Card", .revision = "7",
        .serial = std::nullopt},
       {"ACME", "Card", "7", "<none>"}},
      {"empty vendor",
       {.busType = BusTypeSata, .vendor = "", .product = "Disk", .revision = std::nullopt},
       {"", "Disk", "<none>", "EMU0001"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EmulatedMachine machine;
    machine.AddDisk(0, c.spec);
    HANDLE disk = OpenDisk(0);
    ASSERT_NE(disk, INVALID_HANDLE_VALUE);
    DescriptorTexts texts;
    ASSERT_TRUE(QueryDescriptor(disk, texts));
    EXPECT_EQ(texts.bus, c.spec.busType);
    EXPECT_EQ(texts.removable != 0, c.spec.removable);
    EXPECT_EQ(texts.fields, c.fields);
    CloseHandle(disk);
  }
}

// Covers two different refusals: a disk described as failing the query, and a working disk asked
// for something it does not offer.
TEST(EmulatedDisk, StorageQueryCanFailAndRejectsOtherProperties) {
  EmulatedMachine machine;
  machine.AddDisk(0, {.storageQuery = false});
  machine.AddDisk(1);
  HANDLE failing = OpenDisk(0);
  HANDLE answering = OpenDisk(1);
  ASSERT_NE(failing, INVALID_HANDLE_VALUE);
  ASSERT_NE(answering, INVALID_HANDLE_VALUE);
  DescriptorTexts texts;
  EXPECT_FALSE(QueryDescriptor(failing, texts));

  STORAGE_PROPERTY_QUERY other{};
  other.PropertyId = 1;  // the adapter, which no disk here describes
  BYTE buffer[512];
  DWORD returned = 0;
  EXPECT_FALSE(DeviceIoControl(answering, IOCTL_STORAGE_QUERY_PROPERTY, &other, sizeof other,
                               buffer, sizeof buffer, &returned, nullptr));
  // With no input there is no query to read, so this is a parameter error. The check below refers
  // to this call only.
  EXPECT_FALSE(DeviceIoControl(answering, IOCTL_STORAGE_QUERY_PROPERTY, nullptr, 0, buffer,
                               sizeof buffer, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(failing);
  CloseHandle(answering);
}

// A short buffer still succeeds. The caller learns of the loss from Size, which gives the full
// length, and from offsets of 0 for strings left out.
TEST(EmulatedDisk, TruncatedDescriptorDropsStringsThatDoNotFit) {
  EmulatedMachine machine;
  machine.AddDisk(0, {.vendor = "V", .product = "A long product name"});
  HANDLE disk = OpenDisk(0);
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  STORAGE_PROPERTY_QUERY query{};
  // After the 36 fixed bytes and the 2 for "V", 10 remain, while the product name needs 20 with
  // its terminator.
  BYTE buffer[48] = {};  // fixed part (36 bytes), "V\0" and a little more
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer,
                              sizeof buffer, &returned, nullptr));
  EXPECT_EQ(returned, sizeof buffer);
  STORAGE_DEVICE_DESCRIPTOR header;
  std::memcpy(&header, buffer, sizeof header);
  // Size is the length of the complete descriptor, so a caller can allocate that much and ask
  // again.
  EXPECT_GT(header.Size, sizeof buffer);
  ASSERT_NE(header.VendorIdOffset, 0u);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer) + header.VendorIdOffset, "V");
  // An offset of 0 keeps a caller from reading a string that was cut off or lies outside the
  // buffer.
  EXPECT_EQ(header.ProductIdOffset, 0u);
  EXPECT_EQ(header.SerialNumberOffset, 0u);
  CloseHandle(disk);
}

// The number reported has to be the one in the device name, with partition 0 for the whole disk.
TEST(EmulatedDisk, DeviceNumberOfADiskHandle) {
  EmulatedMachine machine;
  machine.AddDisk(40);  // beyond the first 32 disks
  HANDLE disk = OpenDisk(40);
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  STORAGE_DEVICE_NUMBER number{};
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(disk, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                              sizeof number, &returned, nullptr));
  EXPECT_EQ(returned, sizeof number);
  EXPECT_EQ(number.DeviceType, 7u);
  EXPECT_EQ(number.DeviceNumber, 40u);
  EXPECT_EQ(number.PartitionNumber, 0u);
  // A disk handle is no volume.
  EXPECT_FALSE(DeviceIoControl(disk, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned,
                               nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  CloseHandle(disk);
}

// Tries an absent disk, a missing number, a letter in its place, trailing text after a valid
// number and an unknown device. Each has to give the same error as a missing file.
TEST(EmulatedDisk, MissingDisksAndBadNamesAreNotFound) {
  EmulatedMachine machine;
  machine.AddDisk(1);
  for (const char* name : {"\\\\.\\PhysicalDrive0", "\\\\.\\PhysicalDrive", "\\\\.\\PhysicalDriveX",
                           "\\\\.\\PhysicalDrive1x", "\\\\.\\Tape0"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CreateFileA(name, GENERIC_READ, 3, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
  // Device names are matched without regard to case.
  HANDLE lower = CreateFileA("\\\\.\\physicaldrive1", GENERIC_READ, 3, nullptr, OPEN_EXISTING, 0,
                             nullptr);
  EXPECT_NE(lower, INVALID_HANDLE_VALUE);
  CloseHandle(lower);
}

// Follows a write through the handle into the image file and then checks the fixed size of the
// disk.
TEST(EmulatedDisk, WritesLandInTheImageAndStopAtItsEnd) {
  EmulatedMachine machine;
  machine.AddDisk(3, {.size = 1 << 20});
  // MAXIMUM_ALLOWED on a free disk has to yield a writable handle without GENERIC_WRITE being
  // named.
  HANDLE disk = OpenDisk(3, MAXIMUM_ALLOWED);
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  const char text[] = "written through the disk handle";
  LARGE_INTEGER at;
  at.QuadPart = 4096;
  ASSERT_TRUE(SetFilePointerEx(disk, at, nullptr, FILE_BEGIN));
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(disk, text, sizeof text, &done, nullptr));
  EXPECT_EQ(done, sizeof text);
  const auto stored = machine.ReadBytes(3, 4096, sizeof text);
  // sizeof text includes the terminating null, so both strings are built with explicit lengths to
  // compare that byte as well.
  EXPECT_EQ(std::string(stored.begin(), stored.end()), std::string(text, sizeof text));

  // A write across the end is cut short; one at the end finds the disk full.
  at.QuadPart = (1 << 20) - 100;
  ASSERT_TRUE(SetFilePointerEx(disk, at, nullptr, FILE_BEGIN));
  std::vector<char> block(512, 'x');
  // Starts at 1048476, so only 100 of the 512 bytes fit. The call still succeeds and reports the
  // shorter count.
  ASSERT_TRUE(WriteFile(disk, block.data(), 512, &done, nullptr));
  EXPECT_EQ(done, 100u);
  // The pointer now stands at the end, so not a single byte can be written, and this is an error
  // rather than a success with 0 bytes.
  EXPECT_FALSE(WriteFile(disk, block.data(), 512, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  CloseHandle(disk);
  // Asks for 2 MiB and gets 1 MiB back, the original size of the image.
  EXPECT_EQ(machine.ReadBytes(3, 0, 2 << 20).size(), 1u << 20);  // the image did not grow
}

// Separates three refusals: the open itself fails, the handle lacks write access, or the medium is
// protected.
TEST(EmulatedDisk, WriteAccessFollowsTheDisksState) {
  struct Case {
    const char* what;
    EmulatedDiskSpec spec;
    DWORD access;
    bool opens;
    DWORD openError;
    DWORD writeError;  // 0: the write works
  };
  // A busy disk rejects an explicit write request, but with MAXIMUM_ALLOWED it opens for reading
  // and the write then fails with ERROR_ACCESS_DENIED. A protected medium opens too and reports
  // ERROR_WRITE_PROTECT on the write.
  const Case cases[] = {
      {"free disk", {}, GENERIC_READ | GENERIC_WRITE, true, 0, 0},
      {"read-only handle", {}, GENERIC_READ, true, 0, ERROR_ACCESS_DENIED},
      {"in use, write asked", {.inUse = true}, GENERIC_READ | GENERIC_WRITE, false,
       ERROR_SHARING_VIOLATION, 0},
      {"in use, most allowed", {.inUse = true}, MAXIMUM_ALLOWED, true, 0, ERROR_ACCESS_DENIED},
      {"write-protected medium", {.readOnly = true}, MAXIMUM_ALLOWED, true, 0,
       ERROR_WRITE_PROTECT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EmulatedMachine machine;
    machine.AddDisk(0, c.spec);
    HANDLE disk = OpenDisk(0, c.access);
    ASSERT_EQ(disk != INVALID_HANDLE_VALUE, c.opens);
    if (!c.opens) {
      EXPECT_EQ(GetLastError(), c.openError);
      // No handle exists in this case, so there is nothing to write to or close.
      continue;
    }
    char sector[512] = {1, 2, 3};
    DWORD done = 0;
    EXPECT_EQ(WriteFile(disk, sector, sizeof sector, &done, nullptr) != 0, c.writeError == 0);
    if (c.writeError) {
      EXPECT_EQ(GetLastError(), c.writeError);
    }
    // A refused write must also reset the count to 0.
    EXPECT_EQ(done, c.writeError ? 0u : 512u);
    // Reading always works.
    LARGE_INTEGER zero{};
    // A successful write has moved the pointer by 512 bytes, so it is set back before reading.
    ASSERT_TRUE(SetFilePointerEx(disk, zero, nullptr, FILE_BEGIN));
    EXPECT_TRUE(ReadFile(disk, sector, sizeof sector, &done, nullptr));
    EXPECT_EQ(done, 512u);
    CloseHandle(disk);
  }
}

// The writer holds an exclusive lock on the image until its handle is closed. Both opens come from
// the same process, so the lock has to work between handles and not just between processes.
TEST(EmulatedDisk, OneWriterAtATimeLikeAnExclusiveOpen) {
  EmulatedMachine machine;
  machine.AddDisk(0);
  HANDLE first = OpenDisk(0, GENERIC_READ | GENERIC_WRITE);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenDisk(0, GENERIC_READ | GENERIC_WRITE), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // Readers take no lock, so they can open the disk while a writer has it.
  HANDLE reader = OpenDisk(0, GENERIC_READ);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  CloseHandle(first);
  // Succeeds only if closing the first handle has released the lock.
  HANDLE second = OpenDisk(0, GENERIC_READ | GENERIC_WRITE);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  CloseHandle(second);
}

// A read-only handle is enough for this request. On an emulated disk the event log is its only
// trace, and the flush has to come before the reread.
TEST(EmulatedDisk, PartitionTableRereadIsRecorded) {
  EmulatedMachine machine;
  machine.AddDisk(5);
  HANDLE disk = OpenDisk(5, GENERIC_READ);
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  DWORD returned = 0;
  EXPECT_TRUE(DeviceIoControl(disk, IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0,
                              &returned, nullptr));
  CloseHandle(disk);
  EXPECT_EQ(machine.Events(), (std::vector<std::string>{"flush disk 5", "reread disk 5"}));
}

// Machines nest: the inner one hides the outer one's disks while it lives, and its end brings them
// back. Disks are therefore looked up at each open and not remembered from an earlier one.
TEST(EmulatedDisk, EachCallReadsTheCurrentMachine) {
  EmulatedMachine outer;
  outer.AddDisk(7);
  {
    EmulatedMachine inner;
    inner.AddDisk(8);
    EXPECT_EQ(OpenDisk(7), INVALID_HANDLE_VALUE);
    HANDLE disk = OpenDisk(8);
    EXPECT_NE(disk, INVALID_HANDLE_VALUE);
    CloseHandle(disk);
  }
  // The inner machine was destroyed at the end of the block, so disk 7 must be found again.
  HANDLE disk = OpenDisk(7);
  EXPECT_NE(disk, INVALID_HANDLE_VALUE);
  CloseHandle(disk);
}

}  // namespace
