// The volume commands on volumes formatted by the library on a temporary disk file, checked through
// the engine and by fsck.fat, mtools and sfdisk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "filelist/testing/formatted_card.h"
#include "qv/codepage.h"
#include "qv/fileapi.h"
#include "qv/winerror.h"

namespace {

using fattest::PatternBytes;
using fattest::ReadWholeFile;
using fattest::WriteWholeFile;

// Names in the current directory whose attributes hold every bit of mask.
std::vector<std::u16string> ListCurrentDir(DiskImageEngine& engine, uint32_t volumeNum,
                                           uint32_t mask = 0) {
  std::vector<std::u16string> names;
  VolumeEntryInfo entry;
  // Any false ends the loop, so a directory that cannot be entered gives an empty list, just like
  // one without matches.
  for (bool first = true; engine.FindNextVolumeDirEntry(volumeNum, first, mask, entry); first = false) {
    names.push_back(entry.Name);
  }
  return names;
}

using VolumeCommandsTest = cardtest::CardTest;

// Partitions 0 to 2 have records, whether or not a volume is mounted on them, and the answers must
// equal those records.
TEST_F(VolumeCommandsTest, PartitionInfoNeedsNoVolume) {
  for (uint32_t n = 0; n < 3; ++n) {
    // Starts at a value that no record should hold, so a call that succeeds without writing the
    // type is noticed, even for partition 2 with its type of 0.
    uint32_t type = 0xFFFF;
    uint64_t partitionSize = 0, volumeSize = 0;
    ASSERT_TRUE(engine().GetPartitionInfo(n, type, partitionSize, volumeSize)) << n;
    EXPECT_EQ(type, engine().GetPartition(n)->Type);
    EXPECT_EQ(partitionSize, engine().GetPartition(n)->PartitionSize);
    EXPECT_EQ(volumeSize, engine().GetPartition(n)->VolumeSize);
  }
  uint32_t type = 0;
  uint64_t partitionSize = 0, volumeSize = 0;
  EXPECT_EQ(engine().GetPartition(2)->Type, 0u);
  // 3 has no partition, 24 is the first number outside the table, and the largest value would show
  // an index that wraps or turns negative.
  for (uint32_t n : {3u, 24u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(engine().GetPartitionInfo(n, type, partitionSize, volumeSize));
    EXPECT_EQ(error(), uint32_t{ERROR_FILE_NOT_FOUND});
  }
}

TEST_F(VolumeCommandsTest, EveryCommandWithoutAVolumeFailsWithFileNotFound) {
  const std::u16string hostFile = Host("a.bin");
  // The source really exists, so ERROR_FILE_NOT_FOUND from the two copy commands can only mean the
  // missing volume.
  WriteWholeFile(Local("a.bin"), PatternBytes(10, 1));
  VolumeInfoRecord info;
  VolumeCheckRecord check;
  VolumeEntryInfo entry;
  WideString text;
  // Each command is wrapped to take just the volume number, so that one loop can try them all on
  // every bad number.
  const std::vector<std::pair<const char*, std::function<bool(uint32_t)>>> commands = {
      {"GetVolumeInfo", [&](uint32_t n) { return engine().GetVolumeInfo(n, info); }},
      {"CheckVolume", [&](uint32_t n) { return engine().CheckVolume(n, check); }},
      {"SetCurrentVolumeDir", [&](uint32_t n) { return engine().SetCurrentVolumeDir(n, u"\\"); }},
      {"GetCurrentVolumeDir", [&](uint32_t n) { return engine().GetCurrentVolumeDir(n, text); }},
      {"FindNextVolumeDirEntry", [&](uint32_t n) { return engine().FindNextVolumeDirEntry(n, true, 0, entry); }},
      {"GetVolumeDirEntryInfo", [&](uint32_t n) { return engine().GetVolumeDirEntryInfo(n, u"\\A", entry); }},
      {"CreateVolumeDir", [&](uint32_t n) { return engine().CreateVolumeDir(n, u"\\A"); }},
      {"DeleteVolumeDir", [&](uint32_t n) { return engine().DeleteVolumeDir(n, u"\\A"); }},
      {"CopyFileToVolume", [&](uint32_t n) { return engine().CopyFileToVolume(n, hostFile.c_str(), u"\\A", true); }},
      {"CopyFileFromVolume", [&](uint32_t n) { return engine().CopyFileFromVolume(n, Host("out.bin").c_str(), u"\\A", true); }},
      {"DeleteVolumeFile", [&](uint32_t n) { return engine().DeleteVolumeFile(n, u"\\A"); }},
      {"CopyHostFile", [&](uint32_t n) { return engine().CopyHostFile(n, hostFile.c_str(), u"\\A", u"+r", true, true); }},
  };
  // 2: the undefined partition; 3: no partition; 24 and above: outside the table.
  for (uint32_t n : {2u, 3u, 24u, 300u}) {
    for (const auto& [name, command] : commands) {
      // Presets a different error, so one left by the previous command cannot satisfy the check
      // below.
      engine().SetError(1);
      EXPECT_FALSE(command(n)) << name << " on " << n;
      EXPECT_EQ(error(), uint32_t{ERROR_FILE_NOT_FOUND}) << name << " on " << n;
    }
  }
  // CopyFileFromVolume ran with overwrite set, which would have created the file had it opened the
  // host side before finding the volume.
  EXPECT_NE(access(Local("out.bin").c_str(), F_OK), 0) << "no host file may be created";
}

// Both freshly formatted volumes must report their labels and pass the check with the best result.
TEST_F(VolumeCommandsTest, VolumeInfoAndCheck) {
  const struct {
    uint32_t n;
    const char16_t* label;
  } volumes[] = {{0, u"SYSTEM"}, {1, u"DATA"}};
  for (const auto& v : volumes) {
    VolumeInfoRecord info;
    ASSERT_TRUE(engine().GetVolumeInfo(v.n, info)) << error();
    EXPECT_EQ(info.Format, 1u);
    EXPECT_EQ(std::u16string(info.Label), v.label);
    EXPECT_GT(info.DataSize, 0u);
    // Free space may equal the data size but never exceed it, which an underflow in the free count
    // would break.
    EXPECT_LE(info.FreeSize, info.DataSize);
    VolumeCheckRecord check;
    ASSERT_TRUE(engine().CheckVolume(v.n, check)) << error();
    EXPECT_EQ(check.Format, 1u);
    // 0 needs every problem counter to be zero: no damage, no unassigned or bad clusters, and no
    // spare clusters behind files or directories.
    EXPECT_EQ(check.CheckResult, 0u);
  }
}

// Follows one directory tree through creating, listing and deleting, by absolute and relative
// paths, then lets outside tools read the result.
TEST_F(VolumeCommandsTest, DirectoriesAndTheCurrentDirectory) {
  // One call makes all three levels, since none of them exists yet.
  ASSERT_TRUE(engine().CreateVolumeDir(0, u"\\Alpha\\Beta Long Name\\Gamma")) << error();
  ASSERT_TRUE(engine().SetCurrentVolumeDir(0, u"\\Alpha\\Beta Long Name"));
  WideString current;
  ASSERT_TRUE(engine().GetCurrentVolumeDir(0, current));
  // The path was set without a closing backslash; the stored form has one.
  EXPECT_EQ(std::u16string(current.GetWide()), u"\\Alpha\\Beta Long Name\\");
  // Relative paths start at the current directory.
  ASSERT_TRUE(engine().CreateVolumeDir(0, u"Delta")) << error();
  // Gamma comes before Delta, so the listing follows the order of the entries and is not sorted.
  EXPECT_EQ(ListCurrentDir(engine(), 0), (std::vector<std::u16string>{u"Gamma", u"Delta"}));
  VolumeEntryInfo entry;
  ASSERT_TRUE(engine().GetVolumeDirEntryInfo(0, u"\\Alpha\\Beta Long Name\\Gamma", entry)) << error();
  EXPECT_EQ(entry.Attributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  // The relative name is resolved against the current directory, as it was for Delta.
  ASSERT_TRUE(engine().DeleteVolumeDir(0, u"Gamma")) << error();
  EXPECT_EQ(ListCurrentDir(engine(), 0), (std::vector<std::u16string>{u"Delta"}));
  EXPECT_FALSE(engine().GetVolumeDirEntryInfo(0, u"\\Alpha\\Beta Long Name\\Gamma", entry));
  // The parent still exists and only the last name is missing. A missing parent would give
  // ERROR_PATH_NOT_FOUND instead.
  EXPECT_EQ(error(), uint32_t{ERROR_FILE_NOT_FOUND});
  // The current directory is only normalised, not looked up; listing it then fails.
  ASSERT_TRUE(engine().SetCurrentVolumeDir(0, u"\\Nowhere\\..\\Missing"));
  ASSERT_TRUE(engine().GetCurrentVolumeDir(0, current));
  // ".." cancels "Nowhere" as plain text, although no such directory was ever on the volume.
  EXPECT_EQ(std::u16string(current.GetWide()), u"\\Missing\\");
  EXPECT_FALSE(engine().FindNextVolumeDirEntry(0, true, 0, entry));
  // Each volume keeps its own current directory.
  ASSERT_TRUE(engine().GetCurrentVolumeDir(1, current));
  EXPECT_EQ(std::u16string(current.GetWide()), u"\\");

  // The outside tools read the disk file itself, so everything still held in memory has to be
  // written first.
  ASSERT_TRUE(card_.Flush());
  // The skip leaves the test at once, so the checks that need the tools come last and the engine's
  // own checks have already run.
  if (!cardtest::HaveCheckers()) GTEST_SKIP() << "dosfstools, mtools or sfdisk missing";
  const auto fsck = card_.Fsck(0);
  EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
  // Lists the tree recursively as bare paths. Delta must have reached the disk under its long
  // parent name, and no trace of Gamma may remain.
  const auto listing = card_.Mtools(0, "mdir -/ -b ::/Alpha");
  EXPECT_NE(listing.output.find("Beta Long Name/Delta"), std::string::npos) << listing.output;
  EXPECT_EQ(listing.output.find("Gamma"), std::string::npos) << listing.output;
}

// Sends a file to the volume and back, then reads it with mtools as well, so that an error made
// alike in writing and reading cannot cancel itself out.
TEST_F(VolumeCommandsTest, CopyToVolumeAndBackByteForByte) {
  // 300000 bytes are 585 sectors of 512 bytes and 480 more, so the copy has to handle a partly
  // filled last sector.
  const std::vector<uint8_t> bytes = PatternBytes(300000, 7);
  WriteWholeFile(Local("source data.bin"), bytes);
  // Needed first, because CopyFileToVolume does not create missing directories.
  ASSERT_TRUE(engine().CreateVolumeDir(1, u"\\Data Folder"));
  ASSERT_TRUE(engine().CopyFileToVolume(1, Host("source data.bin").c_str(),
                                        u"\\Data Folder\\Copied File.bin", false))
      << error();
  VolumeEntryInfo entry;
  // Looked up in different case on purpose: the search ignores case, while the name comes back as
  // it was stored.
  ASSERT_TRUE(engine().GetVolumeDirEntryInfo(1, u"\\Data Folder\\copied file.BIN", entry));
  EXPECT_EQ(entry.Size, bytes.size());
  EXPECT_EQ(std::u16string(entry.Name), u"Copied File.bin");

  // The host file gets the volume's times as stored and its attributes.
  ASSERT_TRUE(engine().CopyFileFromVolume(1, Host("back.bin").c_str(),
                                          u"\\Data Folder\\Copied File.bin", false))
      << error();
  EXPECT_EQ(ReadWholeFile(Local("back.bin")), bytes);
  // Opened again to read the times from the host file itself. They are compared with the volume's
  // entry and not with the source, because FAT keeps write times in steps of two seconds.
  HANDLE back = CreateFileA(qvp::LinuxPathToHost(Local("back.bin")).c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(back, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION about;
  ASSERT_TRUE(GetFileInformationByHandle(back, &about));
  CloseHandle(back);
  EXPECT_EQ(about.ftLastWriteTime.dwLowDateTime, entry.LastWriteTime.dwLowDateTime);
  EXPECT_EQ(about.ftLastWriteTime.dwHighDateTime, entry.LastWriteTime.dwHighDateTime);

  ASSERT_TRUE(card_.Flush());
  if (!cardtest::HaveCheckers()) GTEST_SKIP() << "dosfstools, mtools or sfdisk missing";
  const auto fsck = card_.Fsck(1);
  EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
  const auto copied = card_.Mtools(1, "mcopy '::/Data Folder/Copied File.bin' '" + Local("mtools.bin") + "'");
  ASSERT_EQ(copied.exitCode, 0) << copied.output;
  EXPECT_EQ(ReadWholeFile(Local("mtools.bin")), bytes);
}

// Each refusal has its own error and must leave the volume as it was; replacing a file is then
// shown to work.
TEST_F(VolumeCommandsTest, CopyToVolumeRefusals) {
  WriteWholeFile(Local("one.txt"), PatternBytes(100, 1));
  WriteWholeFile(Local("two.txt"), PatternBytes(200, 2));
  // Puts 100 bytes in place as the existing target. The 200 bytes of two.txt tell the two apart
  // later.
  ASSERT_TRUE(engine().CopyFileToVolume(0, Host("one.txt").c_str(), u"\\ONE.TXT", false));
  // The first row is refused by the volume because the name is taken, the next three by the host
  // side, and the last by entering a directory that may not be created.
  const struct {
    const char* name;
    std::u16string source;
    const char16_t* path;
    bool overwrite;
    uint32_t error;
  } cases[] = {
      {"existing target", Host("two.txt"), u"\\ONE.TXT", false, ERROR_ALREADY_EXISTS},
      {"host folder", Host(""), u"\\FOLDER", true, ERROR_BAD_PATHNAME},
      {"missing host file", Host("missing.txt"), u"\\MISSING.TXT", true, ERROR_FILE_NOT_FOUND},
      {"missing host folder", Host("nowhere/x.txt"), u"\\X.TXT", true, ERROR_PATH_NOT_FOUND},
      {"missing volume directory", Host("two.txt"), u"\\NEW DIR\\TWO.TXT", true, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(engine().CopyFileToVolume(0, c.source.c_str(), c.path, c.overwrite)) << c.name;
    EXPECT_EQ(error(), c.error) << c.name;
  }
  VolumeEntryInfo entry;
  EXPECT_FALSE(engine().GetVolumeDirEntryInfo(0, u"\\NEW DIR", entry)) << "no directory is created";
  // The same copy that the first row refused now succeeds, because overwrite is set.
  ASSERT_TRUE(engine().CopyFileToVolume(0, Host("two.txt").c_str(), u"\\ONE.TXT", true));
  ASSERT_TRUE(engine().GetVolumeDirEntryInfo(0, u"\\ONE.TXT", entry));
  EXPECT_EQ(entry.Size, 200u);
  // A single name shows that the old entry was replaced and not joined by a second one, and that
  // no refused copy left an entry.
  EXPECT_EQ(ListCurrentDir(engine(), 0), (std::vector<std::u16string>{u"ONE.TXT"}));
  // With the directory bit as mask the file is filtered out, so the empty list also shows that
  // "\FOLDER" was not made.
  EXPECT_EQ(ListCurrentDir(engine(), 0, FILE_ATTRIBUTE_DIRECTORY), std::vector<std::u16string>{});
}

// The file is 4 GiB and 10 bytes long. Its low 32 bits alone say 10, so a copy that ignored the
// high part would seem to succeed with 10 bytes.
TEST_F(VolumeCommandsTest, HostFileOfFourGiBIsRefusedNotCut) {
  const std::string big = Local("big.bin");
  // truncate does not create files, so its failure shows that the test starts without one.
  ASSERT_EQ(truncate(big.c_str(), 0), -1);  // not there yet
  WriteWholeFile(big, {});
  // Extends the empty file without writing data, so on file systems with sparse files it takes
  // hardly any room.
  ASSERT_EQ(truncate(big.c_str(), (int64_t{1} << 32) + 10), 0);
  EXPECT_FALSE(engine().CopyFileToVolume(1, Host("big.bin").c_str(), u"\\BIG.BIN", false));
  // The volume refuses it, since a FAT directory entry has only 32 bits for the size.
  EXPECT_EQ(error(), uint32_t{ERROR_BAD_LENGTH});
  VolumeEntryInfo entry;
  // The refusal has to come before an entry is made.
  EXPECT_FALSE(engine().GetVolumeDirEntryInfo(1, u"\\BIG.BIN", entry));
}

// Checks the modifiers on the way to the volume and the resulting attributes on the way back.
TEST_F(VolumeCommandsTest, HostFileAttributesWithModifiers) {
  WriteWholeFile(Local("plain.txt"), PatternBytes(10, 3));
  // The host file starts with 0x20, archive. "+a -h +r +s" adds 0x01 and 0x04 to give 0x25; "+hs"
  // adds 0x02 and 0x04 to give 0x26; "+r-a" leaves just 0x01.
  const struct {
    const char16_t* modifiers;
    uint32_t attributes;
  } cases[] = {
      {nullptr, 0x20}, {u"", 0x20}, {u"+r-a", 0x01}, {u"+a -h +r +s", 0x25}, {u"+hs", 0x26},
  };
  for (const auto& c : cases) {
    // The first round creates "\Sub" and later rounds find it there. The fourth also replaces the
    // read-only file that the third one left on the volume.
    ASSERT_TRUE(engine().CopyHostFile(0, Host("plain.txt").c_str(), u"\\Sub\\PLAIN.TXT", c.modifiers,
                                      true, true))
        << error();
    VolumeEntryInfo entry;
    ASSERT_TRUE(engine().GetVolumeDirEntryInfo(0, u"\\Sub\\PLAIN.TXT", entry));
    EXPECT_EQ(entry.Attributes, c.attributes);
    ASSERT_TRUE(engine().CopyFileFromVolume(0, Host("attr.txt").c_str(), u"\\Sub\\PLAIN.TXT", true));
    // Compares read-only, hidden and system only; the archive bit is left out.
    EXPECT_EQ(GetFileAttributesA(qvp::LinuxPathToHost(Local("attr.txt")).c_str()) & 0x07,
              c.attributes & 0x07);
    // The next round replaces attr.txt, and CREATE_ALWAYS fails on a file that is read-only,
    // hidden or system.
    SetFileAttributesA(qvp::LinuxPathToHost(Local("attr.txt")).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// A failed copy may neither harm an existing host file nor leave a new one behind.
TEST_F(VolumeCommandsTest, CopyFromVolumeFailuresLeaveTheHostAlone) {
  WriteWholeFile(Local("keep.txt"), PatternBytes(50, 4));
  WriteWholeFile(Local("vol.txt"), PatternBytes(60, 5));
  ASSERT_TRUE(engine().CopyFileToVolume(0, Host("vol.txt").c_str(), u"\\VOL.TXT", false));
  ASSERT_TRUE(engine().CreateVolumeDir(0, u"\\DIR"));
  // In the rows with new.txt the host file is created before the volume path fails, so it has to
  // be removed again. The overwriting rows must fail before keep.txt is truncated.
  const struct {
    const char* name;
    std::string target;
    const char16_t* path;
    bool overwrite;
    uint32_t error;
    bool hostFileAfter;
  } cases[] = {
      {"existing host file", "keep.txt", u"\\VOL.TXT", false, ERROR_FILE_EXISTS, true},
      {"missing volume file", "new.txt", u"\\NONE.TXT", false, ERROR_FILE_NOT_FOUND, false},
      {"missing volume directory", "new.txt", u"\\NODIR\\VOL.TXT", false, ERROR_PATH_NOT_FOUND, false},
      {"volume directory", "new.txt", u"\\DIR", false, ERROR_OPEN_FAILED, false},
      {"missing volume file, overwriting", "keep.txt", u"\\NONE.TXT", true, ERROR_FILE_NOT_FOUND, true},
      {"volume directory, overwriting", "keep.txt", u"\\DIR", true, ERROR_OPEN_FAILED, true},
  };
  // The rows share new.txt: if one left it behind, the next would get ERROR_FILE_EXISTS instead of
  // its own error.
  for (const auto& c : cases) {
    EXPECT_FALSE(engine().CopyFileFromVolume(0, Host(c.target).c_str(), c.path, c.overwrite)) << c.name;
    EXPECT_EQ(error(), c.error) << c.name;
    EXPECT_EQ(access(Local(c.target).c_str(), F_OK) == 0, c.hostFileAfter) << c.name;
  }
  // Still the original 50 bytes after three failed copies onto it, two of them with overwrite set.
  EXPECT_EQ(ReadWholeFile(Local("keep.txt")), PatternBytes(50, 4));
  // A valid volume path replaces the file, so the refusals above were not caused by the host file.
  ASSERT_TRUE(engine().CopyFileFromVolume(0, Host("keep.txt").c_str(), u"\\VOL.TXT", true));
  EXPECT_EQ(ReadWholeFile(Local("keep.txt")), PatternBytes(60, 5));
}

// Deleting has to give back the clusters as well as remove the name.
TEST_F(VolumeCommandsTest, DeleteVolumeFile) {
  // The file must not be empty, because an empty one holds no clusters and free space would not
  // grow.
  WriteWholeFile(Local("gone.txt"), PatternBytes(5000, 6));
  ASSERT_TRUE(engine().CopyFileToVolume(1, Host("gone.txt").c_str(), u"\\A Long File Name.txt", false));
  VolumeInfoRecord before;
  ASSERT_TRUE(engine().GetVolumeInfo(1, before));
  // The long name is found in different case, as in a lookup.
  ASSERT_TRUE(engine().DeleteVolumeFile(1, u"\\a long file name.TXT")) << error();
  VolumeInfoRecord after;
  ASSERT_TRUE(engine().GetVolumeInfo(1, after));
  EXPECT_GT(after.FreeSize, before.FreeSize);
  // A second delete finds nothing, so the entry is really gone.
  EXPECT_FALSE(engine().DeleteVolumeFile(1, u"\\A Long File Name.txt"));
  EXPECT_EQ(error(), uint32_t{ERROR_FILE_NOT_FOUND});
  ASSERT_TRUE(card_.Flush());
  if (!cardtest::HaveCheckers()) GTEST_SKIP() << "dosfstools, mtools or sfdisk missing";
  // fsck.fat would report clusters left without an owner or pieces of the long name still in the
  // directory.
  const auto fsck = card_.Fsck(1);
  EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
}

}  // namespace

namespace {

TEST_F(VolumeCommandsTest, UnreadableFileSystemAnswersNotDosDisk) {
  // Volume 1 loses its boot sector and is mounted again, as when a damaged card is opened.
  const std::vector<uint8_t> zeros(512, 0);
  uint32_t length = 512;
  ASSERT_TRUE(engine().WriteRaw(zeros.data(), length, engine().GetPartition(1)->AbsoluteStart));
  engine().AdoptVolume(1, nullptr);  // the old volume goes unflushed
  std::unique_ptr<Volume> volume = engine().CreateVolume(FormatFat, engine().GetVolumePreset(1));
  ASSERT_NE(volume, nullptr);
  // Mounting succeeds even without a boot sector; the damage shows only when a command needs the
  // file system.
  ASSERT_TRUE(volume->Mount(1));
  engine().AdoptVolume(1, std::move(volume));
  WriteWholeFile(Local("a.bin"), PatternBytes(10, 1));
  VolumeInfoRecord info;
  VolumeCheckRecord check;
  VolumeEntryInfo entry;
  // Commands that read and commands that write must give the same error, whichever part of the
  // file system they ask for first.
  const std::vector<std::pair<const char*, std::function<bool()>>> commands = {
      {"GetVolumeInfo", [&] { return engine().GetVolumeInfo(1, info); }},
      {"CheckVolume", [&] { return engine().CheckVolume(1, check); }},
      {"FindNextVolumeDirEntry", [&] { return engine().FindNextVolumeDirEntry(1, true, 0, entry); }},
      {"CreateVolumeDir", [&] { return engine().CreateVolumeDir(1, u"\\A"); }},
      {"CopyFileToVolume", [&] { return engine().CopyFileToVolume(1, Host("a.bin").c_str(), u"\\A", true); }},
      {"CopyFileFromVolume", [&] { return engine().CopyFileFromVolume(1, Host("b.bin").c_str(), u"\\A", false); }},
  };
  for (const auto& [name, command] : commands) {
    engine().SetError(1);
    EXPECT_FALSE(command()) << name;
    EXPECT_EQ(error(), uint32_t{ERROR_NOT_DOS_DISK}) << name;
  }
  // Without overwrite the host file is created before the volume is read, so its absence shows
  // that the failed copy cleaned up.
  EXPECT_NE(access(Local("b.bin").c_str(), F_OK), 0);
  // Volume 0 is untouched.
  ASSERT_TRUE(engine().GetVolumeInfo(0, info));
}

}  // namespace
