/*
 * Appends text and struct records to a RecordList and reads them back from its single block.
 * Records lie end to end without padding, which is why an offset is the sum of the sizes before
 * it.
 */
#include "core/record_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(RecordList, AppendReportsOffsetsOfRecordsOfAnySize) {
  RecordList list;
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.Used(), 0u);
  uint32_t offsets[3] = {99, 99, 99};
  ASSERT_TRUE(list.Append("abc", 4, &offsets[0]));
  ASSERT_TRUE(list.Append("hello", 6, &offsets[1]));
  // A null offset pointer only skips the report: the record still takes 2 bytes, so the next one
  // starts at 4 + 6 + 2 = 12.
  ASSERT_TRUE(list.Append("x", 2, nullptr));
  ASSERT_TRUE(list.Append("z", 2, &offsets[2]));
  EXPECT_EQ(offsets[0], 0u);
  EXPECT_EQ(offsets[1], 4u);
  EXPECT_EQ(offsets[2], 12u);
  EXPECT_EQ(list.Count(), 4u);
  EXPECT_EQ(list.Used(), 14u);
  EXPECT_STREQ(reinterpret_cast<const char*>(list.Data() + offsets[1]), "hello");
}

TEST(RecordList, FixedSizeRecordsFormAnArrayAcrossGrowth) {
  struct Job {
    uint32_t number;
    uint64_t size;
  };
  RecordList list;
  // Enough records to outgrow the first block several times; earlier ones must survive each move.
  for (uint32_t i = 0; i < 1000; ++i) {
    Job job{i, uint64_t{i} * 3};
    ASSERT_TRUE(list.Append(&job, sizeof job, nullptr));
  }
  ASSERT_EQ(list.Count(), 1000u);
  for (uint32_t i = 0; i < list.Count(); ++i) {
    Job job;
    std::memcpy(&job, list.Data() + i * sizeof(Job), sizeof job);
    ASSERT_EQ(job.number, i);
    ASSERT_EQ(job.size, uint64_t{i} * 3);
  }
}

}  // namespace
