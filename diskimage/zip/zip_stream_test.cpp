/*
 * Round-trips whole disks through the "ziP" encoder and decoder on temporary file disks, and
 * checks how a transfer ends when its stream, its target or a device lets it down. Save and
 * Restore stand in for the caller: they begin a transfer, clear the recorded progress, run the
 * codec, flush the output side and turn leftover bytes into error 13. The tests then compare disk
 * contents, the returned error and the progress positions, which advance in blocks of 524288
 * bytes.
 */
#include "zip/zip_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "image/testing/transfer_fixture.h"
#include "testing/fake_disk_device.h"
#include "zip/testing/card_image_builder.h"
#include "zip/zip_format.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 3149824 bytes are six blocks of 524288 and 4096 bytes more, and also exactly 6152 sectors.
constexpr uint64_t kCardSize = 3 * 1024 * 1024 + 4096;  // a partial last disk block

// A file that cannot be opened gives an empty result, not an error.
Bytes ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A small card: one FAT16 volume holding a program and text, checked by fsck.fat afterwards.
Bytes MakeCardImage(std::string& skipReason) {
  if (!qvtest::HaveCardTools()) {
    skipReason = "sfdisk, mkfs.fat or mtools missing";
    return {};
  }
  qvtest::HostTempFile image;
  qvtest::CardVolume volume;
  volume.startSector = 63;
  // The volume runs to the end of the disk: 6152 - 63 = 6089 sectors. RestoredCardPassesFsck cuts
  // at the same start sector 63, so both must change together.
  volume.sectorCount = kCardSize / 512 - 63;
  // FAT16 needs at least 4085 clusters. 6089 sectors reach that only with one sector per cluster;
  // two would leave at most 3044.
  volume.sectorsPerCluster = 1;
  volume.files = {"/bin/sh"};
  for (const auto& text : qvtest::PickHostFiles("/usr/share/common-licenses", 150000, 60000)) {
    volume.files.push_back(text);
  }
  // On failure the image comes back empty and skipReason says why; the tests take an empty image
  // as their sign to skip.
  std::string error;
  if (!qvtest::BuildCardImage(image.Path(), kCardSize, {volume}, error)) {
    skipReason = error;
    return {};
  }
  return ReadHostFile(image.Path());
}

// Text in every sector, each numbered, so that every block of the disk differs.
Bytes Pattern(size_t size, uint32_t seed) {
  static const char* words[] = {"boot ", "FAT16 ", "cluster ", "loader ", "card ", "image ", "root "};
  // The same seed gives the same bytes again, and different seeds keep the tests' contents apart.
  std::mt19937 rng(seed);
  Bytes bytes(size, 0);
  for (size_t sector = 0; sector + 512 <= size; sector += 512) {
    const std::string number = "sector " + std::to_string(sector / 512) + "\r\n";
    size_t at = sector;
    std::copy(number.begin(), number.end(), bytes.begin() + at);
    // The longest word has 8 characters and starts at offset 501 of the sector at the latest, so
    // no word runs into the next sector. The bytes left over stay zero.
    for (at += number.size(); at + 10 < sector + 512;) {
      const char* word = words[rng() % 7];
      while (*word != 0) bytes[at++] = static_cast<uint8_t>(*word++);
    }
  }
  return bytes;
}

// Ties a disk to its own recorder, so that the reports of a source and a target never mix.
struct Card {
  qvtest::TempFileDisk disk;
  qvtest::ProgressRecorder progress;
  explicit Card(uint64_t size) : disk(size, qvtest::OneSectorCylinders()) {
    progress.Attach(disk.Engine());
  }
  DiskImageEngine& engine() { return disk.Engine(); }
};

// What the whole-disk save does around the encoder: buffers, a progress phase, the flush.
uint32_t Save(DiskImageEngine& engine, qvtest::ProgressRecorder& progress, qvtest::HostTempFile& file,
              uint32_t compression) {
  TransferState t;
  HANDLE handle = file.OpenForWriting();
  EXPECT_TRUE(BeginTransfer(t, engine, handle, TransferDirection::DiskToFile));
  engine.ReportProgress(engine.UsableSize(), ProgressNewPhase);
  // Whatever the phase report left behind is dropped here, so that positions holds the codec's own
  // reports alone.
  progress.positions.clear();
  // The result is not looked at because t.error carries the same answer.
  EncodeZipStream(t, handle, compression);
  FlushFileSide(t);
  // Checked after the flush and only without an earlier error, so that the first cause is the one
  // returned.
  if (t.error == 0 && t.remaining > 0) t.error = 13;
  file.Close();
  return t.error;
}

uint32_t Save(Card& card, qvtest::HostTempFile& file, uint32_t compression) {
  return Save(card.engine(), card.progress, file, compression);
}

// Mirrors Save with the disk as the output side, hence FlushDiskSide before the leftover check.
uint32_t Restore(Card& card, qvtest::HostTempFile& file) {
  TransferState t;
  HANDLE handle = file.OpenForReading();
  EXPECT_TRUE(BeginTransfer(t, card.engine(), handle, TransferDirection::FileToDisk));
  card.engine().ReportProgress(card.engine().UsableSize(), ProgressNewPhase);
  card.progress.positions.clear();
  DecodeZipStream(t, handle);
  FlushDiskSide(t);
  if (t.error == 0 && t.remaining > 0) t.error = 13;
  file.Close();
  return t.error;
}

}  // namespace

TEST(ZipStream, CardImageRoundTripsAtEveryLevel) {
  std::string skipReason;
  const Bytes image = MakeCardImage(skipReason);
  if (image.empty()) GTEST_SKIP() << skipReason;
  // 256 lies outside the levels 1 to 3; a stream saved with it must restore just as well.
  for (uint32_t compression : {1u, 2u, 3u, 256u}) {
    Card source(kCardSize);
    ASSERT_TRUE(source.disk.Ok()) << source.disk.Error();
    ASSERT_TRUE(qvtest::WriteDisk(source.engine(), image));
    qvtest::HostTempFile file;
    ASSERT_EQ(Save(source, file, compression), 0u) << compression;
    const Bytes stream = file.Contents();
    // Less than 1574912 bytes, so a stream that merely stores the data does not pass.
    EXPECT_LT(stream.size(), image.size() / 2) << compression;
    EXPECT_EQ(source.progress.positions.back(), kCardSize);

    Card target(kCardSize);
    ASSERT_TRUE(target.disk.Ok()) << target.disk.Error();
    ASSERT_EQ(Restore(target, file), 0u) << compression;
    ASSERT_TRUE(qvtest::ReadDisk(target.engine()) == image) << compression;
    // Six whole blocks end at 6 * 524288 = 3145728, and the partial one adds the last 4096 bytes.
    EXPECT_EQ(target.progress.positions, (std::vector<uint64_t>{524288, 1048576, 1572864, 2097152,
                                                               2621440, 3145728, kCardSize}));
  }
}

TEST(ZipStream, RestoredCardPassesFsck) {
  std::string skipReason;
  const Bytes image = MakeCardImage(skipReason);
  if (image.empty()) GTEST_SKIP() << skipReason;
  Card source(kCardSize);
  ASSERT_TRUE(qvtest::WriteDisk(source.engine(), image));
  qvtest::HostTempFile file;
  ASSERT_EQ(Save(source, file, 3), 0u);
  Card target(kCardSize);
  ASSERT_EQ(Restore(target, file), 0u);
  // The volume alone, cut out of the restored disk, for the outside checker.
  const Bytes restored = qvtest::ReadDisk(target.engine());
  qvtest::HostTempFile volume;
  // The first 63 * 512 = 32256 bytes lie before the volume; the checker expects the boot sector at
  // the start of its file.
  volume.SetContents(Bytes(restored.begin() + 63 * 512, restored.end()));
  const std::string check = "fsck.fat -n " + qvtest::Quoted(volume.Path()) + " >/dev/null 2>&1";
  // With -n the checker changes nothing, and a non-zero exit code means that it found errors or
  // could not run.
  EXPECT_EQ(std::system(check.c_str()), 0);
}

TEST(ZipStream, HeaderNamesSizeAndLevel) {
  // 153600 bytes, less than one block, so the whole disk is a single partial block.
  constexpr uint64_t kSmallCard = 300 * 512;
  Card source(kSmallCard);
  ASSERT_TRUE(qvtest::WriteDisk(source.engine(), Pattern(kSmallCard, 1)));
  for (uint32_t compression : {1u, 2u, 3u}) {
    qvtest::HostTempFile file;
    ASSERT_EQ(Save(source, file, compression), 0u);
    const Bytes stream = file.Contents();
    // Stops here on a short stream, because loading the header would otherwise read past the end
    // of the vector.
    ASSERT_GE(stream.size(), kZipHeaderSize);
    const ZipHeader header = LoadZipHeader(stream.data());
    const ZipShape shape = ZipShapeForLevel(compression);
    EXPECT_EQ(header.magic, kZipMagic);
    EXPECT_EQ(header.size, kSmallCard);
    EXPECT_EQ(header.window, shape.window);
    EXPECT_EQ(header.longest, shape.longest);
  }
}

TEST(ZipStream, SizeMismatchIsRefusedBeforeWriting) {
  Card source(kCardSize);
  ASSERT_TRUE(qvtest::WriteDisk(source.engine(), Pattern(kCardSize, 2)));
  qvtest::HostTempFile file;
  ASSERT_EQ(Save(source, file, 2), 0u);
  // One sector more than the header names is enough for a refusal.
  Card target(kCardSize + 512);
  ASSERT_TRUE(target.disk.Ok());
  EXPECT_EQ(Restore(target, file), 13u);
  EXPECT_TRUE(target.progress.positions.empty());
  const Bytes onDisk = qvtest::ReadDisk(target.engine());
  // The new disk reads as zeros, so any byte written before the refusal would show.
  EXPECT_TRUE(std::all_of(onDisk.begin(), onDisk.end(), [](uint8_t b) { return b == 0; }));
}

TEST(ZipStream, ShortHeaderIsBadData) {
  Card target(kCardSize);
  qvtest::HostTempFile file;
  // The size field takes bytes 4 to 7, so these five bytes end inside it. The empty file below is
  // the other extreme.
  file.SetContents({'z', 'i', 'P', 0, 1});
  EXPECT_EQ(Restore(target, file), 13u);
  file.SetContents({});
  EXPECT_EQ(Restore(target, file), 13u);
}

TEST(ZipStream, CutShortRestoresItsWholeBlocksThenFails) {
  const Bytes data = Pattern(kCardSize, 3);
  Card source(kCardSize);
  ASSERT_TRUE(qvtest::WriteDisk(source.engine(), data));
  qvtest::HostTempFile file;
  ASSERT_EQ(Save(source, file, 3), 0u);
  Bytes stream = file.Contents();
  // The header stays whole, so the decoder starts properly and runs out of data on the way.
  stream.resize(stream.size() * 2 / 3);
  file.SetContents(stream);
  Card target(kCardSize);
  EXPECT_EQ(Restore(target, file), 13u);
  // Guards the call of back(), which is undefined on an empty vector.
  ASSERT_FALSE(target.progress.positions.empty());
  const uint64_t written = target.progress.positions.back();
  // The block that was being decoded at the cut must not reach the disk, not even in part.
  EXPECT_EQ(written % 524288, 0u);
  // A third of the card is 1049941 bytes, just over two blocks (1048576), so at least three blocks
  // must have been restored.
  EXPECT_GT(written, kCardSize / 3);
  const Bytes onDisk = qvtest::ReadDisk(target.engine());
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + written, onDisk.begin()));
  EXPECT_TRUE(std::all_of(onDisk.begin() + written, onDisk.end(), [](uint8_t b) { return b == 0; }));
}

TEST(ZipStream, CancelStopsBothWays) {
  Card source(kCardSize);
  ASSERT_TRUE(qvtest::WriteDisk(source.engine(), Pattern(kCardSize, 4)));
  qvtest::HostTempFile file;
  source.progress.cancelAtReport = 2;
  // 1223 is the Windows code ERROR_CANCELLED.
  EXPECT_EQ(Save(source, file, 1), 1223u);
  // No report count reaches SIZE_MAX, so this save runs to its end and gives the restore below a
  // complete stream.
  source.progress.cancelAtReport = SIZE_MAX;
  ASSERT_EQ(Save(source, file, 1), 0u);
  Card target(kCardSize);
  target.progress.cancelAtReport = 0;
  EXPECT_EQ(Restore(target, file), 1223u);
}

TEST(ZipStream, DisksOf4GiBAreRefused) {
  // 4294967296 bytes, one more than a 32-bit size can express.
  Card big(4ull << 30);
  ASSERT_TRUE(big.disk.Ok()) << big.disk.Error();
  ASSERT_EQ(big.engine().UsableSize(), 4ull << 30);
  qvtest::HostTempFile file;
  EXPECT_EQ(Save(big, file, 3), 24u);
  // The refusal comes before the header is written, so not even that is in the file.
  EXPECT_TRUE(file.Contents().empty());
  EXPECT_TRUE(big.progress.positions.empty());
}

TEST(ZipStream, FailedFileWriteKeepsTheSystemError) {
  Card source(kCardSize);
  ASSERT_TRUE(qvtest::WriteDisk(source.engine(), Pattern(kCardSize, 5)));
  qvtest::HostTempFile file;
  TransferState t;
  HANDLE handle = file.OpenForReading();  // not open for writing
  ASSERT_TRUE(BeginTransfer(t, source.engine(), handle, TransferDirection::DiskToFile));
  // Called directly, since Save would open the file for writing. Error 5 is the system's
  // ERROR_ACCESS_DENIED, which must come through unchanged.
  EXPECT_FALSE(EncodeZipStream(t, handle, 3));
  EXPECT_EQ(t.error, 5u);
}

TEST(ZipStream, FailedDiskReadStopsAtItsBlock) {
  Card source(kCardSize);
  ASSERT_TRUE(qvtest::WriteDisk(source.engine(), Pattern(kCardSize, 6)));
  // The engine counts 2 MiB more than the file holds: the block read at the file's end is short.
  ASSERT_TRUE(source.engine().SetUsableSize(kCardSize + (2 << 20)));
  qvtest::HostTempFile file;
  EXPECT_EQ(Save(source, file, 2), 31u);
  // Every block before it was read and reported, none after it.
  std::vector<uint64_t> reported;
  // Gives the six positions up to 3145728. The seventh read starts there and finds only 4096
  // bytes, which ends the save with 31.
  for (uint64_t at = 524288; at <= kCardSize; at += 524288) reported.push_back(at);
  EXPECT_EQ(source.progress.positions, reported);
}

// A disk whose failing read takes its time: by then the coder is waiting for that block.
class SlowFailingDisk final : public qvtest::FakeDiskDevice {
 public:
  using FakeDiskDevice::FakeDiskDevice;
  bool Read(void* buffer, uint32_t& count, uint64_t offset) override {
    // Only a read that reaches past readErrorAt is delayed; the blocks before it arrive at full
    // speed.
    if (readError != 0 && offset + count > readErrorAt) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return FakeDiskDevice::Read(buffer, count, offset);
  }
};

TEST(ZipStream, ASlowFailedDiskReadEndsTheSaveWithItsError) {
  auto owned = std::make_unique<SlowFailingDisk>(kCardSize);
  owned->bytes = Pattern(kCardSize, 7);
  owned->readError = ERROR_READ_FAULT;
  // The first block ends at 524288, which is not past this mark, so it is read normally; the
  // second ends at 1048576 and fails.
  owned->readErrorAt = 524288 + 1;  // the second block
  DiskImageEngine engine;
  ASSERT_TRUE(engine.SetGeometry(1, 1, 512));
  // The engine takes the device over and owned is empty afterwards, so the fake must be fully set
  // up before this call.
  engine.AttachDevice(std::move(owned), -1, 0, static_cast<int64_t>(kCardSize));
  ASSERT_TRUE(engine.SetUsableSize(static_cast<int64_t>(kCardSize)));
  qvtest::ProgressRecorder progress;
  progress.Attach(engine);
  qvtest::HostTempFile file;

  // A plain thread with a promise is used because the future of std::async would itself wait in
  // its destructor for a save that never ends.
  std::promise<uint32_t> saved;
  std::future<uint32_t> error = saved.get_future();
  std::thread save([&] { saved.set_value(Save(engine, progress, file, 1)); });
  // A save that waits forever never returns: the wait is bounded only to report that.
  if (error.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
    std::fprintf(stderr, "The save still waits for the failed block.\n");
    // Ends the process without destructors: joining would hang too, and destroying a thread that
    // is still joinable calls std::terminate.
    std::_Exit(EXIT_FAILURE);
  }
  // Joined before the recorder is read, so that the save's thread no longer writes to it.
  save.join();
  EXPECT_EQ(error.get(), uint32_t{ERROR_READ_FAULT});
  EXPECT_EQ(progress.positions, std::vector<uint64_t>{524288});
}
