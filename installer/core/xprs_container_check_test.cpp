/*
 * Builds containers in memory, cuts or alters them, writes them to the fixture's folder and checks
 * the verdict. The payload is mere filler, since the check follows the headers alone.
 */
#include "xprs_container_check.h"

#include <gtest/gtest.h>

#include "testing/settings_folder.h"

namespace {

class XprsContainerCheckTest : public SettingsFolderTest {
 protected:
  // Appends the value low byte first, the order in which the check reads it.
  static void Word(QByteArray& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
  // A container of raw blocks over a source of `size` bytes.
  static QByteArray Container(uint32_t size) {
    QByteArray bytes("XPRS");
    Word(bytes, size);
    // A size of 150000 gives blocks of 65536, 65536 and 18928; a size of 0 gives none and leaves
    // the eight header bytes.
    for (uint32_t done = 0; done < size;) {
      const uint32_t length = std::min<uint32_t>(65536, size - done);
      const bool last = done + length == size;
      // The top bit marks a raw block; the check ignores it and takes the length from the low 30
      // bits.
      Word(bytes, 0x80000000u | (last ? 0x40000000u : 0) | length);
      if (last) Word(bytes, length);
      bytes.append(QByteArray(static_cast<qsizetype>(length), 'k'));
      done += length;
    }
    return bytes;
  }
  bool Whole(const QByteArray& content, int64_t sourceSize) {
    WriteFile(QStringLiteral("nk.cmp"), content);
    return IsWholeXprsContainer(HostPath(QStringLiteral("nk.cmp")), sourceSize);
  }
};

TEST_F(XprsContainerCheckTest, OnlyAContainerThatCoversTheWholeSourceCounts) {
  const QByteArray three = Container(150000);
  const QByteArray exact = Container(131072);
  // Cutting after the first block ends the file exactly on a block border, so it is the missing
  // last block that gives it away.
  const struct {
    const char* name;
    QByteArray content;
    int64_t sourceSize;
    bool whole;
  } cases[] = {
      {"three blocks", three, 150000, true},
      {"a multiple of the block size ends with a full last block", exact, 131072, true},
      {"an empty source", Container(0), 0, true},
      {"cut inside the last payload", three.left(three.size() - 1), 150000, false},
      {"cut after the first block", three.left(8 + 4 + 65536), 150000, false},
      {"bytes behind the last block", three + "x", 150000, false},
      {"another source size", three, 150001, false},
      {"no file written", QByteArray(), 150000, false},
      {"header only", three.left(8), 150000, false},
      {"not a container", QByteArray(300, 'X'), 150000, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Whole(c.content, c.sourceSize), c.whole) << c.name;
  // A last flag missing from the final block.
  QByteArray unflagged = Container(1000);
  // Byte 3 of the first block header holds the flags; C0 becomes 80, which clears the last flag.
  unflagged[8 + 3] = static_cast<char>(0x80);
  EXPECT_FALSE(Whole(unflagged, 1000));
  // A missing file must not pass as an empty source.
  EXPECT_FALSE(IsWholeXprsContainer(HostPath(QStringLiteral("missing.cmp")), 0));
}

}  // namespace
