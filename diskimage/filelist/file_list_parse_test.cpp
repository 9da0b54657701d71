// Parsing file lists into copy jobs, with host files found through the platform layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/disk_image_engine.h"
#include "fat/testing/fat_test_disk.h"
#include "filelist/copy_job_list.h"
#include "qv/codepage.h"
#include "qv/fileapi.h"
#include "qv/winerror.h"

namespace {

using fattest::PatternBytes;
using fattest::RunTool;
using fattest::TempFolder;
using fattest::WriteWholeFile;

// Feeds file lists to CopyJobList and compares the resulting jobs by value. The fixture builds a
// small host tree, Parse runs a list against it, and Jobs turns the stored records into Job values
// for comparison. Host files are really opened and searched, so paths go through Host to get their
// Windows form. Tests of whole pattern walks sort first, because a host search promises no order.
struct Job {
  uint32_t volume;
  std::u16string destination, source, modifiers;
  bool operator==(const Job&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so a failed comparison shows readable
// jobs and not raw bytes.
void PrintTo(const Job& job, std::ostream* out) {
  *out << "{" << job.volume << ", " << qvp::FromWide(job.destination) << ", "
       << qvp::FromWide(job.source) << ", " << qvp::FromWide(job.modifiers) << "}";
}

// A CopyJob holds offsets into the list's text store, so the texts are looked up here to make jobs
// from different lists comparable.
std::vector<Job> Jobs(const CopyJobList& list) {
  std::vector<Job> jobs;
  for (uint32_t i = 0; i < list.JobCount(); ++i) {
    const CopyJob& job = list.Job(i);
    jobs.push_back({job.VolumeNum, list.Text(job.Destination), list.Text(job.Source),
                    list.Text(job.Modifiers)});
  }
  return jobs;
}

class FileListParseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty folder path, Local would give "/DATA/..." and the setup would write at the
    // root of the file system.
    ASSERT_FALSE(folder_.Path().empty());
    // DATA: two files, a log, a subfolder with a file and an empty folder two levels down.
    RunTool("mkdir -p '" + Local("DATA/Sub Folder/Empty/Deeper") + "' '" + Local("DATA/Empty Top") + "'");
    WriteWholeFile(Local("DATA/first.txt"), PatternBytes(100, 1));
    WriteWholeFile(Local("DATA/Second File.bin"), PatternBytes(2000, 2));
    WriteWholeFile(Local("DATA/app.LOG"), PatternBytes(30, 3));
    WriteWholeFile(Local("DATA/Sub Folder/inner.log"), PatternBytes(400, 4));
  }
  std::string Local(const std::string& name) const { return folder_.Path() + "/" + name; }
  // The Windows form of a path below the test folder ("/" becomes "\").
  std::u16string Host(const std::string& name) const {
    return qvp::ToWide(qvp::LinuxPathToHost(Local(name)));
  }
  // Takes the text by value because the parser writes terminators into it. Repeated calls in one
  // test add to the same list_.
  bool Parse(std::u16string text) { return list_.ParseFileList(text.data()); }

  TempFolder folder_;
  DiskImageEngine engine_;
  // Declared after engine_, which must exist before the list is built on it and outlive it.
  CopyJobList list_{engine_};
};

TEST_F(FileListParseTest, EntryKinds) {
  const std::u16string file = Host("DATA/first.txt");
  // Covers the volume prefix too: 300 keeps only its low byte (300 - 256 = 44), the blanks before
  // 7 are skipped, and "x" has no digits and gives 0.
  ASSERT_TRUE(Parse(u"\\SUB\\|2:\\A\\B.TXT/" + file + u"/+r-a|  7:\\SEVEN\\|300:\\X\\|x:\\ZERO\\"))
      << engine_.GetError();
  EXPECT_EQ(Jobs(list_), (std::vector<Job>{{0, u"\\SUB\\", u"", u""},
                                           {2, u"\\A\\B.TXT", file, u"+r-a"},
                                           {7, u"\\SEVEN\\", u"", u""},
                                           {44, u"\\X\\", u"", u""},
                                           {0, u"\\ZERO\\", u"", u""}}));
  // Only first.txt has content to copy; the four directory entries add no bytes.
  EXPECT_EQ(list_.ByteCount(), 100u);
}

TEST_F(FileListParseTest, ModifiersKeepFurtherSlashes) {
  const std::u16string file = Host("DATA/first.txt");
  ASSERT_TRUE(Parse(u"\\F.TXT/" + file + u"/+r/-a/x"));
  EXPECT_EQ(Jobs(list_), (std::vector<Job>{{0, u"\\F.TXT", file, u"+r/-a/x"}}));
}

TEST_F(FileListParseTest, ListEndsAtTheFirstEmptyEntry) {
  // The parse stops at "||", so "\C" is never reached. It would be refused otherwise, since it has
  // neither a source nor a closing backslash.
  ASSERT_TRUE(Parse(u"\\A\\||\\B\\|\\C"));
  EXPECT_EQ(Jobs(list_), (std::vector<Job>{{0, u"\\A\\", u"", u""}}));
  CopyJobList again(engine_);
  // A closing "|" leaves the next entry at the terminator of the text, which ends the loop
  // normally.
  std::u16string text = u"\\A\\|";
  ASSERT_TRUE(again.ParseFileList(text.data()));
  EXPECT_EQ(again.JobCount(), 1u);
}

TEST_F(FileListParseTest, DestinationsThatDoNotFitTheirKind) {
  const std::u16string file = Host("DATA/first.txt");
  const std::u16string refused[] = {
      u"\\SUB",                     // a directory entry must end with "\"
      u"\\SUB\\/" + file,           // a file entry must not
      u"3:",                        // empty destination
      u"/" + file,                  // empty destination with a source
      u"\\OK\\|\\BAD",              // a later entry fails the whole parse
  };
  for (const std::u16string& text : refused) {
    CopyJobList list(engine_);
    std::u16string copy = text;
    // A different code is set before each case, so an error left by the previous one cannot
    // satisfy the check below.
    engine_.SetError(1);
    EXPECT_FALSE(list.ParseFileList(copy.data())) << qvp::FromWide(text);
    EXPECT_EQ(engine_.GetError(), uint32_t{ERROR_BAD_PATHNAME}) << qvp::FromWide(text);
  }
}

TEST_F(FileListParseTest, SingleSourcesThatAreNoFilesAddNothing) {
  const std::u16string sources[] = {Host("DATA/missing.txt"), Host("NOWHERE/missing.txt"),
                                    Host("DATA/Sub Folder")};
  // All three sources go into the same list_, so the zero counts afterwards hold for a missing
  // file, a missing folder and a directory alike.
  for (const std::u16string& source : sources) {
    ASSERT_TRUE(Parse(u"\\TARGET.TXT/" + source)) << qvp::FromWide(source);
  }
  EXPECT_EQ(list_.JobCount(), 0u);
  EXPECT_EQ(list_.ByteCount(), 0u);
}

TEST_F(FileListParseTest, StarPatternWalksSubfoldersAndKeepsEmptyOnes) {
  ASSERT_TRUE(Parse(u"0:\\*/" + Host("DATA/*") + u"/+a")) << engine_.GetError();
  list_.SortCopyJobs();
  const std::u16string d = Host("DATA/");
  // Capitals sort before small letters, so "app.LOG" follows "Sub Folder". "Sub Folder\Empty" has
  // no job of its own: the job for "Deeper" already raised the count, and only a folder whose walk
  // adds nothing gets a directory job.
  EXPECT_EQ(Jobs(list_), (std::vector<Job>{
                             {0, u"\\Empty Top\\", u"", u"+a"},
                             {0, u"\\Second File.bin", d + u"Second File.bin", u"+a"},
                             {0, u"\\Sub Folder\\Empty\\Deeper\\", u"", u"+a"},
                             {0, u"\\Sub Folder\\inner.log", d + u"Sub Folder\\inner.log", u"+a"},
                             {0, u"\\app.LOG", d + u"app.LOG", u"+a"},
                             {0, u"\\first.txt", d + u"first.txt", u"+a"},
                         }));
  EXPECT_EQ(list_.ByteCount(), 100u + 2000u + 30u + 400u);
}

TEST_F(FileListParseTest, FilePatternTakesMatchingFilesOnly) {
  // "*.LOG" is not a bare "*", so the search stays in DATA and does not enter "Sub Folder", where
  // inner.log lies.
  ASSERT_TRUE(Parse(u"1:\\LOGS\\*/" + Host("DATA/*.LOG"))) << engine_.GetError();
  EXPECT_EQ(Jobs(list_), (std::vector<Job>{{1, u"\\LOGS\\app.LOG", Host("DATA/app.LOG"), u""}}));
  EXPECT_EQ(list_.ByteCount(), 30u);
  CopyJobList none(engine_);
  // A pattern without a match and a folder that does not exist both count as missing, so the parse
  // goes on and succeeds.
  std::u16string text = u"1:\\LOGS\\*/" + Host("DATA/*.none") + u"|\\X\\*/" + Host("NOWHERE/*");
  ASSERT_TRUE(none.ParseFileList(text.data()));
  EXPECT_EQ(none.JobCount(), 0u);
}

TEST_F(FileListParseTest, SortByVolumeThenCaseSensitivePath) {
  // The two "\B\" entries must both survive, since sorting removes no duplicates. "\B\" comes
  // before "\B\C\" because a text sorts ahead of its own extensions.
  ASSERT_TRUE(Parse(u"2:\\a\\|1:\\b\\|1:\\B\\|1:\\a\\|0:\\z\\|1:\\B\\C\\|1:\\B\\"));
  list_.SortCopyJobs();
  std::vector<Job> expected = {{0, u"\\z\\", u"", u""},  {1, u"\\B\\", u"", u""},
                               {1, u"\\B\\", u"", u""},  {1, u"\\B\\C\\", u"", u""},
                               {1, u"\\a\\", u"", u""},  {1, u"\\b\\", u"", u""},
                               {2, u"\\a\\", u"", u""}};
  EXPECT_EQ(Jobs(list_), expected);
}

TEST_F(FileListParseTest, SortIsCompleteForLongLists) {
  // More jobs than a pass-capped bubble sort would fully order, last one first.
  constexpr int kJobs = 10010;
  std::u16string text;
  // Adding 100000 gives each number six digits, so text order equals number order. Counting down
  // puts the list in exactly reversed order.
  for (int i = kJobs - 1; i >= 0; --i) {
    text += u"\\D" + qvp::ToWide(std::to_string(100000 + i)) + u"\\|";
  }
  ASSERT_TRUE(Parse(text)) << engine_.GetError();
  ASSERT_EQ(list_.JobCount(), uint32_t{kJobs});
  list_.SortCopyJobs();
  for (uint32_t i = 0; i < list_.JobCount(); ++i) {
    ASSERT_EQ(list_.Text(list_.Job(i).Destination),
              u"\\D" + qvp::ToWide(std::to_string(100000 + i)) + u"\\")
        << i;
  }
}

TEST(VolumeNumber, ReadLikeTheStandardConversion) {
  // "4294967296" is one above the 32-bit range and is capped at 0xFFFFFFFF, whose low byte is 255,
  // while "256" fits and wraps to 0. "1 2" stops at the blank after the first digit.
  const struct {
    const char16_t* text;
    uint8_t expected;
  } cases[] = {{u"0", 0},  {u"1", 1},      {u"300", 44},      {u"  12", 12},   {u"\t3x", 3},
               {u"", 0},   {u"abc", 0},    {u"+5", 5},        {u"-1", 255},    {u"4294967296", 255},
               {u"255", 255}, {u"256", 0}, {u"1 2", 1}};
  for (const auto& c : cases) {
    const std::u16string text = c.text;
    EXPECT_EQ(ParseVolumeNumber(text.data(), text.data() + text.size()), c.expected)
        << qvp::FromWide(text);
  }
}

}  // namespace
