/*
 * Checks how the engine turns phase and operation sizes into the position and total handed to a
 * progress callback. A recorder stores each pair it receives, and the tests compare the whole
 * sequence, so a missing, extra or reordered call fails as well as a wrong number. A phase
 * announced alone is measured against its own size, while phases inside an announced operation add
 * up towards the operation's size. No device is opened for this.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/disk_image_engine.h"

namespace {

struct Recorder {
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  // The limit counts calls, not bytes.
  int cancelAfter = -1;  // calls answered true before the first false; -1: never cancel

  // The call is recorded before the limit is compared, so a refused call is in the list too. With
  // cancelAfter 1, the first call sees size 1 and answers true, the second sees size 2 and answers
  // false.
  static bool Callback(void* context, uint64_t position, uint64_t total) {
    auto* self = static_cast<Recorder*>(context);
    self->calls.emplace_back(position, total);
    return self->cancelAfter < 0 || static_cast<int>(self->calls.size()) <= self->cancelAfter;
  }
};

using Calls = std::vector<std::pair<uint64_t, uint64_t>>;

TEST(EngineProgress, NoCallbackOrNoTotalAnswersTrue) {
  DiskImageEngine engine;
  EXPECT_TRUE(engine.ReportProgress(100, ProgressNewPhase));
  EXPECT_TRUE(engine.ReportProgress(50, ProgressReport));
  Recorder recorder;
  // With 0 even the first call would answer false, so the true results below also show that the
  // callback was not reached.
  recorder.cancelAfter = 0;
  engine.SetProgressCallback(&Recorder::Callback, &recorder);
  EXPECT_TRUE(engine.ReportProgress(0, ProgressNewPhase));  // total 0: not called
  EXPECT_TRUE(engine.ReportProgress(10, ProgressReport));
  EXPECT_TRUE(recorder.calls.empty());
}

TEST(EngineProgress, SinglePhaseReportsAgainstItsTotalAndClampsPositions) {
  DiskImageEngine engine;
  Recorder recorder;
  engine.SetProgressCallback(&Recorder::Callback, &recorder);
  EXPECT_TRUE(engine.ReportProgress(1000, ProgressNewPhase));
  EXPECT_TRUE(engine.ReportProgress(400, ProgressReport));
  EXPECT_TRUE(engine.ReportProgress(5000, ProgressReport));
  EXPECT_EQ(recorder.calls, (Calls{{0, 1000}, {400, 1000}, {1000, 1000}}));
}

TEST(EngineProgress, OverallOperationRunsOnceAcrossPhases) {
  DiskImageEngine engine;
  Recorder recorder;
  engine.SetProgressCallback(&Recorder::Callback, &recorder);
  EXPECT_TRUE(engine.ReportProgress(300, ProgressNewOperation));  // no call
  EXPECT_TRUE(engine.ReportProgress(100, ProgressNewPhase));
  EXPECT_TRUE(engine.ReportProgress(100, ProgressReport));
  EXPECT_TRUE(engine.ReportProgress(200, ProgressNewPhase));
  EXPECT_TRUE(engine.ReportProgress(150, ProgressReport));
  EXPECT_TRUE(engine.ReportProgress(900, ProgressReport));
  // The second phase starts from the 100 of the first, so its 150 becomes 100 + 150 = 250. Its 900
  // is beyond the phase's 200 and is reported as 100 + 200 = 300. The pair with 100 appears twice:
  // as the end of the first phase and as the start of the second.
  EXPECT_EQ(recorder.calls, (Calls{{0, 300}, {100, 300}, {100, 300}, {250, 300}, {300, 300}}));
  // Only the finished phase is accumulated; the running one is not added until another phase
  // starts.
  EXPECT_EQ(engine.AccumulatedProgress(), 100u);
  EXPECT_EQ(engine.PhaseTotal(), 200u);
}

TEST(EngineProgress, NewOperationResetsPhases) {
  DiskImageEngine engine;
  Recorder recorder;
  engine.SetProgressCallback(&Recorder::Callback, &recorder);
  engine.ReportProgress(10, ProgressNewOperation);
  engine.ReportProgress(10, ProgressNewPhase);
  engine.ReportProgress(0, ProgressNewOperation);  // back to single phases
  EXPECT_EQ(engine.OverallTotal(), 0u);
  EXPECT_EQ(engine.AccumulatedProgress(), 0u);
  EXPECT_EQ(engine.PhaseTotal(), 0u);
  // Dropping the earlier pairs lets the comparison below cover the new phase alone.
  recorder.calls.clear();
  engine.ReportProgress(40, ProgressNewPhase);
  engine.ReportProgress(20, ProgressReport);
  EXPECT_EQ(recorder.calls, (Calls{{0, 40}, {20, 40}}));
}

TEST(EngineProgress, CallbackAnswerIsPassedThrough) {
  DiskImageEngine engine;
  Recorder recorder;
  recorder.cancelAfter = 1;
  engine.SetProgressCallback(&Recorder::Callback, &recorder);
  // Starting the phase already makes one call, which uses up the single true answer.
  EXPECT_TRUE(engine.ReportProgress(10, ProgressNewPhase));
  EXPECT_FALSE(engine.ReportProgress(5, ProgressReport));
  EXPECT_EQ(engine.GetError(), 0u);  // cancelling is the caller's error to set
}

}  // namespace
