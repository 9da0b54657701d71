#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/plain_lz77_decoder.h"
#include "testing/sample_data.h"
#include "testing/child_process.h"
#include "testing/full_folder.h"
#include "testing/temp_folder.h"
#include "qv/fileapi.h"
#include "xprs/compress_file.h"

namespace {

const char kOuterReadFailed[] = "\nCeCompressEncodeFile: OpenForReading() failed\n";
const char kOuterWriteFailed[] = "\nCeCompressEncodeFile: OpenForWriting() failed\n";
const char kFwriteFailed[] = "\nCeCompressEncodeFile: fwrite() failed\n";

class CompressFileFailure : public ::testing::Test {
 protected:
  struct Outcome {
    int result;
    std::string printed;
  };
  Outcome Run(const char* source, const char* destination) {
    ::testing::internal::CaptureStdout();
    int result = CeCompressEncodeFile(source, destination);
    return {result, ::testing::internal::GetCapturedStdout()};
  }
  bool Exists(const std::string& path) { return std::filesystem::exists(path); }
  // Compresses in a child process whose files cannot grow past limit bytes; the limit applies to
  // files only, not to the pipe that collects what is printed.
  qvtest::ChildOutcome CompressWithFileSizeLimit(rlim_t limit) {
    return qvtest::RunInChild([&] {
      signal(SIGXFSZ, SIG_IGN);
      rlimit fileSize{limit, limit};
      setrlimit(RLIMIT_FSIZE, &fileSize);
      return CeCompressEncodeFile(source_.c_str(), destination_.c_str());
    });
  }

  qvc_test::TempFolder folder_;
  std::string source_ = folder_.Path("NK.BIN");
  std::string destination_ = folder_.Path("NK.CMP");
};

TEST_F(CompressFileFailure, MissingPaths) {
  qvc_test::WriteBytes(source_, {1, 2, 3});
  for (auto [src, dst] : {std::pair<const char*, const char*>{nullptr, destination_.c_str()},
                          {source_.c_str(), nullptr},
                          {nullptr, nullptr}}) {
    auto outcome = Run(src, dst);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.printed, "\nCeCompressEncodeFile: bad arguments\n");
  }
  EXPECT_FALSE(Exists(destination_));
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(CompressFile(nullptr, nullptr), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nCeCompressEncodeFile: bad arguments\n");
}

TEST_F(CompressFileFailure, InnerOpenersCheckTheirArguments) {
  FILE* file = nullptr;
  DWORD size = 0;
  struct Case {
    int result;
    std::string printed;
  };
  auto reading = [&](const char* p, FILE** f, DWORD* s) {
    ::testing::internal::CaptureStdout();
    int r = OpenForReading(p, f, s);
    return Case{r, ::testing::internal::GetCapturedStdout()};
  };
  for (auto c : {reading(nullptr, &file, &size), reading("x", nullptr, &size), reading("x", &file, nullptr)}) {
    EXPECT_EQ(c.result, 1);
    EXPECT_EQ(c.printed, "OpenForReading: bad arguments\n");
  }
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(OpenForWriting(nullptr, &file), 1);
  EXPECT_EQ(OpenForWriting("x", nullptr), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "OpenForWriting: bad arguments\nOpenForWriting: bad arguments\n");
}

TEST_F(CompressFileFailure, SourceThatCannotBeOpenedLeavesTheDestinationAlone) {
  std::filesystem::create_directory(folder_.Path("folder"));
  qvc_test::WriteBytes(destination_, {9, 9, 9});
  for (const std::string& source : {folder_.Path("missing.bin"), folder_.Path("folder")}) {
    auto outcome = Run(source.c_str(), destination_.c_str());
    EXPECT_EQ(outcome.result, 1) << source;
    EXPECT_EQ(outcome.printed, std::string("OpenForReading: fopen() failed\n") + kOuterReadFailed) << source;
    EXPECT_EQ(qvc_test::FileBytes(destination_), (std::vector<uint8_t>{9, 9, 9}));
  }
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(CompressFile(folder_.Path("missing.bin").c_str(), destination_.c_str()), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string("OpenForReading: fopen() failed\n") + kOuterReadFailed);
}

// Only a regular file is read. A FIFO without a writer would hold the open for good (each row runs
// in a child process that a timer ends), a pipe or a device would never end or never seek.
TEST_F(CompressFileFailure, SourceThatIsNoRegularFileIsRefusedWithoutWaiting) {
  const std::string fifo = folder_.Path("fifo.bin");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string zeroLink = folder_.Path("zero.bin");
  std::filesystem::create_symlink("/dev/zero", zeroLink);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  for (const std::string& source : {fifo, qvp::LinuxPathToHost(fifo), zeroLink,
                                    "/proc/self/fd/" + std::to_string(pipeEnds[0])}) {
    const qvtest::ChildOutcome outcome = qvtest::RunInChild([&] {
      alarm(10);
      return CompressFile(source.c_str(), destination_.c_str());
    });
    EXPECT_TRUE(outcome.exited) << source << ": still waiting after 10 s";
    EXPECT_EQ(outcome.exitCode, 1) << source;
    EXPECT_EQ(outcome.printed, std::string("OpenForReading: fopen() failed\n") + kOuterReadFailed) << source;
    EXPECT_FALSE(Exists(destination_)) << source;
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

// A sysfs file claims 4096 bytes and holds a few: the bytes promised in the header never come,
// which is a read error and not an endless run of empty blocks.
TEST_F(CompressFileFailure, SourceShorterThanItsAnnouncedLength) {
  const char* source = "/sys/devices/system/cpu/online";
  if (!Exists(source)) GTEST_SKIP() << source << " is missing";
  auto outcome = Run(source, destination_.c_str());
  EXPECT_EQ(outcome.result, 3);
  EXPECT_EQ(outcome.printed, "\nCeCompressEncodeFile: fread() failed\n");
  auto written = qvc_test::FileBytes(destination_);
  ASSERT_GE(written.size(), 8u);
  EXPECT_EQ(std::string(written.begin(), written.begin() + 4), "XPRS");
  EXPECT_EQ(qvc_test::Le32(written.data() + 4), 4096u);
}

TEST_F(CompressFileFailure, SourceOfFourGiBOrMoreIsRefused) {
  for (off_t size : {off_t(1) << 32, (off_t(1) << 32) + 12345}) {
    int fd = open(source_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);  // sparse: no space used
    close(fd);
    auto outcome = Run(source_.c_str(), destination_.c_str());
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.printed, std::string("Files longer than 4GB are not supported\n") + kOuterReadFailed);
    EXPECT_FALSE(Exists(destination_));
  }
}

TEST_F(CompressFileFailure, DestinationThatCannotBeOpened) {
  qvc_test::WriteBytes(source_, qvc_test::TextBytes(100));
  std::filesystem::create_directory(folder_.Path("folder"));
  for (const std::string& destination : {folder_.Path("no/such/folder/NK.CMP"), folder_.Path("folder")}) {
    auto outcome = Run(source_.c_str(), destination.c_str());
    EXPECT_EQ(outcome.result, 2) << destination;
    EXPECT_EQ(outcome.printed, std::string("OpenForWriting: fopen() failed\n") + kOuterWriteFailed);
  }
}

// Every name of the source (its path, a link to it, a second hard link, its Windows form) is
// refused as the destination before anything is created or emptied.
TEST_F(CompressFileFailure, SourceAsItsOwnDestinationIsRefused) {
  const auto input = qvc_test::TextBytes(70000);
  qvc_test::WriteBytes(source_, input);
  const std::string symlinkPath = folder_.Path("link.bin");
  const std::string hardLinkPath = folder_.Path("hard.bin");
  std::filesystem::create_symlink(source_, symlinkPath);
  std::filesystem::create_hard_link(source_, hardLinkPath);
  for (const std::string& destination :
       {source_, symlinkPath, hardLinkPath, qvp::LinuxPathToHost(source_)}) {
    auto outcome = Run(source_.c_str(), destination.c_str());
    EXPECT_EQ(outcome.result, 2) << destination;
    EXPECT_EQ(outcome.printed, std::string("OpenForWriting: fopen() failed\n") + kOuterWriteFailed)
        << destination;
    EXPECT_EQ(qvc_test::FileBytes(source_), input) << destination;
  }
}

// A read-only destination stays as it is, also for root, as the system's open rules say.
TEST_F(CompressFileFailure, ReadOnlyDestinationIsRefusedAndKept) {
  qvc_test::WriteBytes(source_, qvc_test::TextBytes(100));
  qvc_test::WriteBytes(destination_, {7, 7, 7});
  ASSERT_EQ(chmod(destination_.c_str(), 0444), 0);
  auto outcome = Run(source_.c_str(), destination_.c_str());
  EXPECT_EQ(outcome.result, 2);
  EXPECT_EQ(outcome.printed, std::string("OpenForWriting: fopen() failed\n") + kOuterWriteFailed);
  EXPECT_EQ(qvc_test::FileBytes(destination_), (std::vector<uint8_t>{7, 7, 7}));
}

TEST_F(CompressFileFailure, FullDeviceFailsTheFirstWrite) {
  qvc_test::WriteBytes(source_, qvc_test::TextBytes(100));
  qvtest::FullFolder full(folder_.Path("full"));
  QVTEST_REQUIRE_FULL_FOLDER(full);
  auto outcome = Run(source_.c_str(), (full.Path() + "/NK.CMP").c_str());
  EXPECT_EQ(outcome.result, 4);
  EXPECT_EQ(outcome.printed, kFwriteFailed);
}

// Writes stop at a file size limit set in a child process, so each write of the container can be
// made to fail in turn; what was written stays in place.
TEST_F(CompressFileFailure, WriteFailuresAtEachStep) {
  auto input = qvc_test::RandomBytes(100, 5);  // one raw block: 8 + 4 + 4 + 100 bytes
  qvc_test::WriteBytes(source_, input);
  struct Case {
    rlim_t limit;
    const char* printed;
    int result;
  } cases[] = {
      {2, kFwriteFailed, 4},   // magic
      {6, kFwriteFailed, 4},   // total size
      {10, kFwriteFailed, 4},  // block header
      {14, kFwriteFailed, 4},  // extra word
      {50, "", 4},             // payload: no message
      {116, "", 0},
  };
  for (const auto& c : cases) {
    auto outcome = CompressWithFileSizeLimit(c.limit);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, c.result) << c.limit;
    EXPECT_EQ(outcome.printed, c.printed) << c.limit;
    EXPECT_EQ(qvc_test::FileBytes(destination_).size(), std::min<size_t>(c.limit, 116)) << c.limit;
  }
}

// A write that fails in the middle of a file of many blocks, while later blocks are being
// compressed, stops the run there: the file holds exactly the start of the complete container.
TEST_F(CompressFileFailure, WriteFailureAfterManyBlocksKeepsWhatCameBefore) {
  auto input = qvc_test::ProgramLikeBytes(20 * 65536 + 300, 11);
  qvc_test::WriteBytes(source_, input);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(CeCompressEncodeFile(source_.c_str(), destination_.c_str()), 0);
  ::testing::internal::GetCapturedStdout();
  auto complete = qvc_test::FileBytes(destination_);
  // Where each block's header word and payload start.
  std::vector<size_t> headers, payloads;
  for (size_t pos = 8; pos + 4 <= complete.size();) {
    uint32_t header = qvc_test::Le32(complete.data() + pos);
    headers.push_back(pos);
    pos += (header & kXprsLastBlock) ? 8 : 4;
    payloads.push_back(pos);
    pos += (header & kXprsRawBlock) ? (header & 0xFFFFF) : (header & 0x3FFFFFFF);
  }
  ASSERT_EQ(headers.size(), 21u);
  struct Case {
    rlim_t limit;
    const char* printed;
  } cases[] = {
      {rlim_t(headers[6] + 2), kFwriteFailed},  // a block header
      {rlim_t(payloads[13] + 10), ""},          // a payload: no message
      {rlim_t(headers[20] + 6), kFwriteFailed},  // the last block's extra word
  };
  for (const auto& c : cases) {
    auto outcome = CompressWithFileSizeLimit(c.limit);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 4) << c.limit;
    EXPECT_EQ(outcome.printed, c.printed) << c.limit;
    auto written = qvc_test::FileBytes(destination_);
    ASSERT_EQ(written.size(), size_t(c.limit));
    EXPECT_TRUE(std::equal(written.begin(), written.end(), complete.begin())) << c.limit;
  }
}

}  // namespace
