// A whole card driven by DISPID only, as the installer drives it, checked with outside tools.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "automation/testing/automation_client.h"
#include "engine/disk_image_engine.h"
#include "fat/testing/fat_test_disk.h"
#include "qv/winerror.h"

namespace {

using autotest::AutomationMachine;
using autotest::Bstr;
using autotest::Client;
using autotest::Code;
using autotest::VarBool;
using autotest::VarBstr;
using autotest::VarCy;
using autotest::VarI4;
using autotest::VarRef;
using fattest::RunTool;

constexpr LONG kMiB = 1 << 20;

// Only the first value is written out and the rest count up from it, so the order matters:
// kSetDiskGeometry is 5, kCopyDiskImage 12, kGetDiskDeviceInfo 34. A name inserted or moved would
// shift the numbers after it and so call other members.
enum Dispid : DISPID {
  kImageFilename = 1, kImageService, kProgressFuncReset, kProgressFunc, kSetDiskGeometry,
  kGetDiskNumList, kGetDiskInfo, kOpenDiskImage, kCreateDiskImage, kRestoreDiskImage,
  kSaveDiskImage, kCopyDiskImage, kFlushDiskImage, kCloseDiskImage, kCopyFilesToDiskImage,
  kGetPartitionInfo, kGetVolumeInfo, kCheckVolume, kSetCurrentVolumeDir, kGetCurrentVolumeDir,
  kFindNextVolumeDirEntry, kGetVolumeDirEntryInfo, kCreateVolumeDir, kDeleteVolumeDir,
  kCopyFileToVolume, kCopyFileFromVolume, kDeleteVolumeFile, kPresetPartitionSize,
  kPresetVolumeName, kPresetVolumeUndefinedConf, kPresetVolumeFatConf, kPresetVolumePartition,
  kAdjustLoaderCode, kGetDiskDeviceInfo
};

// One partition as sfdisk reads it from a disk image: primary ones first, then logical ones.
struct ListedPartition {
  uint8_t type = 0;
  uint64_t start = 0;    // sector
  uint64_t sectors = 0;
};

// Scans the text of sfdisk -d for start=, size= and type= and reads the number after each; stoull
// skips padding blanks. An entry such as "start= 63, size= 1000, type=6" becomes {6, 63, 1000}.
// Output without start= gives an empty list.
std::vector<ListedPartition> ListPartitions(const std::string& image) {
  std::vector<ListedPartition> found;
  const auto dump = RunTool("sfdisk -d '" + image + "'");
  size_t at = 0;
  while ((at = dump.output.find("start=", at)) != std::string::npos) {
    ListedPartition p;
    p.start = std::stoull(dump.output.substr(at + 6));
    const size_t size = dump.output.find("size=", at);
    const size_t type = dump.output.find("type=", at);
    if (size == std::string::npos || type == std::string::npos) break;
    p.sectors = std::stoull(dump.output.substr(size + 5));
    p.type = static_cast<uint8_t>(std::stoul(dump.output.substr(type + 5), nullptr, 16));
    // Moves past this entry's start=, so that the next search finds the following entry; without
    // it the loop would read the same one for ever.
    at = type;
    // The extended container itself holds no volume.
    if (p.type != 0x05 && p.type != 0x0F) found.push_back(p);
  }
  return found;
}

// Holds one automation object on an emulated machine, with helpers that read the disk's image file
// by outside tools. Members are destroyed in reverse order, so client_ goes before machine_.
class DispatchCard : public ::testing::Test {
 protected:
  // Registration has to come first, because creation by ProgID finds the class through the
  // registry. A fatal failure here keeps the test body from running.
  void SetUp() override {
    ASSERT_EQ(autotest::RegisterModule(), S_OK);
    object_ = autotest::CreateByProgId();
    ASSERT_NE(object_, nullptr);
    client_ = std::make_unique<Client>(object_);
    client_->Put(kImageService, VarBool(false));
  }
  Client& C() { return *client_; }
  LONG Call(DISPID id, std::vector<VARIANT> args) { return C().I4(id, std::move(args)); }
  // The Bstr is a named local, so its string outlives the call that is handed its pointer.
  LONG PathCall(DISPID id, LONG volume, const std::string& path) {
    Bstr text(path);
    return Call(id, {VarI4(volume), VarBstr(text.Get())});
  }
  // Lays out the card on emulated disk 0: SYSTEM (12 MiB, bootable), DATA (8 MiB), the rest
  // without a volume.
  void CreateCard() {
    C().Sub(kPresetPartitionSize, {VarI4(0), VarCy(12 * kMiB)});
    C().Sub(kPresetPartitionSize, {VarI4(1), VarCy(8 * kMiB)});
    // This is 0xFFFFFFFF sectors of 512 bytes, far more than the 32 MiB disk has, so the partition
    // takes what the first two leave. The 0 after it makes no fourth partition: kGetDiskInfo later
    // reports 3.
    C().Sub(kPresetPartitionSize, {VarI4(2), VarCy(0x1FFFFFFFE00)});
    C().Sub(kPresetPartitionSize, {VarI4(3), VarCy(0)});
    Bstr system("SYSTEM"), data("DATA");
    C().Sub(kPresetVolumeName, {VarI4(0), VarBstr(system.Get())});
    C().Sub(kPresetVolumeName, {VarI4(1), VarBstr(data.Get())});
    C().Sub(kPresetVolumeFatConf,
            {VarI4(0), VarBool(true), VarBool(true), VarBool(false), VarI4(2), VarI4(0), VarI4(0)});
    C().Sub(kPresetVolumeFatConf, {VarI4(1), VarBool(false), VarBool(true), VarBool(false),
                                   VarI4(2), VarI4(4096), VarI4(256)});
    C().Sub(kPresetVolumePartition, {VarI4(1), VarI4(1)});  // hidden
    C().Sub(kPresetVolumeUndefinedConf, {VarI4(2)});
    // 300 heads are refused and 16 accepted, which makes a cylinder of 16 * 63 * 512 = 516096
    // bytes. The geometry has to be set before the create, because it is refused while a disk is
    // open.
    ASSERT_EQ(Call(kSetDiskGeometry, {VarI4(300), VarI4(63), VarI4(512)}),
              Code(ERROR_INVALID_PARAMETER));
    ASSERT_EQ(Call(kSetDiskGeometry, {VarI4(16), VarI4(63), VarI4(512)}), 0);
    Bstr empty(""), oem("ABC"), program("LDR");
    // A first argument of 3 is refused and 1 is accepted. After the flush the test looks for both
    // names on volume 0.
    ASSERT_EQ(Call(kAdjustLoaderCode,
                   {VarI4(3), VarBstr(empty.Get()), VarBstr(oem.Get()), VarBstr(program.Get())}),
              Code(ERROR_INVALID_PARAMETER));
    ASSERT_EQ(Call(kAdjustLoaderCode,
                   {VarI4(1), VarBstr(empty.Get()), VarBstr(oem.Get()), VarBstr(program.Get())}),
              0);
    ASSERT_EQ(Call(kCreateDiskImage, {VarI4(0), VarBool(true), VarCy(0), VarI4(256)}), 0);
  }
  // fsck.fat -n on one volume of emulated disk 0.
  ListedPartition Partition(int number) {
    // Runs sfdisk again on each call, so it sees the table as it is on the disk at that moment. A
    // number past the end gives an all-zero entry instead of reading outside the list.
    const auto listed = ListPartitions(machine_.Machine().ImagePath(0));
    return number < static_cast<int>(listed.size()) ? listed[number] : ListedPartition{};
  }
  // fsck.fat expects the file system at the start of its file, so dd first cuts the partition's
  // sectors out into volume.img, which the next call overwrites. With -n it only reports and
  // changes nothing.
  fattest::ToolResult Fsck(int number) {
    const ListedPartition entry = Partition(number);
    const std::string copy = machine_.Linux("volume.img");
    RunTool("dd if='" + machine_.Machine().ImagePath(0) + "' of='" + copy +
            "' bs=512 status=none skip=" + std::to_string(entry.start) +
            " count=" + std::to_string(entry.sectors));
    return RunTool("fsck.fat -n '" + copy + "'");
  }
  // Lets mtools work on the disk image in place: the number after @@ is the volume's byte offset,
  // so a start at sector 63 gives 63 * 512 = 32256.
  fattest::ToolResult Mtools(int number, const std::string& tool, const std::string& args) {
    const ListedPartition entry = Partition(number);
    return RunTool("MTOOLS_SKIP_CHECK=1 " + tool + " -i '" + machine_.Machine().ImagePath(0) +
                   "@@" + std::to_string(uint64_t{entry.start} * 512) + "' " + args);
  }

  AutomationMachine machine_;
  IDispatch* object_ = nullptr;
  std::unique_ptr<Client> client_;
};

// One long sequence in which the steps build on what earlier ones left: create, query, copy files,
// flush, save, close, restore to an image file, copy back to a disk.
TEST_F(DispatchCard, DrivesAWholeCardByDispid) {
  if (!fattest::HaveTool("fsck.fat") || !fattest::HaveTool("mtype"))
    GTEST_SKIP() << "fsck.fat and mtools are needed to check the card";
  // Blank disks carry no drive letters, so none is listed yet.
  LONG mask = -1;
  ASSERT_EQ(Call(kGetDiskNumList, {VarRef(VT_I4, &mask), VarI4(0)}), 0);
  EXPECT_EQ(mask, 0);

  CreateCard();
  // An ASSERT inside CreateCard leaves only that helper, so the failure has to be tested here to
  // stop the test.
  ASSERT_FALSE(HasFailure());

  // The open disk as the client sees it.
  LONG diskNum = -5, media = 0, drives = -1, heads = 0, sectors = 0, bytes = 0, partitions = 0;
  CY size{};
  ASSERT_EQ(Call(kGetDiskInfo, {VarRef(VT_I4, &diskNum), VarRef(VT_I4, &media),
                                VarRef(VT_I4, &drives), VarRef(VT_CY, &size),
                                VarRef(VT_I4, &heads), VarRef(VT_I4, &sectors),
                                VarRef(VT_I4, &bytes), VarRef(VT_I4, &partitions)}),
            0);
  EXPECT_EQ(diskNum, 0);
  EXPECT_EQ(media, 11);
  EXPECT_EQ(size.int64, 32 * kMiB);  // raw bytes, not currency units
  EXPECT_EQ(heads, 16);
  EXPECT_EQ(sectors, 63);
  EXPECT_EQ(bytes, 512);
  EXPECT_EQ(partitions, 3);
  LONG bus = 0, reserved = 4321;
  Bstr properties;
  ASSERT_EQ(Call(kGetDiskDeviceInfo, {VarRef(VT_I4, &bus), VarRef(VT_I4, &reserved),
                                      VarRef(VT_BSTR, properties.Slot())}),
            0);
  EXPECT_EQ(bus, 7);
  EXPECT_EQ(reserved, 4321);
  EXPECT_EQ(properties.Ascii(), "QvEmu\nEmulated Disk\n1.0\nEMU0001\n");
  EXPECT_EQ(Call(kSetDiskGeometry, {VarI4(16), VarI4(63), VarI4(512)}), Code(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Call(kGetDiskNumList, {VarRef(VT_I4, &mask), VarI4(0)}), Code(ERROR_ACCESS_DENIED));

  // Partitions as laid out on the disk.
  for (int slot = 0; slot < 3; ++slot) {
    LONG type = -1;
    CY partitionSize{}, volumeSize{};
    ASSERT_EQ(Call(kGetPartitionInfo, {VarI4(slot), VarRef(VT_I4, &type),
                                       VarRef(VT_CY, &partitionSize), VarRef(VT_CY, &volumeSize)}),
              0);
    const ListedPartition entry = Partition(slot);
    EXPECT_EQ(type, entry.type) << slot;
    // Raw byte counts, not currency units.
    EXPECT_EQ(partitionSize.int64, static_cast<int64_t>(entry.sectors * 512)) << slot;
    // The volume may be smaller than its partition, but by less than one cylinder of 516096 bytes.
    EXPECT_GT(volumeSize.int64, partitionSize.int64 - 16 * 63 * 512) << slot;
    EXPECT_LE(volumeSize.int64, partitionSize.int64) << slot;
  }
  // Partition 2 exists but was preset without a volume, so this finds nothing although
  // kGetPartitionInfo succeeded for it.
  EXPECT_EQ(Call(kGetVolumeInfo, {VarI4(2), VarRef(VT_I4, nullptr), VarRef(VT_BSTR, nullptr),
                                  VarRef(VT_CY, nullptr), VarRef(VT_CY, nullptr)}),
            Code(ERROR_FILE_NOT_FOUND));

  // Files onto the volumes, one by one and as a list.
  autotest::WriteFile(machine_.Linux("readme.txt"), "hello card");
  std::system(("mkdir -p '" + machine_.Linux("tools") + "'").c_str());
  autotest::WriteFile(machine_.Linux("tools/a.bin"), std::string(5000, 'a'));
  autotest::WriteFile(machine_.Linux("tools/b.bin"), std::string(70000, 'b'));
  Bstr readme(machine_.Host("readme.txt")), readmeOnCard("\\README.TXT");
  ASSERT_EQ(Call(kCopyFileToVolume, {VarI4(0), VarBstr(readme.Get()), VarBstr(readmeOnCard.Get()),
                                     VarBool(true)}),
            0);
  ASSERT_EQ(PathCall(kCreateVolumeDir, 1, "\\EMPTY"), 0);
  // Items are parted by | and each is target/source, with options such as +r after a further
  // slash. The second item copies one file under a new name into DOCS, which does not exist yet.
  // The item after the doubled || is not carried out: the check below counts one folder on volume
  // 0.
  Bstr list("1:\\TOOLS\\*/" + machine_.Host("tools\\*") + "|0:\\DOCS\\NOTE.TXT/" +
            machine_.Host("readme.txt") + "/+r||0:\\IGNORED\\");
  ASSERT_EQ(Call(kCopyFilesToDiskImage, {VarBstr(list.Get()), VarBool(true), VarBool(false)}), 0);

  ASSERT_EQ(PathCall(kSetCurrentVolumeDir, 1, "\\TOOLS"), 0);
  Bstr current;
  ASSERT_EQ(Call(kGetCurrentVolumeDir, {VarI4(1), VarRef(VT_BSTR, current.Slot())}), 0);
  EXPECT_EQ(current.Ascii().rfind("\\TOOLS", 0), 0u) << current.Ascii();
  std::set<std::string> names;
  // The first call passes true to start the listing and the later ones false to go on from there,
  // until ERROR_NO_MORE_FILES. The limit of 10 stops a listing that keeps producing new names.
  for (bool first = true;; first = false) {
    Bstr name;
    LONG attributes = 0;
    const LONG rc = Call(kFindNextVolumeDirEntry, {VarI4(1), VarBool(first), VarI4(0),
                                                   VarRef(VT_BSTR, name.Slot()),
                                                   VarRef(VT_I4, &attributes)});
    if (rc != 0) {
      EXPECT_EQ(rc, Code(ERROR_NO_MORE_FILES));
      break;
    }
    names.insert(name.Ascii());
    ASSERT_LT(names.size(), 10u);
  }
  EXPECT_EQ(names, (std::set<std::string>{"a.bin", "b.bin"}));

  LONG attributes = 0;
  CY fileSize{}, created{}, accessed{}, written{};
  Bstr note("\\DOCS\\NOTE.TXT");
  ASSERT_EQ(Call(kGetVolumeDirEntryInfo,
                 {VarI4(0), VarBstr(note.Get()), VarRef(VT_I4, &attributes),
                  VarRef(VT_CY, &fileSize), VarRef(VT_CY, &created), VarRef(VT_CY, &accessed),
                  VarRef(VT_CY, &written)}),
            0);
  EXPECT_EQ(fileSize.int64, 10);
  EXPECT_EQ(attributes & 1, 1);  // "+r" from the list
  // FILETIME ticks of this century, not currency-scaled values.
  EXPECT_GT(written.int64, 125000000000000000LL);
  EXPECT_LT(written.int64, 160000000000000000LL);

  Bstr copyBack(machine_.Host("back.txt"));
  // The last argument forbids overwriting, so the same call succeeds once and then fails because
  // back.txt exists.
  ASSERT_EQ(Call(kCopyFileFromVolume, {VarI4(0), VarBstr(copyBack.Get()),
                                       VarBstr(readmeOnCard.Get()), VarBool(false)}),
            0);
  EXPECT_EQ(autotest::ReadFile(machine_.Linux("back.txt")), "hello card");
  EXPECT_EQ(Call(kCopyFileFromVolume, {VarI4(0), VarBstr(copyBack.Get()),
                                       VarBstr(readmeOnCard.Get()), VarBool(false)}),
            Code(ERROR_FILE_EXISTS));
  ASSERT_EQ(PathCall(kDeleteVolumeFile, 1, "\\TOOLS\\A.BIN"), 0);
  ASSERT_EQ(PathCall(kDeleteVolumeDir, 1, "\\EMPTY"), 0);
  EXPECT_EQ(PathCall(kDeleteVolumeDir, 1, "\\EMPTY"), Code(ERROR_FILE_NOT_FOUND));

  // Volume facts and the check.
  LONG format = 0;
  Bstr label;
  CY dataSize{}, freeSize{};
  ASSERT_EQ(Call(kGetVolumeInfo, {VarI4(1), VarRef(VT_I4, &format), VarRef(VT_BSTR, label.Slot()),
                                  VarRef(VT_CY, &dataSize), VarRef(VT_CY, &freeSize)}),
            0);
  EXPECT_EQ(format, 1);
  EXPECT_EQ(label.Ascii(), "DATA");
  EXPECT_GT(dataSize.int64, 7 * kMiB);
  EXPECT_LT(dataSize.int64, 9 * kMiB);
  // b.bin needs 18 clusters of 4096 bytes, as 17 hold only 69632. That takes 73728 bytes, more
  // than the 70000 subtracted here.
  EXPECT_LT(freeSize.int64, dataSize.int64 - 70000);
  LONG checkResult = -1;
  Bstr checkText;
  ASSERT_EQ(Call(kCheckVolume, {VarI4(0), VarRef(VT_I4, &checkResult),
                                VarRef(VT_BSTR, checkText.Slot())}),
            0);
  EXPECT_EQ(checkResult, 0);
  const std::string text = checkText.Ascii();
  EXPECT_EQ(text.rfind("Format=FAT TotalDirCnt=", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '='), 13) << text;
  // README.TXT, DOCS\NOTE.TXT and the loader's empty root entry.
  EXPECT_NE(text.find(" TotalDirCnt=1 TotalFileCnt=3 "), std::string::npos) << text;
  checkResult = -1;
  ASSERT_EQ(Call(kCheckVolume, {VarI4(0), VarRef(VT_I4, &checkResult), VarRef(VT_BSTR, nullptr)}),
            0);
  EXPECT_EQ(checkResult, 0);

  // On the disk only after the flush; outside tools agree with the library.
  ASSERT_EQ(Call(kFlushDiskImage, {}), 0);
  for (int slot : {0, 1}) {
    const auto fsck = Fsck(slot);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
  }
  EXPECT_EQ(Mtools(0, "mtype", "::/README.TXT").output, "hello card");
  EXPECT_TRUE(Mtools(1, "mtype", "::/TOOLS/B.BIN").output == std::string(70000, 'b'));
  // The loader names given before the create: the program's root entry and the OEM name.
  const auto root = Mtools(0, "mdir", "-a -b ::/");
  EXPECT_NE(root.output.find("LDR"), std::string::npos) << root.output;
  // A FAT boot sector starts with a 3-byte jump, followed by the 8-byte OEM name. The expected
  // string needs its explicit length to keep the zero padding.
  const auto oem = machine_.Machine().ReadBytes(0, Partition(0).start * 512 + 3, 8);
  EXPECT_EQ(std::string(oem.begin(), oem.end()), std::string("ABC\0\0\0\0\0", 8));
  Bstr dataCheck;
  ASSERT_EQ(Call(kCheckVolume, {VarI4(1), VarRef(VT_I4, nullptr),
                                VarRef(VT_BSTR, dataCheck.Slot())}),
            0);
  EXPECT_NE(dataCheck.Ascii().find(" ClusterSize=4096 "), std::string::npos) << dataCheck.Ascii();

  // Saved raw and compressed, then closed.
  Bstr rawImage(machine_.Host("card.qmi")), packedImage(machine_.Host("card.qmz"));
  // The number selects the form, 0 for raw and 1 for compressed, and the last argument allows
  // replacing a file: with false the second save is refused.
  ASSERT_EQ(Call(kSaveDiskImage, {VarBstr(rawImage.Get()), VarI4(0), VarBool(true)}), 0);
  // The header, then the whole cylinders of the card.
  constexpr size_t kCylinder = 16 * 63 * 512;
  // 33554432 / 516096 is 65 in whole numbers, so the file holds 65 * 516096 = 33546240 bytes plus
  // the 32-byte header. The last 8192 bytes of the disk fill no whole cylinder and are left out.
  EXPECT_EQ(autotest::ReadFile(machine_.Linux("card.qmi")).size(),
            32u + (32 * kMiB) / kCylinder * kCylinder);
  EXPECT_EQ(Call(kSaveDiskImage, {VarBstr(rawImage.Get()), VarI4(0), VarBool(false)}),
            Code(ERROR_FILE_EXISTS));
  ASSERT_EQ(Call(kSaveDiskImage, {VarBstr(packedImage.Get()), VarI4(1), VarBool(true)}), 0);
  ASSERT_EQ(Call(kCloseDiskImage, {}), 0);
  EXPECT_EQ(Call(kGetDiskInfo, {VarRef(VT_I4, nullptr), VarRef(VT_I4, nullptr),
                                VarRef(VT_I4, nullptr), VarRef(VT_CY, nullptr),
                                VarRef(VT_I4, nullptr), VarRef(VT_I4, nullptr),
                                VarRef(VT_I4, nullptr), VarRef(VT_I4, nullptr)}),
            Code(ERROR_NOT_READY));
  // The card's first volume now gives disk 0 a letter; the list agrees with the engine's own.
  ASSERT_EQ(Call(kGetDiskNumList, {VarRef(VT_I4, &mask), VarI4(0)}), 0);
  // Bit n stands for disk n; of the first two only bit 0 is set, as disk 1 is still blank.
  EXPECT_EQ(mask & 3, 1);
  {
    DiskImageEngine engine;
    uint32_t expected = 0;
    ASSERT_TRUE(engine.GetDiskNumList(0, expected, false));
    EXPECT_EQ(static_cast<uint32_t>(mask), expected);
  }

  // The compressed image restored into an image file holds the same card.
  C().SetImageFilename(machine_.Host("restored.img"));
  EXPECT_EQ(C().ImageFilename(), machine_.Host("restored.img"));
  // Disk number -1 means the file named by the ImageFilename property, so the name has to be put
  // first. The image stays open afterwards, so the lookup below needs no further open.
  ASSERT_EQ(Call(kRestoreDiskImage, {VarI4(-1), VarBool(true), VarBstr(packedImage.Get())}), 0);
  fileSize.int64 = 0;
  ASSERT_EQ(Call(kGetVolumeDirEntryInfo,
                 {VarI4(1), VarBstr(Bstr("\\TOOLS\\B.BIN").Get()), VarRef(VT_I4, nullptr),
                  VarRef(VT_CY, &fileSize), VarRef(VT_CY, nullptr), VarRef(VT_CY, nullptr),
                  VarRef(VT_CY, nullptr)}),
            0);
  EXPECT_EQ(fileSize.int64, 70000);
  ASSERT_EQ(Call(kCloseDiskImage, {}), 0);

  // Copies of the reopened image: too large for disk 1, fine for disk 0.
  ASSERT_EQ(Call(kOpenDiskImage, {VarI4(-1), VarBool(true), VarBool(false)}), 0);
  EXPECT_EQ(Call(kCopyDiskImage, {VarI4(1)}), Code(ERROR_DISK_FULL));
  // Zeroes the first sector of disk 0, and with it the partition table, so that mtype can find
  // B.BIN afterwards only if the copy wrote the card again.
  machine_.Machine().WriteBytes(0, 0, std::string(512, '\0').data(), 512);
  ASSERT_EQ(Call(kCopyDiskImage, {VarI4(0)}), 0);
  EXPECT_TRUE(Mtools(1, "mtype", "::/TOOLS/B.BIN").output == std::string(70000, 'b'));
  ASSERT_EQ(Call(kCloseDiskImage, {}), 0);
}

// The cancel flag outlives the save it stops, so a caller has to reset it before trying again.
// kProgressFunc also returns the progress: 0 before anything has run and 100 after the completed
// save.
TEST_F(DispatchCard, CancelFlagFailsTheSaveUntilReset) {
  ASSERT_EQ(Call(kOpenDiskImage, {VarI4(0), VarBool(false), VarBool(true)}), 0);
  Bstr image(machine_.Host("cancelled.qmi"));
  EXPECT_EQ(Call(kProgressFunc, {VarBool(true)}), 0);
  EXPECT_EQ(Call(kSaveDiskImage, {VarBstr(image.Get()), VarI4(0), VarBool(true)}),
            Code(ERROR_CANCELLED));
  // Still set: the next long operation fails too.
  EXPECT_EQ(Call(kSaveDiskImage, {VarBstr(image.Get()), VarI4(0), VarBool(true)}),
            Code(ERROR_CANCELLED));
  C().Sub(kProgressFuncReset, {});
  EXPECT_EQ(Call(kSaveDiskImage, {VarBstr(image.Get()), VarI4(0), VarBool(true)}), 0);
  EXPECT_EQ(Call(kProgressFunc, {VarBool(false)}), 100);
  ASSERT_EQ(Call(kCloseDiskImage, {}), 0);
}

}  // namespace
