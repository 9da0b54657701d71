/*
 * Drives the service-backed disk device against emulated disks and a separate test service
 * process. Tests install the service with options that make it fail, stay silent or stop
 * answering, call the device, and then compare the result with the last error, the handles still
 * held and the request log the service writes. Where the service path should equal direct access,
 * a DirectDiskDevice supplies the expected values. Several tests wait out real time-outs, so they
 * take seconds, and two of them rely on the service process being started and stopped at set
 * moments.
 */
#include "service/service_disk_device.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/wide_string.h"
#include "device/direct_disk_device.h"
#include "service/testing/test_service_setup.h"
#include "testing/emulated_machine.h"

namespace {

using qvtest::EmulatedDiskSpec;
using qvtest::EmulatedMachine;

// One line of the service's log: the request code followed by its six parameter words as they were
// sent.
struct LoggedRequest {
  uint32_t code;
  uint32_t p[6];
};

// The count includes the folder's own descriptor and the entries for "." and "..", so only the
// difference between two calls means something.
int OpenDescriptors() {
  int count = 0;
  DIR* folder = opendir("/proc/self/fd");
  while (folder != nullptr && readdir(folder) != nullptr) ++count;
  if (folder != nullptr) closedir(folder);
  return count;
}

// True when the four handles and the mapped area are all null, which is the state a device is
// constructed in and the one Disconnect has to restore.
bool NothingHeld(const ServiceDiskDevice& device) {
  return device.MutexHandle == nullptr && device.ClientEvent == nullptr && device.ServiceEvent == nullptr &&
         device.AreaMapping == nullptr && device.Area == nullptr;
}

// The multiplication alone would repeat every 256 bytes and make all sectors alike, so the sector
// number is mixed in to reveal data that lands in the wrong sector. With seed 7, byte 0 is 7 and
// byte 512 is 7 ^ 1 = 6.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 131 + seed) ^ (i >> 9));
  return bytes;
}

class ServiceDiskDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EmulatedDiskSpec spec;
    spec.size = 8u << 20;
    machine.AddDisk(0, spec);
    machine.AddDisk(1, spec);
    machine.AddDisk(3, spec);
    // Disks 1 and 3 get a partition and disk 0 gets none, which is why the lists below are
    // expected to hold bits 1 and 3 but not bit 0.
    machine.AddPartition(1, 1, 0x06, 63, 8000);
    machine.AddPartition(3, 1, 0x0B, 63, 8000);
  }
  // Runs after a failed ASSERT too, so a test that returns early leaves no service process behind
  // for the next one.
  void TearDown() override { qvtest::StopTestDiskService(); }

  std::vector<LoggedRequest> Requests() const {
    std::vector<LoggedRequest> requests;
    // A log that does not exist yet gives an empty list, which the tests read as nothing having
    // been sent.
    std::ifstream log(machine.Folder() + "/service-requests.log");
    LoggedRequest r{};
    while (log >> r.code >> r.p[0] >> r.p[1] >> r.p[2] >> r.p[3] >> r.p[4] >> r.p[5]) requests.push_back(r);
    return requests;
  }

  // The process id the running test service wrote.
  pid_t ServiceProcess() const {
    // Without the file the result stays 0. Callers must check for that before signalling, because
    // kill with process 0 reaches the whole process group of the test.
    std::ifstream file(machine.Folder() + "/service.pid");
    int pid = 0;
    file >> pid;
    return pid;
  }

  EmulatedMachine machine;
};

TEST_F(ServiceDiskDeviceTest, FirstConnectStartsTheStoppedServiceAndListsTheDisks) {
  qvtest::InstallTestDiskService();
  EXPECT_TRUE(ServiceDiskDevice::IsServiceInstalled());
  // Installing does not start the service, so the list request below has to start it through
  // Connect.
  EXPECT_FALSE(qvtest::TestDiskServiceRunning());
  ServiceDiskDevice device;
  uint32_t mask = 0;
  ASSERT_TRUE(device.GetDiskNumList(mask, 0)) << GetLastError();
  EXPECT_EQ(mask, 0b1010u);  // the disks with lettered volumes, as the direct device lists them
  EXPECT_TRUE(qvtest::TestDiskServiceRunning());
  ASSERT_TRUE(device.GetDiskNumList(mask, 1)) << GetLastError();
  // Bit i stands for disk first + i: starting at 1, disks 1 and 3 become bits 0 and 2, while
  // starting at 0 they were bits 1 and 3.
  EXPECT_EQ(mask, 0b101u);
  DirectDiskDevice direct;
  uint32_t directMask = 0;
  ASSERT_TRUE(direct.GetDiskNumList(directMask, 1));
  EXPECT_EQ(mask, directMask);
  const auto requests = Requests();
  // The start-up attempts leave no entries of their own; the log holds the two list requests, the
  // second with its first disk in word 1.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].code, 1u);
  EXPECT_EQ(requests[1].p[1], 1u);
}

TEST_F(ServiceDiskDeviceTest, ServiceThatCannotStartFailsConnectWithTheManagersError) {
  struct Case {
    const char* name;
    void (*prepare)();
    DWORD error;
  };
  // The cases fail at different points of a start: no registry key, a key that forbids starting,
  // and a key whose program does not exist.
  const Case cases[] = {
      {"not installed", [] {}, ERROR_SERVICE_DOES_NOT_EXIST},
      {"disabled",
       [] {
         qvtest::InstallTestDiskService();
         HKEY key = nullptr;
         RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(SERVICES_KEY_PATH) + "\\" + kDiskServiceName).c_str(), 0,
                       KEY_ALL_ACCESS, &key);
         const DWORD disabled = SERVICE_DISABLED;
         RegSetValueExA(key, "Start", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&disabled), sizeof disabled);
         RegCloseKey(key);
       },
       ERROR_SERVICE_DISABLED},
      {"program missing",
       [] {
         HKEY key = nullptr;
         RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(SERVICES_KEY_PATH) + "\\" + kDiskServiceName).c_str(), 0,
                         nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
         const char image[] = "C:\\nowhere\\QvDiskImageSvcx";
         RegSetValueExA(key, "ImagePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(image), sizeof image);
         RegCloseKey(key);
       },
       ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatedMachine own;
    own.AddDisk(0);
    c.prepare();
    // A registry key is enough to count as installed, even when the service is disabled or its
    // program is missing.
    EXPECT_EQ(ServiceDiskDevice::IsServiceInstalled(), c.error != ERROR_SERVICE_DOES_NOT_EXIST);
    ServiceDiskDevice device;
    uint32_t mask = 0;
    EXPECT_FALSE(device.GetDiskNumList(mask, 0));
    EXPECT_EQ(GetLastError(), c.error);
    // GetDiskNumList disconnects after a failed connect, whereas Open returns at once and keeps
    // what was opened. The same cause therefore leaves different handles behind here and after the
    // Open below.
    EXPECT_TRUE(NothingHeld(device));
    uint32_t letters = 0;
    EXPECT_FALSE(device.Open(0, false, true, letters));
    EXPECT_EQ(GetLastError(), c.error);
    // What the failed connect opened stays until Close.
    EXPECT_NE(device.MutexHandle, nullptr);
    // No disk was opened, so Close has no request to send and succeeds although the service cannot
    // run.
    EXPECT_TRUE(device.Close());
    EXPECT_TRUE(NothingHeld(device));
  }
}

TEST_F(ServiceDiskDeviceTest, ServiceThatNeverGetsReadyIsStartedOnceAndGivenUpAfter62Attempts) {
  qvtest::InstallTestDiskService("--silent");
  ServiceDiskDevice device;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(device.Connect());
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_FILE_NOT_FOUND});  // the client event's
  const auto waited = std::chrono::steady_clock::now() - started;
  // The bound fits 62 attempts with 61 pauses of 100 ms between them: 61 * 100 = 6100 ms.
  EXPECT_GE(waited, std::chrono::milliseconds(6100));
  EXPECT_TRUE(qvtest::TestDiskServiceRunning());
  std::ifstream starts(machine.Folder() + "/service-starts.log");
  std::string line;
  int count = 0;
  while (std::getline(starts, line)) ++count;
  // The service process is running but does not become usable, and the repeated attempts must not
  // start it a second time.
  EXPECT_EQ(count, 1);
  EXPECT_NE(device.MutexHandle, nullptr);  // kept until the next Disconnect
  device.Disconnect();
  EXPECT_TRUE(NothingHeld(device));
}

TEST_F(ServiceDiskDeviceTest, AreaOfAnotherVersionFailsWithOne) {
  for (int version : {2, 4}) {
    SCOPED_TRACE(version);
    qvtest::InstallTestDiskService("--version=" + std::to_string(version));
    ServiceDiskDevice device;
    uint32_t mask = 0;
    EXPECT_FALSE(device.GetDiskNumList(mask, 0));
    EXPECT_EQ(GetLastError(), uint32_t{ERROR_INVALID_FUNCTION});
    EXPECT_TRUE(NothingHeld(device));
    uint32_t letters = 0;
    EXPECT_FALSE(device.Open(0, false, true, letters));
    EXPECT_EQ(GetLastError(), uint32_t{ERROR_INVALID_FUNCTION});
    EXPECT_TRUE(device.Close());
    // An empty log shows that the version is refused while connecting, before a request is written
    // into an area whose layout may differ.
    EXPECT_TRUE(Requests().empty());
    // Stopped inside the loop because the next round installs the service with another version
    // option.
    qvtest::StopTestDiskService();
  }
}

TEST_F(ServiceDiskDeviceTest, ReadOf40000BytesIsSentAsThreePieces) {
  qvtest::InstallTestDiskService();
  const std::vector<uint8_t> bytes = Pattern(40000, 7);
  // The bytes are put straight into the disk image, so the read is checked against data that did
  // not pass through the device. Offset 1000 is deliberately not a multiple of 512.
  machine.WriteBytes(1, 1000, bytes.data(), bytes.size());
  ServiceDiskDevice device;
  uint32_t letters = 0;
  ASSERT_TRUE(device.Open(1, false, true, letters)) << GetLastError();
  std::vector<uint8_t> read(40000);
  uint32_t count = 40000;
  ASSERT_TRUE(device.Read(read.data(), count, 1000)) << GetLastError();
  EXPECT_EQ(count, 40000u);
  EXPECT_EQ(read, bytes);
  ASSERT_TRUE(device.Close());

  std::vector<LoggedRequest> reads;
  for (const LoggedRequest& r : Requests()) {
    if (r.code == ServiceRead) reads.push_back(r);
  }
  ASSERT_EQ(reads.size(), 3u);
  // Two full pieces leave 40000 - 2 * 16384 = 7232 bytes. The offsets grow by the piece size:
  // 1000, 1000 + 16384 = 17384, and 17384 + 16384 = 33768.
  const uint32_t sizes[] = {16384, 16384, 7232};
  const uint32_t offsets[] = {1000, 17384, 33768};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(reads[i].p[0], 1u);
    EXPECT_EQ(reads[i].p[2], offsets[i]);
    // Word 3 is the upper half of the offset, which is zero below 4 GiB.
    EXPECT_EQ(reads[i].p[3], 0u);
    EXPECT_EQ(reads[i].p[4], sizes[i]);
  }
}

TEST_F(ServiceDiskDeviceTest, WritesReachTheDiskAndWriteProtectionSendsNothing) {
  qvtest::InstallTestDiskService();
  const std::vector<uint8_t> bytes = Pattern(20000, 3);
  ServiceDiskDevice device;
  uint32_t letters = 0;
  ASSERT_TRUE(device.Open(3, false, false, letters)) << GetLastError();
  uint32_t count = 20000;
  // 20000 bytes need two requests, 16384 and 3616, so the second one also proves that the buffer
  // position and the disk offset move on together.
  ASSERT_TRUE(device.Write(bytes.data(), count, (5u << 20) + 512)) << GetLastError();
  EXPECT_EQ(count, 20000u);
  ASSERT_TRUE(device.Close());
  EXPECT_EQ(machine.ReadBytes(3, (5u << 20) + 512, bytes.size()), bytes);

  ASSERT_TRUE(device.Open(3, false, true, letters));
  // The open is already in the log at this point, so an unchanged count means the refused write
  // was stopped in the client.
  const size_t before = Requests().size();
  count = 512;
  EXPECT_FALSE(device.Write(bytes.data(), count, 0));
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_WRITE_PROTECT});
  EXPECT_EQ(Requests().size(), before);
  ASSERT_TRUE(device.Close());
}

TEST_F(ServiceDiskDeviceTest, OpenSendsItsFlagsAndInfoMatchesTheDirectDevice) {
  qvtest::InstallTestDiskService();
  ServiceDiskDevice device;
  uint32_t letters = 0;
  // The two flags are given opposite values, so swapping them on the way would show in words 2 and
  // 3 of the logged request.
  ASSERT_TRUE(device.Open(1, true, false, letters)) << GetLastError();
  // While connected the client's mutex exists.
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, kClientMutexName);
  EXPECT_NE(mutex, nullptr);
  // A named object lives as long as a handle to it is open; keeping this one would make the check
  // after Close find the mutex.
  if (mutex != nullptr) CloseHandle(mutex);
  int64_t size = 0;
  uint32_t media = 0, bus = 0;
  WideString text;
  ASSERT_TRUE(device.GetInfo(size, media, bus, text)) << GetLastError();
  ASSERT_TRUE(device.Close());
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, kClientMutexName), nullptr);
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_FILE_NOT_FOUND});

  DirectDiskDevice direct;
  uint32_t directLetters = 0;
  // The direct device opens the same disk with the same flags after the service has let it go, so
  // both describe one disk in one state.
  ASSERT_TRUE(direct.Open(1, true, false, directLetters));
  int64_t directSize = 0;
  uint32_t directMedia = 0, directBus = 0;
  WideString directText;
  ASSERT_TRUE(direct.GetInfo(directSize, directMedia, directBus, directText));
  ASSERT_TRUE(direct.Close());
  EXPECT_EQ(letters, directLetters);
  // Without this, two empty masks would pass the comparison above.
  EXPECT_NE(letters, 0u);
  EXPECT_EQ(size, directSize);
  EXPECT_EQ(media, directMedia);
  EXPECT_EQ(bus, directBus);
  EXPECT_STREQ(text.GetAnsi(), directText.GetAnsi());

  const auto requests = Requests();
  // The open comes first and the device information second. The close is looked up as the last
  // entry, so its exact position does not matter.
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[0].code, 2u);
  EXPECT_EQ(requests[0].p[0], 1u);
  EXPECT_EQ(requests[0].p[1], ~1u);
  EXPECT_EQ(requests[0].p[2], 1u);
  EXPECT_EQ(requests[0].p[3], 0u);
  EXPECT_EQ(requests[1].code, 4u);
  EXPECT_EQ(requests[1].p[4], kServiceInfoTextBytes);
  EXPECT_EQ(requests.back().code, 3u);
}

TEST_F(ServiceDiskDeviceTest, CloseWithoutAnOpenDiskSendsNoRequest) {
  qvtest::InstallTestDiskService();
  ServiceDiskDevice device;
  ASSERT_TRUE(device.Connect()) << GetLastError();
  // An error planted beforehand shows that Close sets NO_ERROR itself on success.
  SetLastError(ERROR_GEN_FAILURE);
  EXPECT_TRUE(device.Close());
  EXPECT_EQ(GetLastError(), uint32_t{NO_ERROR});
  EXPECT_TRUE(NothingHeld(device));
  EXPECT_TRUE(Requests().empty());
}

TEST_F(ServiceDiskDeviceTest, DiskListLeavesNothingOpenWhetherOrNotTheServiceFailsIt) {
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing);
    // The option names request code 1, the disk list, and error 21, which is ERROR_NOT_READY.
    qvtest::InstallTestDiskService(failing ? "--fail=1:21" : "");
    ServiceDiskDevice warmUp;  // starts the service, so its start is not counted below
    uint32_t mask = 0;
    warmUp.Connect();
    warmUp.Disconnect();
    // Taken after the warm-up has disconnected, so a descriptor that GetDiskNumList leaves open
    // shows up as a difference.
    const int descriptors = OpenDescriptors();
    ServiceDiskDevice device;
    EXPECT_EQ(device.GetDiskNumList(mask, 0), !failing);
    if (failing) {
      EXPECT_EQ(GetLastError(), uint32_t{ERROR_NOT_READY});
    }
    EXPECT_TRUE(NothingHeld(device));
    EXPECT_EQ(OpenDescriptors(), descriptors);
    // The mutex name is gone too, so the last handle to it has been closed and not just forgotten
    // by the device.
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, kClientMutexName), nullptr);
    // The client cleared the connection word the service set while answering.
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, kServiceAreaName);
    ASSERT_NE(mapping, nullptr);
    auto* area = static_cast<const ServiceArea*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->connection, 0u);
    UnmapViewOfFile(area);
    CloseHandle(mapping);
    qvtest::StopTestDiskService();
  }
}

TEST_F(ServiceDiskDeviceTest, AnswersOtherThanSuccessBecomeErrors) {
  struct Case {
    const char* options;
    DWORD error;
  };
  // The number before the colon, or alone, is the request code; 2 is the open request. Error 32 is
  // ERROR_SHARING_VIOLATION and has to arrive unchanged.
  const Case cases[] = {
      {"--fail=2:32", ERROR_SHARING_VIOLATION},  // the service reports its own code
      {"--status=2:7", ERROR_INVALID_FUNCTION},  // a status other than 0 and 1
      {"--keep-busy=2", ERROR_INVALID_FUNCTION}, // answered, but the request word was not cleared
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    qvtest::InstallTestDiskService(c.options);
    ServiceDiskDevice device;
    uint32_t letters = 0;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(device.Open(0, false, true, letters));
    EXPECT_EQ(GetLastError(), c.error);
    // An answered failure has to return at once; waiting for the six-second time-out would break
    // this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // Here the connect succeeded and the request failed, so Open itself disconnects. OpenDisk is
    // assigned after success and therefore still holds -1.
    EXPECT_TRUE(NothingHeld(device));
    EXPECT_EQ(device.OpenDisk, -1);
    qvtest::StopTestDiskService();
  }
}

TEST_F(ServiceDiskDeviceTest, ServiceThatStopsAnsweringTimesOutAfterSixSeconds) {
  // The service answers one request, the open, and ignores those that follow.
  qvtest::InstallTestDiskService("--answer=1");
  ServiceDiskDevice device;
  uint32_t letters = 0;
  ASSERT_TRUE(device.Open(0, false, true, letters)) << GetLastError();
  std::vector<uint8_t> buffer(512);
  uint32_t count = 512;
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(device.Read(buffer.data(), count, 0));
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_TIMEOUT});
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(6000));
  // Transfer stores count after the last piece, so a failed read leaves the requested size in
  // place.
  EXPECT_EQ(count, 512u);
  // The unanswered request still holds the area: the next one waits for it, then gives up unsent.
  started = std::chrono::steady_clock::now();
  EXPECT_FALSE(device.Read(buffer.data(), count, 0));
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_TIMEOUT});
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(6000));
  EXPECT_EQ(Requests().size(), 2u);  // the open and the first read
  // A failing Close still disconnects and forgets the disk; the error is reported after that has
  // been done.
  EXPECT_FALSE(device.Close());      // the close request meets the busy area too
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_TIMEOUT});
  EXPECT_TRUE(NothingHeld(device));
}

// The service stalls for 8 s during a write: the write times out after 6 s, and whether its late answer
// comes before the next request or while that request waits, the later requests succeed and the
// write that timed out never lands after a later request has been answered.
TEST_F(ServiceDiskDeviceTest, ServiceThatStallsAndContinuesAnswersTheNextRequests) {
  using namespace std::chrono_literals;
  const uint64_t offset = 3u << 20;
  // Different seeds make the two writes differ from the first byte, 11 against 12, so a readback
  // tells which of them reached the disk last.
  const std::vector<uint8_t> givenUp = Pattern(4096, 11), later = Pattern(4096, 12);
  for (bool nextWhileStalled : {false, true}) {
    SCOPED_TRACE(nextWhileStalled ? "next request while stalled" : "late answer before the next request");
    qvtest::InstallTestDiskService();
    ServiceDiskDevice device;
    uint32_t letters = 0;
    ASSERT_TRUE(device.Open(3, false, false, letters)) << GetLastError();
    const pid_t service = ServiceProcess();
    ASSERT_GT(service, 0);
    // SIGSTOP freezes the process without ending it: its named objects stay open, and the client
    // sees a service that is present but does not answer.
    ASSERT_EQ(kill(service, SIGSTOP), 0);
    const auto stopped = std::chrono::steady_clock::now();
    // The write gives up after about 6 s and the service wakes at 8 s, which leaves some 2 s for a
    // request to be made during the stall. While this thread is joinable the test uses EXPECT,
    // since an ASSERT would return and destroy the thread unjoined, which terminates the program.
    std::thread resume([&] {
      std::this_thread::sleep_until(stopped + 8s);
      kill(service, SIGCONT);
    });
    uint32_t count = 4096;
    EXPECT_FALSE(device.Write(givenUp.data(), count, offset));
    EXPECT_EQ(GetLastError(), uint32_t{ERROR_TIMEOUT});
    EXPECT_TRUE(NothingHeld(device));  // the connection is dropped
    if (!nextWhileStalled) {
      resume.join();
      // The service carries out the write it had been given and answers it with nobody waiting.
      const auto deadline = std::chrono::steady_clock::now() + 5s;
      // The old write appearing on the disk is the sign that the service has resumed its work. The
      // deadline keeps a service that does not recover from hanging the test.
      while (machine.ReadBytes(3, offset, givenUp.size()) != givenUp && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
      }
      // The bytes reach the disk before the answer is given, so a little more time is left for the
      // answer.
      std::this_thread::sleep_for(300ms);
    }
    count = 4096;
    // Open is not called again: the device still has its disk number and must reconnect by itself.
    // In the stalled round this request also has to outlast the rest of the stall.
    EXPECT_TRUE(device.Write(later.data(), count, offset)) << GetLastError();
    EXPECT_EQ(count, 4096u);
    EXPECT_EQ(machine.ReadBytes(3, offset, later.size()), later);
    EXPECT_TRUE(device.Close()) << GetLastError();
    uint32_t mask = 0;
    EXPECT_TRUE(device.GetDiskNumList(mask, 0)) << GetLastError();
    EXPECT_EQ(mask, 0b1010u);
    if (resume.joinable()) resume.join();
    // A late copy of the abandoned write would overwrite the newer data, so the sector range is
    // read a second time after a pause.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(machine.ReadBytes(3, offset, later.size()), later);
    EXPECT_TRUE(NothingHeld(device));
    // Has no effect on a running process, but lets one that is still frozen react to being
    // stopped.
    kill(service, SIGCONT);
    qvtest::StopTestDiskService();
  }
}

// The service is not installed here, so an attempt to connect would leave
// ERROR_SERVICE_DOES_NOT_EXIST. Getting error 1 shows that SendRequest does not connect for a
// device that had no connection to lose.
TEST_F(ServiceDiskDeviceTest, RequestWithoutAreaFailsWithOne) {
  ServiceDiskDevice device;
  uint32_t parameters[6] = {};
  EXPECT_FALSE(device.SendRequest(parameters, nullptr, ServiceDiskList));
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_INVALID_FUNCTION});
}

}  // namespace
