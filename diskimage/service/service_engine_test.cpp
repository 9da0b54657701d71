// The engine reaching disks through the disk-access service gives the same disks as the direct device.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "automation/disk_image_object.h"
#include "engine/disk_image_engine.h"
#include "fat/fat_volume.h"
#include "fat/testing/fat_test_disk.h"
#include "partition/partition_test_support.h"
#include "service/service_disk_device.h"
#include "service/testing/test_service_setup.h"
#include "testing/emulated_machine.h"

namespace {

using qvtest::EmulatedDiskSpec;
using qvtest::EmulatedMachine;

// 12 MiB is 12582912 bytes or 24576 sectors of 512 bytes, small enough to compare whole disks in
// memory.
constexpr uint64_t kDiskBytes = 12u << 20;

// What the engine reports about an open disk, gathered in one value so that two ways of opening
// the same disk can be compared field by field.
struct DiskFacts {
  int32_t diskNum = 0;
  uint32_t media = 0, letters = 0, heads = 0, sectors = 0, bytes = 0, partitions = 0, bus = 0;
  int64_t deviceSize = 0;
  uint64_t usable = 0;
  std::string text;
};

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // Opening at the end makes tellg give the file size. A file that cannot be opened yields an
  // empty vector.
  std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// A failed query is recorded by EXPECT and the facts are still returned, with whatever the calls
// filled in.
DiskFacts Facts(DiskImageEngine& engine) {
  DiskFacts f;
  EXPECT_TRUE(engine.GetDiskInfo(f.diskNum, f.media, f.letters, f.deviceSize, f.usable, f.heads, f.sectors,
                                 f.bytes, f.partitions));
  WideString text;
  EXPECT_TRUE(engine.GetDiskDeviceInfo(f.bus, text));
  f.text = text.GetAnsi();
  return f;
}

class ServiceEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EmulatedDiskSpec spec;
    spec.size = kDiskBytes;
    spec.mediaType = 11;
    spec.removable = true;
    // Four equal disks let a card be made on one and copied to others without a size difference
    // getting in the way.
    for (unsigned disk = 0; disk < 4; ++disk) machine.AddDisk(disk, spec);
    // The service is installed but not started, so the first request that goes through it has to
    // start it.
    qvtest::InstallTestDiskService();
  }
  void TearDown() override { qvtest::StopTestDiskService(); }

  // Lays out one FAT partition over the disk, formats it and copies two files on.
  void MakeCard(DiskImageEngine& engine) {
    // The first partition is given the full disk size and the remaining slots 0, which leaves a
    // single partition.
    for (int i = 0; i < kMaxPartitions; ++i) {
      engine.PresetPartitionSize(i, i == 0 ? int64_t(kDiskBytes) : 0);
    }
    // The steps depend on each other: the table is written and read back before volume 0 is
    // mounted, and the volume is formatted before files are copied on.
    ASSERT_TRUE(engine.WritePartitions(true)) << engine.GetError();
    ASSERT_TRUE(engine.ReadPartitionTable()) << engine.GetError();
    FatVolume volume(&engine);
    ASSERT_TRUE(volume.Mount(0));
    ASSERT_TRUE(volume.Format(u"CARD", 0, false)) << engine.GetError();
    ASSERT_TRUE(volume.ChangeDir(u"\\", false)) << engine.GetError();
    // CheckCard expects NK.BIN with exactly this size and seed, so the two places have to change
    // together.
    for (const auto& [name, size, seed] : {std::tuple{u"NK.BIN", size_t(300000), 1u},
                                           std::tuple{u"SETTINGS.REG", size_t(40000), 2u}}) {
      const std::string hostPath = folder.Path() + "/source.bin";
      fattest::WriteWholeFile(hostPath, fattest::PatternBytes(size, seed));
      fattest::HostFile host(hostPath, false);
      ASSERT_TRUE(host.Ok());
      ASSERT_TRUE(volume.WriteFileFromHandle(host.Handle(), fattest::FileRecord(size), name, false))
          << engine.GetError();
    }
    ASSERT_TRUE(volume.Flush()) << engine.GetError();
    ASSERT_TRUE(volume.Unmount());
  }

  // The outside checkers' view of the card in disk's image.
  void CheckCard(unsigned disk) {
    const std::string image = machine.ImagePath(disk);
    // GTEST_SKIP returns from this helper and not from the test that called it, so the caller's
    // remaining steps still run.
    if (!fattest::HaveTool("sfdisk") || !fattest::HaveTool("fsck.fat") || !fattest::HaveTool("mtype")) {
      GTEST_SKIP() << "sfdisk, fsck.fat or mtools is not installed";
    }
    std::vector<qvparttest::SfdiskPartition> partitions;
    std::string text;
    ASSERT_TRUE(qvparttest::SfdiskDump(image, partitions, text)) << text;
    ASSERT_EQ(partitions.size(), 1u) << text;
    // Partition starts are counted in sectors of 512 bytes; a start of 63, for example, would give
    // byte 32256.
    const uint64_t offset = partitions[0].Start * 512;
    const std::string part = folder.Path() + "/part.img";
    // The partition is cut out into a file of its own because fsck.fat expects the file system at
    // the start of what it is given.
    fattest::RunTool("dd if='" + image + "' of='" + part + "' bs=512 skip=" + std::to_string(partitions[0].Start) +
                     " count=" + std::to_string(partitions[0].Size) + " status=none");
    // With -n the checker reports problems and changes nothing, so the exit code describes the
    // card as the engine left it.
    const fattest::ToolResult fsck = fattest::RunTool("fsck.fat -n '" + part + "'");
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    const std::string out = folder.Path() + "/nk.out";
    // The file is read from the full image, with the partition's byte offset after "@@", so the
    // partition table and the FAT volume are both put to use.
    fattest::RunTool("MTOOLS_SKIP_CHECK=1 mtype -i '" + image + "@@" + std::to_string(offset) + "' ::NK.BIN > '" +
                     out + "'");
    EXPECT_EQ(fattest::ReadWholeFile(out), fattest::PatternBytes(300000, 1));
  }

  EmulatedMachine machine;
  fattest::TempFolder folder;
};

TEST_F(ServiceEngineTest, DiskListAndFactsAreTheDirectDevices) {
  // The other disks stay without a partition, so bit 1 alone is expected in both lists.
  machine.AddPartition(1, 1, 0x06, 63, 20000);
  DiskImageEngine engine;
  uint32_t viaService = 0, direct = 0;
  ASSERT_TRUE(engine.GetDiskNumList(0, viaService, true)) << engine.GetError();
  ASSERT_TRUE(engine.GetDiskNumList(0, direct, false));
  EXPECT_EQ(viaService, direct);
  EXPECT_EQ(viaService, 0b10u);

  // The second argument selects the service. The device is closed before the direct opening, so
  // the two sets of facts come from the same disk without one opening disturbing the other.
  ASSERT_TRUE(engine.OpenDevice(1, true, 0, true, true)) << engine.GetError();
  const DiskFacts service = Facts(engine);
  ASSERT_TRUE(engine.CloseDevice());
  ASSERT_TRUE(engine.OpenDevice(1, false, 0, true, true)) << engine.GetError();
  const DiskFacts plain = Facts(engine);
  ASSERT_TRUE(engine.CloseDevice());
  EXPECT_EQ(service.diskNum, plain.diskNum);
  EXPECT_EQ(service.media, plain.media);
  EXPECT_EQ(service.letters, plain.letters);
  EXPECT_EQ(service.deviceSize, plain.deviceSize);
  EXPECT_EQ(service.usable, plain.usable);
  EXPECT_EQ(service.partitions, plain.partitions);
  EXPECT_EQ(service.bus, plain.bus);
  EXPECT_EQ(service.text, plain.text);
}

TEST_F(ServiceEngineTest, CardMadeThroughTheServicePassesTheCheckers) {
  DiskImageEngine engine;
  ASSERT_TRUE(engine.OpenDevice(0, true, 0, true, false)) << engine.GetError();
  MakeCard(engine);
  // The outside tools read the image file directly, so the device is closed before they look at
  // it.
  ASSERT_TRUE(engine.CloseDevice()) << engine.GetError();
  CheckCard(0);
}

TEST_F(ServiceEngineTest, SaveAndRestoreThroughTheServiceKeepEveryByte) {
  // The data goes from disk 1 to disk 0 through the service and from there to disk 2, so the
  // service is the target of the first copy and the source of the second.
  DiskImageEngine card;
  ASSERT_TRUE(card.OpenDevice(1, false, 0, true, false)) << card.GetError();
  MakeCard(card);
  ASSERT_TRUE(card.CloseDevice());

  // Save: the direct card onto the disk behind the service.
  ASSERT_TRUE(card.OpenDevice(1, false, 0, false, true)) << card.GetError();
  {
    DiskImageEngine saved;
    ASSERT_TRUE(saved.OpenDevice(0, true, 0, true, false)) << saved.GetError();
    ASSERT_TRUE(card.CopyTo(saved)) << card.GetError();
    // Closing is checked for the service's disk because the close is a request of its own and can
    // fail after the copy has succeeded.
    ASSERT_TRUE(saved.CloseDevice()) << saved.GetError();
  }
  ASSERT_TRUE(card.CloseDevice());

  // Restore: from the service's disk onto another direct one.
  DiskImageEngine fromService, restored;
  ASSERT_TRUE(fromService.OpenDevice(0, true, 0, false, true)) << fromService.GetError();
  ASSERT_TRUE(restored.OpenDevice(2, false, 0, true, false)) << restored.GetError();
  ASSERT_TRUE(fromService.CopyTo(restored)) << fromService.GetError();
  ASSERT_TRUE(restored.CloseDevice());
  ASSERT_TRUE(fromService.CloseDevice()) << fromService.GetError();

  const auto original = machine.ReadBytes(1, 0, kDiskBytes);
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would try to print the contents of two 12 MiB
  // vectors when they differ.
  EXPECT_TRUE(machine.ReadBytes(0, 0, kDiskBytes) == original);
  EXPECT_TRUE(machine.ReadBytes(2, 0, kDiskBytes) == original);
  CheckCard(2);
}

// The service stalls for 8 s in the middle of a save: the save fails with the time-out after 6 s, and
// once the service goes on, closing the disk and listing the disks succeed.
TEST_F(ServiceEngineTest, SaveDuringAStalledServiceTimesOutAndTheNextRequestsSucceed) {
  using namespace std::chrono_literals;
  DiskImageEngine engine;
  ASSERT_TRUE(engine.OpenDevice(1, true, 0, false, true)) << engine.GetError();
  std::ifstream pidFile(machine.Folder() + "/service.pid");
  int pid = 0;
  pidFile >> pid;
  ASSERT_GT(pid, 0);
  // The callback is a plain function pointer and cannot capture, so the process id and the moment
  // of the stop travel through its context pointer.
  struct Stall {
    pid_t service;
    std::chrono::steady_clock::time_point stopped{};
  } stall{pid};
  // The first progress report stops the service.
  engine.SetProgressCallback(
      [](void* context, uint64_t, uint64_t) {
        auto* s = static_cast<Stall*>(context);
        // A zero time means that the service has not been stopped yet, so later reports leave it
        // alone and the recorded moment stays that of the first stop.
        if (s->stopped == std::chrono::steady_clock::time_point{}) {
          kill(s->service, SIGSTOP);
          s->stopped = std::chrono::steady_clock::now();
        }
        // Returning true lets the save go on, so that it runs into the silent service and fails by
        // time-out, not by being cancelled.
        return true;
      },
      &stall);
  const std::u16string image = std::u16string(folder.Path().begin(), folder.Path().end()) + u"/stalled.qmi";
  EXPECT_FALSE(engine.SaveDiskImage(image.c_str(), 0, true));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_TIMEOUT});
  // If no progress was reported the service was not stopped, and the failure above would have had
  // another cause.
  ASSERT_NE(stall.stopped, std::chrono::steady_clock::time_point{});
  // Counted from the stop and not from now: the save has already used about 6 s of the 8 s.
  std::this_thread::sleep_until(stall.stopped + 8s);
  kill(pid, SIGCONT);
  std::this_thread::sleep_for(500ms);  // the late answer comes while nobody waits

  // The open disk lost its connection in the time-out. Closing it has to reach the resumed service
  // again and end without an error.
  EXPECT_TRUE(engine.CloseDevice()) << engine.GetError();
  uint32_t mask = 0, direct = 0;
  EXPECT_TRUE(engine.GetDiskNumList(0, mask, true)) << engine.GetError();
  ASSERT_TRUE(engine.GetDiskNumList(0, direct, false));
  EXPECT_EQ(mask, direct);
  // A complete open and close after the recovery shows that the service did not keep the disk
  // occupied.
  ASSERT_TRUE(engine.OpenDevice(1, true, 0, false, true)) << engine.GetError();
  EXPECT_TRUE(engine.CloseDevice()) << engine.GetError();
}

// The automation object with its image service switch; released at the end of the scope.
struct AutomationObject {
  // The destructor gives up the reference the object was created with, so a test that returns
  // early through ASSERT releases it as well.
  explicit AutomationObject(bool service) : object(new CDiskImage) { object->SetImageService(service); }
  ~AutomationObject() { object->Release(); }
  CDiskImage* operator->() { return object; }
  CDiskImage* object;
};

// Uses no fixture, because ServiceEngineTest installs the service in SetUp and the first object
// has to be created before that. The switch is set at construction: 0 without the service and 1
// once it is installed.
TEST(ServiceAutomation, ImageServiceStartsAsTheServiceIsInstalled) {
  EmulatedMachine machine;
  CDiskImage* before = new CDiskImage;
  EXPECT_EQ(before->GetImageService(), 0);
  before->Release();
  qvtest::InstallTestDiskService();
  CDiskImage* after = new CDiskImage;
  EXPECT_EQ(after->GetImageService(), 1);
  after->Release();
}

TEST_F(ServiceEngineTest, WholeDiskCardThroughTheAutomationObjectMatchesTheDirectDevice) {
  // The files have the sizes and seeds MakeCard uses, so CheckCard can also judge cards made
  // through the automation object.
  const std::string nk = folder.Path() + "/nk.bin", settings = folder.Path() + "/settings.reg";
  fattest::WriteWholeFile(nk, fattest::PatternBytes(300000, 1));
  fattest::WriteWholeFile(settings, fattest::PatternBytes(40000, 2));
  auto image = [&](const char* name) { return folder.Path() + "/" + name; };
  CY wholeDisk{};
  // The start values differ, so two results that were not filled in cannot compare as equal.
  LONG checkResult = -1, serviceCheckResult = -2;

  // The card made, checked, saved and restored on the direct device.
  {
    AutomationObject direct(false);
    ASSERT_EQ(direct->CreateDiskImage(1, FALSE, wholeDisk, 0), 0);
    ASSERT_EQ(direct->CopyFileToVolume(0, nk.c_str(), "\\NK.BIN", FALSE), 0);
    ASSERT_EQ(direct->CopyFileToVolume(0, settings.c_str(), "\\SETTINGS.REG", FALSE), 0);
    ASSERT_EQ(direct->CheckVolume(0, &checkResult, nullptr), 0);
    ASSERT_EQ(direct->SaveDiskImage(image("direct.qmi").c_str(), 0, TRUE), 0);
    ASSERT_EQ(direct->SaveDiskImage(image("direct-zip.qmi").c_str(), 1, TRUE), 0);
    // The direct object closes disk 1 before the service opens it below, and closes disk 2 before
    // leaving the scope.
    ASSERT_EQ(direct->CloseDiskImage(), 0);
    ASSERT_EQ(direct->RestoreDiskImage(2, TRUE, image("direct.qmi").c_str()), 0);
    ASSERT_EQ(direct->CloseDiskImage(), 0);
  }
  // The same steps through the service.
  {
    AutomationObject service(true);
    ASSERT_EQ(service->OpenDiskImage(1, TRUE, TRUE), 0);
    ASSERT_EQ(service->SaveDiskImage(image("service.qmi").c_str(), 0, TRUE), 0);
    ASSERT_EQ(service->SaveDiskImage(image("service-zip.qmi").c_str(), 1, TRUE), 0);
    ASSERT_EQ(service->CloseDiskImage(), 0);
    // The source is the image the direct device saved with option 1, so disk 3 tests reading that
    // form as well as writing through the service. Disk 2 was restored from the image saved with
    // option 0.
    ASSERT_EQ(service->RestoreDiskImage(3, TRUE, image("direct-zip.qmi").c_str()), 0);
    ASSERT_EQ(service->CheckVolume(0, &serviceCheckResult, nullptr), 0);
    ASSERT_EQ(service->CloseDiskImage(), 0);
  }
  EXPECT_EQ(serviceCheckResult, checkResult);
  const auto saved = FileBytes(image("direct.qmi"));
  // More than 6 MiB is expected. This rules out that the comparison below is between two empty
  // vectors, which is what FileBytes gives for missing files.
  EXPECT_GT(saved.size(), kDiskBytes / 2);
  EXPECT_TRUE(FileBytes(image("service.qmi")) == saved);
  // The second form must match byte for byte too, so the saved file may not depend on how the disk
  // was reached.
  EXPECT_TRUE(FileBytes(image("service-zip.qmi")) == FileBytes(image("direct-zip.qmi")));
  const auto card = machine.ReadBytes(1, 0, kDiskBytes);
  // Disk 1 is the card itself; disk 2 was restored directly and disk 3 through the service, and
  // both must equal it over the full length.
  EXPECT_TRUE(machine.ReadBytes(2, 0, kDiskBytes) == card);
  EXPECT_TRUE(machine.ReadBytes(3, 0, kDiskBytes) == card);
  CheckCard(3);

  // A card made through the service passes the checkers as well.
  AutomationObject service(true);
  // So far the service has read a finished card and restored one. Here it carries the
  // partitioning, formatting and file copy as well, on disk 0, which this test has not touched
  // before.
  ASSERT_EQ(service->CreateDiskImage(0, FALSE, wholeDisk, 0), 0);
  ASSERT_EQ(service->CopyFileToVolume(0, nk.c_str(), "\\NK.BIN", FALSE), 0);
  ASSERT_EQ(service->CheckVolume(0, &serviceCheckResult, nullptr), 0);
  // The direct card's result is the reference, so the check does not depend on what the value
  // means.
  EXPECT_EQ(serviceCheckResult, checkResult);
  ASSERT_EQ(service->CloseDiskImage(), 0);
  CheckCard(0);
}

}  // namespace
