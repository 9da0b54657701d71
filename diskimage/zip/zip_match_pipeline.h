// The encoder's match finding on several threads. The 256 match trees (one per first byte) never
// meet, so each worker keeps its own copy of the window, runs the same deletions and window updates
// as one encoder would and inserts only the strings of its own first bytes: every tree sees the
// same changes in the same order, so every match is the one a single tree set finds. A read-ahead
// fills the next input block meanwhile, and the caller codes the tokens of the blocks done.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/block_read_ahead.h"
#include "zip/zip_format.h"
#include "zip/zip_workspace.h"

// The block length when the input sets none.
constexpr uint32_t kZipBlockBytes = 524288;

// One block's matches: for each position in [first, end) the longest match (length << 16 |
// position, as MatchTree gives them), in the result array of the worker owning its first byte.
struct ZipMatchedBlock {
  uint32_t first = 0;
  uint32_t end = 0;
  uint32_t dataStart = 0;             // position of data[0]
  const uint8_t* data = nullptr;      // this block's input
  const uint8_t* previous = nullptr;  // the block before, for positions below dataStart
  const uint8_t* owner = nullptr;     // worker of each first byte
  const uint32_t* const* results = nullptr;
  uint32_t blockBytes = 0;            // the length of every block but the last

  uint8_t ByteAt(uint32_t position) const {
    return position >= dataStart ? data[position - dataStart]
                                 : previous[position - dataStart + blockBytes];
  }
};

class ZipMatchPipeline {
 public:
  static constexpr uint32_t kMaxWorkers = 8;
  // Workers for this machine.
  static uint32_t DefaultWorkers();

  // size > 0 input bytes in blocks of blockBytes (at least twice the longest match).
  ZipMatchPipeline(const ZipShape& shape, uint32_t size, uint32_t blockBytes, uint32_t workers);
  ~ZipMatchPipeline();
  ZipMatchPipeline(const ZipMatchPipeline&) = delete;
  ZipMatchPipeline& operator=(const ZipMatchPipeline&) = delete;

  // Allocates and starts the threads; false when memory or threads are short.
  bool Start(BlockSource& source);
  // The next block in order, accepted by the source. False when the source failed or refused it
  // (Failed or Accept has then been called), and after the last block.
  bool Next(ZipMatchedBlock& block);
  bool HasNext() const { return next_ < BlockCount(); }
  // Stops and joins the threads; the pipeline gives no further blocks.
  void Stop();

 private:
  struct Slot {
    std::unique_ptr<uint32_t[]> results;  // workers_ arrays of resultStride_
    const uint32_t* resultRows[kMaxWorkers] = {};
    uint8_t owner[256] = {};
  };
  struct Worker {
    ZipWorkspace work;
    uint32_t counts[256] = {};
    std::thread thread;
  };

  void WorkLoop(uint32_t index);
  void MatchBlock(uint32_t index, uint32_t block);
  // By the last worker done with a block (or the first worker at the start): hands the workers
  // the next block once it is read, with the trees spread by the work of the last blocks.
  void BeginBlock(uint32_t block, std::unique_lock<std::mutex>& lock);
  void Balance();

  uint32_t BlockCount() const { return (size_ + blockBytes_ - 1) / blockBytes_; }
  uint32_t BlockLength(uint32_t block) const;
  uint32_t FirstPosition(uint32_t block) const;
  Slot& SlotOf(uint32_t block) { return slots_[block % kSlots]; }

  static constexpr uint32_t kSlots = 4;
  ZipShape shape_;
  uint32_t size_;
  uint32_t blockBytes_;
  uint32_t workers_;
  uint32_t resultStride_;
  BlockSource* source_ = nullptr;
  BlockReadAhead input_;
  Slot slots_[kSlots];
  std::vector<std::unique_ptr<Worker>> workerState_;
  uint8_t owner_[256] = {};
  uint64_t load_[256] = {};

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  uint32_t readFailed_ = ~0u;   // the block whose reading failed, once a worker gets to it
  uint32_t started_ = 0;        // blocks handed to the workers
  uint32_t busy_ = 0;           // workers still on the last block handed out
  uint32_t matched_ = 0;        // blocks matched
  uint32_t next_ = 0;           // the next block for Next()
  bool running_ = false;
};
