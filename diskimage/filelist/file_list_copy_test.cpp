// File list copies onto volumes formatted by the library, read back by fsck.fat, mtools and sfdisk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "filelist/testing/formatted_card.h"
#include "partition/partition_test_support.h"
#include "qv/codepage.h"
#include "qv/fileapi.h"
#include "qv/winerror.h"

namespace {

using fattest::PatternBytes;
using fattest::ReadWholeFile;
using fattest::RunTool;
using fattest::WriteWholeFile;

// Drives CopyFilesToDiskImage with list texts built from host files and checks the result twice:
// through the engine's own directory lookups and, where the tools exist, through outside programs
// reading the flushed disk file. The fixture's Local and Host give the same host file as a path
// for the shell and for a list. The tests follow the stages of a copy: parsing refuses a bad list
// as a whole, sorting fixes the order of the jobs, and running them stops at or skips failures.
// ProgressLog stands in for a user interface, recording progress and cancelling on request.
struct ProgressLog {
  std::vector<std::pair<uint64_t, uint64_t>> reports;
  int cancelAfter = -1;  // returns false from this report on
  static bool Record(void* context, uint64_t position, uint64_t total) {
    auto* log = static_cast<ProgressLog*>(context);
    log->reports.emplace_back(position, total);
    // The size already includes the report just added: with cancelAfter 0 the first report
    // compares 1 <= 0 and cancels at once. A negative value lets the copy run to its end.
    return log->cancelAfter < 0 || static_cast<int>(log->reports.size()) <= log->cancelAfter;
  }
};

class FileListCopyTest : public cardtest::CardTest {
 protected:
  // Takes the list by value because parsing cuts the text in place; the caller's string stays
  // whole.
  bool Copy(std::u16string list, bool overwrite, bool skipErrors) {
    return engine().CopyFilesToDiskImage(list.data(), overwrite, skipErrors);
  }
  bool Exists(uint32_t volumeNum, const char16_t* path) {
    VolumeEntryInfo entry;
    return engine().GetVolumeDirEntryInfo(volumeNum, path, entry);
  }
  // 0xFFFFFFFF marks a failed lookup and cannot equal an exact value such as 0x22.
  uint32_t Attributes(uint32_t volumeNum, const char16_t* path) {
    VolumeEntryInfo entry;
    return engine().GetVolumeDirEntryInfo(volumeNum, path, entry) ? entry.Attributes : 0xFFFFFFFF;
  }
};

TEST_F(FileListCopyTest, HostTreeWithPatternsAndModifiersReadsBackExactly) {
  const std::vector<std::pair<std::string, size_t>> files = {
      {"TREE/BOOT.INI", 300},
      {"TREE/A rather long file name with spaces.document", 70000},
      {"TREE/lower case.txt", 1},
      {"TREE/Program Files/Velmar Tools/tool.exe", 200000},
      {"TREE/Program Files/Velmar Tools/readme first.txt", 0},
      {"TREE/LOGS/older.LOG", 4000},
      {"TREE/LOGS/kept.txt", 10},
      {"TREE/system.LOG", 5000},
  };
  RunTool("mkdir -p '" + Local("TREE/Program Files/Velmar Tools") + "' '" + Local("TREE/LOGS") +
          "' '" + Local("TREE/Empty Folder/Empty Inside") + "' '" + Local("TREE/Another Empty") + "'");
  // Comes to 279311 bytes. The lists copy system.LOG (5000) and BOOT.INI (300) a second time, so
  // the overall total expected below is 284611; folders and the missing file add nothing.
  uint64_t treeBytes = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    // A different seed per file gives each non-empty one its own contents, so files swapped during
    // the copy would show up in the comparison.
    WriteWholeFile(Local(files[i].first), PatternBytes(files[i].second, uint32_t(i + 1)));
    treeBytes += files[i].second;
  }
  // "|" parts the entries, and "/" parts destination, source and modifiers. The pattern "*" takes
  // subfolders along, while "*.LOG" stays in its own folder and so leaves out LOGS/older.LOG.
  const std::u16string list = u"0:\\*/" + Host("TREE/*") +                             // whole tree
                              u"|1:\\LOGS\\*/" + Host("TREE/*.LOG") + u"/+r-a" +       // one level
                              u"|1:\\Single\\Renamed File.txt/" + Host("TREE/BOOT.INI") + u"/+h" +
                              u"|1:\\Made Here\\Inner\\" +                             // directory
                              u"|1:\\Gone.txt/" + Host("TREE/missing.txt");            // dropped
  ProgressLog progress;
  engine().SetProgressCallback(&ProgressLog::Record, &progress);
  ASSERT_TRUE(Copy(list, false, false)) << error();

  // One overall total: every file's bytes, positions only growing up to it.
  const uint64_t total = treeBytes + 5000 + 300;
  ASSERT_FALSE(progress.reports.empty());
  uint64_t last = 0;
  for (const auto& [position, reportTotal] : progress.reports) {
    EXPECT_EQ(reportTotal, total);
    EXPECT_GE(position, last);
    last = position;
  }
  EXPECT_EQ(last, total);
  // The closing progress report of the operation sets the total back to 0.
  EXPECT_EQ(engine().OverallTotal(), 0u);

  // The copy starts with the archive bit 0x20; "+r-a" adds 0x01 and takes 0x20 away. In the next
  // line "+h" adds 0x02 to it, giving 0x22.
  EXPECT_EQ(Attributes(1, u"\\LOGS\\system.LOG"), 0x01u);
  EXPECT_EQ(Attributes(1, u"\\Single\\Renamed File.txt"), 0x22u);
  EXPECT_EQ(Attributes(1, u"\\Made Here\\Inner") & 0x10, 0x10u);
  EXPECT_FALSE(Exists(1, u"\\LOGS\\LOGS"));
  EXPECT_FALSE(Exists(1, u"\\Gone.txt"));
  EXPECT_EQ(Attributes(0, u"\\Empty Folder\\Empty Inside") & 0x10, 0x10u);

  // Pins the card's layout, so that the copies are known to have met both a FAT16 and a FAT32
  // volume.
  EXPECT_EQ(static_cast<FatVolume*>(engine().MountedVolume(0))->fatType_, uint32_t{Fat16});
  EXPECT_EQ(static_cast<FatVolume*>(engine().MountedVolume(1))->fatType_, uint32_t{Fat32});
  // The outside tools open the disk file by its path, so pending writes have to reach it first.
  ASSERT_TRUE(card_.Flush()) << error();
  if (!cardtest::HaveCheckers()) GTEST_SKIP() << "dosfstools, mtools or sfdisk missing";
  std::vector<qvparttest::SfdiskPartition> partitions;
  std::string dump;
  ASSERT_TRUE(qvparttest::SfdiskDump(card_.Path(), partitions, dump)) << dump;
  for (uint32_t n = 0; n < 2; ++n) {
    VolumeInfoRecord info;
    ASSERT_TRUE(engine().GetVolumeInfo(n, info));
    // sfdisk prints the type in lower-case hex without a leading zero, so 0x0C has to be looked
    // for as "type=c".
    EXPECT_NE(dump.find("type=" + [](uint32_t t) {
                char hex[8];
                snprintf(hex, sizeof(hex), "%x", t);
                return std::string(hex);
              }(info.PartitionType)),
              std::string::npos)
        << dump;
    const auto fsck = card_.Fsck(n);
    EXPECT_EQ(fsck.exitCode, 0) << "volume " << n << ": " << fsck.output;
  }
  // The whole of volume 0 equals the host tree, empty folders included.
  ASSERT_EQ(RunTool("mkdir -p '" + Local("OUT0") + "'").exitCode, 0);
  const auto copied = card_.Mtools(0, "mcopy -s -n -m '::/*' '" + Local("OUT0") + "/'");
  ASSERT_EQ(copied.exitCode, 0) << copied.output;
  // diff -r also reports names present on one side alone, which is how a lost empty folder would
  // be noticed.
  const auto diff = RunTool("diff -r '" + Local("TREE") + "' '" + Local("OUT0") + "'");
  EXPECT_EQ(diff.exitCode, 0) << diff.output;
  const auto log = card_.Mtools(1, "mtype ::/LOGS/system.LOG");
  // system.LOG is the eighth entry of files, hence seed 8.
  EXPECT_EQ(std::vector<uint8_t>(log.output.begin(), log.output.end()), PatternBytes(5000, 8));
  const auto listing = card_.Mtools(1, "mdir -/ -a -b ::/");
  for (const char* path : {"::/LOGS/system.LOG", "::/Single/Renamed File.txt", "::/Made Here/Inner/"}) {
    EXPECT_NE(listing.output.find(path), std::string::npos) << path << "\n" << listing.output;
  }
  const auto attributes = card_.Mtools(1, "mattrib ::/LOGS/system.LOG");
  EXPECT_NE(attributes.output.find("  R  "), std::string::npos) << attributes.output;
  // The path has no capital A of its own, so one in the output would be the archive letter.
  EXPECT_EQ(attributes.output.find("A"), std::string::npos) << attributes.output;
}

TEST_F(FileListCopyTest, SkipErrorsGoesOnAndKeepsTheLastFailure) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteWholeFile(Local(name), PatternBytes(64, 9));
  // Puts B.TXT on both volumes beforehand, so without overwrite the middle one of three jobs
  // fails.
  for (uint32_t volumeNum : {0u, 1u}) {
    ASSERT_TRUE(engine().CopyFileToVolume(volumeNum, Host("b.txt").c_str(), u"\\B.TXT", false));
  }
  const auto List = [&](uint32_t volumeNum) {
    const std::u16string v = volumeNum == 0 ? u"0:" : u"1:";
    return v + u"\\A.TXT/" + Host("a.txt") + u"|" + v + u"\\B.TXT/" + Host("b.txt") + u"|" + v +
           u"\\C.TXT/" + Host("c.txt");
  };
  // Without skipping, the run ends at B.TXT: A.TXT is already copied and C.TXT is not reached.
  EXPECT_FALSE(Copy(List(0), false, false));
  EXPECT_EQ(error(), uint32_t{ERROR_ALREADY_EXISTS});
  EXPECT_TRUE(Exists(0, u"\\A.TXT"));
  EXPECT_FALSE(Exists(0, u"\\C.TXT"));

  EXPECT_FALSE(Copy(List(1), false, true));
  EXPECT_EQ(error(), uint32_t{ERROR_ALREADY_EXISTS});
  EXPECT_TRUE(Exists(1, u"\\A.TXT"));
  EXPECT_TRUE(Exists(1, u"\\C.TXT"));

  // The run goes on in sorted order; the failure kept is the last one met.
  const std::u16string tooLong(300, u'N');
  // "." (0x2E) sorts before "A" (0x41), so B.TXT fails first and the overlong name under BAD
  // second; its error is the one kept, although \Y succeeds afterwards.
  EXPECT_FALSE(Copy(u"0:\\Y\\|0:\\BAD\\" + tooLong + u"\\|0:\\B.TXT/" + Host("b.txt"), false, true));
  EXPECT_EQ(error(), uint32_t{ERROR_INVALID_NAME});
  EXPECT_TRUE(Exists(0, u"\\Y"));
  // Now the overlong name sorts first, under A, and the existing B.TXT is the last failure.
  EXPECT_FALSE(Copy(u"0:\\A\\" + tooLong + u"\\|0:\\B.TXT/" + Host("b.txt"), false, true));
  EXPECT_EQ(error(), uint32_t{ERROR_ALREADY_EXISTS});
  // A volume without a file system fails its jobs with 2.
  EXPECT_FALSE(Copy(u"2:\\X\\|0:\\Z\\", false, true));
  EXPECT_EQ(error(), uint32_t{ERROR_FILE_NOT_FOUND});
  // Jobs sort by volume number first, so \Z on volume 0 is made before the job on volume 2 fails,
  // although it is listed second.
  EXPECT_TRUE(Exists(0, u"\\Z"));

  EXPECT_TRUE(Copy(List(1), true, false)) << error();
}

TEST_F(FileListCopyTest, NothingIsCopiedWhenTheListIsBad) {
  WriteWholeFile(Local("a.txt"), PatternBytes(64, 9));
  // The last entry has neither a source nor a closing backslash. Parsing ends before the first job
  // runs, so the two good entries in front leave nothing behind, and skipErrors does not help.
  EXPECT_FALSE(Copy(u"\\A.TXT/" + Host("a.txt") + u"|\\DIR\\|\\NO SLASH", false, true));
  EXPECT_EQ(error(), uint32_t{ERROR_BAD_PATHNAME});
  EXPECT_FALSE(Exists(0, u"\\A.TXT"));
  EXPECT_FALSE(Exists(0, u"\\DIR"));
  // A list without jobs is a success: the run loop has nothing to fail on. The next call gets
  // there by a missing source file, which adds no job.
  EXPECT_TRUE(Copy(u"", false, false));
  EXPECT_TRUE(Copy(u"\\A.TXT/" + Host("missing.txt"), false, false));
  EXPECT_FALSE(Exists(0, u"\\A.TXT"));
}

TEST_F(FileListCopyTest, CancelEndsTheRunEvenWhenSkippingErrors) {
  WriteWholeFile(Local("a.txt"), PatternBytes(64, 9));
  ProgressLog progress;
  progress.cancelAfter = 0;
  engine().SetProgressCallback(&ProgressLog::Record, &progress);
  // \A.TXT sorts first and is the job that gets cancelled; \Z would need no host file, so its
  // absence shows that the run really ended.
  EXPECT_FALSE(Copy(u"\\A.TXT/" + Host("a.txt") + u"|\\Z\\", false, true));
  EXPECT_EQ(error(), uint32_t{ERROR_CANCELLED});
  EXPECT_FALSE(Exists(0, u"\\A.TXT"));
  EXPECT_FALSE(Exists(0, u"\\Z"));
  EXPECT_EQ(engine().OverallTotal(), 0u);
}

// Host trees whose names would lead a copy out of its folder, or whose links lead back into it:
// the call is refused before anything is copied and says why; nothing outside the source folder
// reaches the volume.
TEST_F(FileListCopyTest, HostileHostTreesAreRefusedBeforeAnythingIsCopied) {
  // Linux allows backslashes and colons in file names, whereas a list path treats them as
  // separators, so such a name could redirect a copy.
  struct Case {
    const char* what;
    std::vector<std::string> commands;  // run in the host folder; DATA is the source folder
    const char* pattern;                // the source, in DATA
    uint32_t error;
  } cases[] = {
      {"a file named ..\\secret.txt", {"touch 'DATA/..\\secret.txt'"}, "*", ERROR_INVALID_NAME},
      {"the same through a file pattern", {"touch 'DATA/..\\secret.txt'"}, "*.txt",
       ERROR_INVALID_NAME},
      {"a folder named ..\\..\\x", {"mkdir -p 'DATA/..\\..\\x'", "touch 'DATA/..\\..\\x/f'"}, "*",
       ERROR_INVALID_NAME},
      {"a file named a\\b", {"touch 'DATA/a\\b'"}, "*", ERROR_INVALID_NAME},
      {"a file named c:secret.txt", {"touch 'DATA/c:secret.txt'"}, "*", ERROR_INVALID_NAME},
      {"a link to its own folder", {"mkdir -p DATA/sub", "ln -s .. DATA/sub/loop"}, "*",
       ERROR_CANT_RESOLVE_FILENAME},
      {"a link to the folder itself", {"ln -s . DATA/self"}, "*", ERROR_CANT_RESOLVE_FILENAME},
      {"a link to the folder's parent", {"ln -s .. DATA/up"}, "*", ERROR_CANT_RESOLVE_FILENAME},
  };
  for (const Case& c : cases) {
    RunTool("rm -rf '" + Local("DATA") + "' && mkdir -p '" + Local("DATA") + "'");
    // Lies beside DATA, where a followed "..\secret.txt" would find it; plain.txt is harmless and
    // shows that one bad name refuses the whole list.
    WriteWholeFile(Local("secret.txt"), PatternBytes(100, 5));
    WriteWholeFile(Local("DATA/plain.txt"), PatternBytes(100, 6));
    for (const std::string& command : c.commands) {
      ASSERT_EQ(RunTool("cd '" + folder_.Path() + "' && " + command).exitCode, 0) << c.what;
    }
    const std::u16string list = u"0:\\T\\*/" + Host("DATA") + u"\\" + qvp::ToWide(c.pattern);
    // Overwriting and skipping are both on, yet neither can let the copy through, because the
    // refusal comes from parsing and not from a job.
    EXPECT_FALSE(Copy(list, true, true)) << c.what;
    // A link fails once a folder already on the walk is entered again. DATA/self does so at once;
    // DATA/up first leads to the parent folder, and DATA is met again below it.
    EXPECT_EQ(error(), c.error) << c.what;
    for (const char16_t* path : {u"\\T", u"\\secret.txt", u"\\T\\plain.txt"}) {
      EXPECT_FALSE(Exists(0, path)) << c.what;
    }
  }
  // The plain tree alone copies.
  RunTool("rm -rf '" + Local("DATA") + "' && mkdir -p '" + Local("DATA") + "'");
  WriteWholeFile(Local("DATA/plain.txt"), PatternBytes(100, 6));
  // The same target and pattern now succeed, so the refusals above came from the added names and
  // links.
  EXPECT_TRUE(Copy(u"0:\\T\\*/" + Host("DATA") + u"\\*", true, false)) << error();
  EXPECT_TRUE(Exists(0, u"\\T\\plain.txt"));
}

}  // namespace
