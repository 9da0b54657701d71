// An image file used as a disk belongs to the process that opened it: another process cannot
// open it (32) and so cannot write over the first one's files.
#include <gtest/gtest.h>

#include <string>

#include "engine/disk_image_engine.h"
#include "qv/codepage.h"
#include "qv/fileapi.h"
#include "qv/winerror.h"
#include "testing/child_process.h"
#include "volume/volume.h"
#include "wholedisk/testing/whole_disk_test_support.h"

namespace {

using qvtest::Bytes;

constexpr uint64_t kCylinderBytes = 16 * 63 * 512;

// A file list names host files in the Windows form ("/" separates its parts).
std::u16string ListSource(const qvtest::ScratchFolder& scratch, const std::string& name) {
  return qvp::ToWide(qvp::LinuxPathToHost(scratch.File(name)));
}

// The error of opening the image in a separate process, or 0 when it opened there (and then
// copies its own file onto it, as a second writer would).
int OpenInAnotherProcess(const std::u16string& image, const std::u16string& list) {
  const qvtest::ChildOutcome outcome = qvtest::RunInChild([&] {
    DiskImageEngine other;
    if (!other.OpenDiskImage(-1, true, false, image.c_str(), false)) return int(other.GetError());
    std::u16string copy = list;
    other.CopyFilesToDiskImage(copy.data(), true, false);
    other.CloseDiskImage();
    return 0;
  });
  return outcome.exited ? outcome.exitCode : -1;
}

// A plain read of the image in a separate process: the error, or 0 when it opened.
int ReadInAnotherProcess(const std::string& image, DWORD shareMode) {
  const qvtest::ChildOutcome outcome = qvtest::RunInChild([&] {
    HANDLE file = CreateFileA(image.c_str(), GENERIC_READ, shareMode, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return int(GetLastError());
    CloseHandle(file);
    return 0;
  });
  return outcome.exited ? outcome.exitCode : -1;
}

TEST(ImageFileSharing, ASecondProcessIsRefusedAndTheFirstKeepsAllItsFiles) {
  qvtest::ScratchFolder scratch;
  ASSERT_TRUE(scratch.Ok());
  const Bytes first = qvtest::Pattern(300000, 1);
  const Bytes second = qvtest::Pattern(200000, 2);
  const Bytes intruder = qvtest::Pattern(400000, 3);
  qvtest::WriteHostBytes(scratch.File("first.bin"), first);
  qvtest::WriteHostBytes(scratch.File("second.bin"), second);
  qvtest::WriteHostBytes(scratch.File("intruder.bin"), intruder);
  const std::u16string image = scratch.File16("card.qmi");
  const std::u16string intruderList = u"0:\\INTRUDER.BIN/" + ListSource(scratch, "intruder.bin");

  DiskImageEngine engine;
  ASSERT_TRUE(engine.SetDiskGeometry(16, 63, 512));
  engine.PresetPartitionSize(0, 10 * kCylinderBytes);
  engine.PresetPartitionSize(1, 0);
  ASSERT_TRUE(engine.CreateDiskImage(-1, false, 12 * kCylinderBytes, 0, image.c_str(), false))
      << engine.GetError();
  std::u16string list = u"0:\\FIRST.BIN/" + ListSource(scratch, "first.bin");
  ASSERT_TRUE(engine.CopyFilesToDiskImage(list.data(), false, false)) << engine.GetError();

  // While it is open here, another process gets 32, for writing and, as on Windows, for reading
  // too: this handle shares nothing.
  EXPECT_EQ(OpenInAnotherProcess(image, intruderList), int(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(ReadInAnotherProcess(scratch.File("card.qmi"), FILE_SHARE_READ | FILE_SHARE_WRITE),
            int(ERROR_SHARING_VIOLATION));

  list = u"0:\\SECOND.BIN/" + ListSource(scratch, "second.bin");
  ASSERT_TRUE(engine.CopyFilesToDiskImage(list.data(), false, false)) << engine.GetError();
  ASSERT_TRUE(engine.CloseDiskImage());

  ASSERT_TRUE(engine.OpenDiskImage(-1, true, true, image.c_str(), false)) << engine.GetError();
  for (const auto& [name, bytes] : {std::pair{"FIRST.BIN", &first}, std::pair{"SECOND.BIN", &second}}) {
    const std::string copy = scratch.File(std::string("out-") + name);
    ASSERT_TRUE(engine.CopyFileFromVolume(0, qvtest::U16(copy).c_str(),
                                          (u"\\" + qvtest::U16(name)).c_str(), true))
        << name << ": " << engine.GetError();
    EXPECT_TRUE(qvtest::ReadHostBytes(copy) == *bytes) << name;
  }
  VolumeEntryInfo entry;
  EXPECT_FALSE(engine.GetVolumeDirEntryInfo(0, u"\\INTRUDER.BIN", entry));
  ASSERT_TRUE(engine.CloseDiskImage());

  // Closed, it opens elsewhere again.
  EXPECT_EQ(OpenInAnotherProcess(image, intruderList), 0);
}

}  // namespace
