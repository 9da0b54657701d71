/*
 * Drives CompressFile on real files in a temporary folder and decodes each result with a separate
 * plain decoder. Most tests go through CompressAndCheck, which writes the source, compresses it,
 * compares the decoded bytes and checks the block layout, then returns the blocks for closer
 * checks. The others call the function themselves because they need Windows paths, a held lease or
 * a pointer looked up in the loaded module.
 */
#include "xprs/compress_file.h"

#include "qv/module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/lease_holder.h"
#include "testing/plain_lz77_decoder.h"
#include "testing/sample_data.h"
#include "testing/temp_folder.h"

namespace {

using qvc_test::FileBytes;
using qvc_test::Le32;

class CompressFileTest : public ::testing::Test {
 protected:
  // Must stay the first member: members are initialized in declaration order, and both paths below
  // are built from it.
  qvc_test::TempFolder folder_;
  std::string source_ = folder_.Path("NK.BIN");
  std::string destination_ = folder_.Path("NK.CMP");

  // Compresses input and checks the container against it; returns the blocks.
  std::vector<qvc_test::XprsBlock> CompressAndCheck(const std::vector<uint8_t>& input,
                                                    const std::string& what) {
    qvc_test::WriteBytes(source_, input);
    ::testing::internal::CaptureStdout();
    // A non-fatal check, so the capture started above is always ended by the next line, even when
    // compression fails.
    EXPECT_EQ(CompressFile(source_.c_str(), destination_.c_str()), 1) << what;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << what;
    auto file = FileBytes(destination_);
    std::string error;
    std::vector<qvc_test::XprsBlock> blocks;
    auto decoded = qvc_test::ReadXprs(file, &error, &blocks);
    EXPECT_TRUE(decoded.has_value()) << what << ": " << error;
    if (decoded) {
      EXPECT_TRUE(*decoded == input) << what;
    }
    // The second word of the container holds the whole input length. The guard keeps a truncated
    // file from being read past its end.
    if (file.size() >= 8) {
      EXPECT_EQ(Le32(file.data() + 4), input.size()) << what;
    }
    // Rounds up to whole blocks of 65536: 65537 bytes give 131072 / 65536 = 2 blocks, and an empty
    // input gives none.
    EXPECT_EQ(blocks.size(), (input.size() + 65535) / 65536) << what;
    for (size_t b = 0; b < blocks.size(); ++b) {
      bool last = b + 1 == blocks.size();
      // The flag must be on the final block and on no other.
      EXPECT_EQ((blocks[b].header & kXprsLastBlock) != 0, last) << what << " block " << b;
      if (last) {
        // The last block carries one more word directly before its payload, the number of input
        // bytes it stands for. With 3 * 65536 + 17 bytes, block 3 says 17; a full final block says
        // 65536, not 0.
        uint32_t extra = Le32(file.data() + blocks[b].payloadOffset - 4);
        EXPECT_EQ(extra, input.size() - 65536 * b) << what;
      }
    }
    return blocks;
  }
};

TEST_F(CompressFileTest, EmptySourceGivesTheEightByteContainer) {
  CompressAndCheck({}, "empty");
  EXPECT_EQ(FileBytes(destination_), (std::vector<uint8_t>{'X', 'P', 'R', 'S', 0, 0, 0, 0}));
}

TEST_F(CompressFileTest, BlockBoundariesAndContents) {
  struct Kind {
    const char* name;
    std::vector<uint8_t> (*make)(size_t);
  } kinds[] = {
      {"zeros", [](size_t n) { return std::vector<uint8_t>(n, 0); }},
      {"text", [](size_t n) { return qvc_test::TextBytes(n); }},
      {"random", [](size_t n) { return qvc_test::RandomBytes(n, uint32_t(n)); }},
  };
  // Sizes on both sides of a block edge, a single byte, exact multiples, and a short tail after
  // three full blocks.
  for (size_t size : {1u, 65535u, 65536u, 65537u, 131072u, 3u * 65536u + 17u}) {
    for (const auto& kind : kinds) {
      std::string what = std::string(kind.name) + " " + std::to_string(size);
      auto input = kind.make(size);
      auto blocks = CompressAndCheck(input, what);
      auto file = FileBytes(destination_);
      for (size_t b = 0; b < blocks.size(); ++b) {
        bool raw = blocks[b].header & kXprsRawBlock;
        // The input bytes this block covers: for size 65537 that is 65536 for block 0 and 1 for
        // block 1.
        size_t blockLength = std::min<size_t>(65536, size - 65536 * b);
        if (std::string(kind.name) == "random") {
          // Noise cannot be made smaller: stored as it is.
          ASSERT_TRUE(raw) << what;
          EXPECT_EQ(blocks[b].payloadLength, blockLength) << what;
          EXPECT_TRUE(std::equal(file.begin() + blocks[b].payloadOffset,
                                 file.begin() + blocks[b].payloadOffset + blockLength,
                                 input.begin() + 65536 * b))
              << what;
        } else if (blockLength > 64) {
          EXPECT_FALSE(raw) << what;
          EXPECT_LT(blocks[b].payloadLength, blockLength) << what;
        }
      }
    }
  }
}

TEST_F(CompressFileTest, MachineExecutablesRoundTrip) {
  auto files = qvc_test::MachineElfFiles();
  // Without this an empty list would let the loop pass with nothing tested.
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    auto input = FileBytes(path);
    CompressAndCheck(input, path);
    EXPECT_LT(FileBytes(destination_).size(), input.size()) << path;
  }
}

TEST_F(CompressFileTest, ExistingDestinationIsReplaced) {
  // Far longer than the new container, so a destination opened without truncation would keep a
  // tail of 0xAA bytes.
  qvc_test::WriteBytes(destination_, std::vector<uint8_t>(300000, 0xAA));
  CompressAndCheck(qvc_test::TextBytes(1000), "small over large");
}

TEST_F(CompressFileTest, WindowsFormPathsWork) {
  auto input = qvc_test::TextBytes(70000);
  qvc_test::WriteBytes(source_, input);
  // With the drive prefix and the slashes turned, the names have to lead back to the same files,
  // since the source was written and the result is read through the Linux paths.
  std::string windowsSource = "C:" + source_;
  std::string windowsDestination = "C:" + destination_;
  for (auto* path : {&windowsSource, &windowsDestination}) {
    // Works through the pointer and a reference, so the two strings themselves change.
    for (char& c : *path) c = c == '/' ? '\\' : c;
  }
  EXPECT_EQ(CompressFile(windowsSource.c_str(), windowsDestination.c_str()), 1);
  std::string error;
  auto decoded = qvc_test::ReadXprs(FileBytes(destination_), &error);
  ASSERT_TRUE(decoded.has_value()) << error;
  EXPECT_TRUE(*decoded == input);
}

// A kernel image on a file server's share, under its lease: the read waits for the holder to let go
// and takes what it wrote last, as a Windows open waits for an oplock to break.
TEST_F(CompressFileTest, ASourceUnderALeaseIsReadOnceTheHolderLetsGo) {
  qvc_test::WriteBytes(source_, qvc_test::TextBytes(100));
  // Differs in length from the 100 bytes already on disk, so reading before the holder has written
  // would fail the final comparison.
  const auto input = qvc_test::TextBytes(70000);
  qvtest::LeaseHolder holder(source_, std::string(input.begin(), input.end()));
  if (!holder.Holds()) GTEST_SKIP() << "this file system gives no leases";
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(CompressFile(source_.c_str(), destination_.c_str()), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(holder.LetGo());
  std::string error;
  auto decoded = qvc_test::ReadXprs(FileBytes(destination_), &error);
  ASSERT_TRUE(decoded.has_value()) << error;
  EXPECT_TRUE(*decoded == input);
}

// The installer finds the function by name in the loaded module.
TEST_F(CompressFileTest, ExportedUnderItsNameForModuleLoading) {
  // The program folder: QV_BIN_DIR, else "bin" beside the test programs' folder.
  const char* binDir = std::getenv("QV_BIN_DIR");
  // Resolved from the running program's own location, so the working directory does not matter.
  std::string folder = binDir ? binDir
                              : std::filesystem::read_symlink("/proc/self/exe").parent_path().string() +
                                    "/../bin";
  HMODULE module = LoadLibraryA((folder + "/QvBinCompress.so").c_str());
  ASSERT_NE(module, nullptr);
  using CompressFileFunction = INT (*)(LPCSTR, LPCSTR);
  // The cast is unchecked, so the pointer type has to match the exported function's signature
  // exactly.
  auto compress = reinterpret_cast<CompressFileFunction>(GetProcAddress(module, "CompressFile"));
  ASSERT_NE(compress, nullptr);
  auto input = qvc_test::TextBytes(5000);
  qvc_test::WriteBytes(source_, input);
  EXPECT_EQ(compress(source_.c_str(), destination_.c_str()), 1);
  std::string error;
  auto decoded = qvc_test::ReadXprs(FileBytes(destination_), &error);
  ASSERT_TRUE(decoded.has_value()) << error;
  EXPECT_TRUE(*decoded == input);
  // Comes after the last call through compress, which points into the module.
  FreeLibrary(module);
}

}  // namespace
