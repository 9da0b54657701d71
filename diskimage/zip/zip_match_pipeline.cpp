#include "zip/zip_match_pipeline.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <exception>

uint32_t ZipMatchPipeline::DefaultWorkers() {
  // The reader and the coder take a core each when the machine has them.
  const uint32_t cores = std::thread::hardware_concurrency();
  if (cores <= 3) return 1;
  return std::min<uint32_t>(cores - 2, 4);
}

ZipMatchPipeline::ZipMatchPipeline(const ZipShape& shape, uint32_t size, uint32_t blockBytes,
                                   uint32_t workers)
    : shape_(shape),
      size_(size),
      blockBytes_(std::max(blockBytes, 2 * shape.longest)),
      workers_(std::clamp<uint32_t>(workers, 1, kMaxWorkers)),
      resultStride_(blockBytes_ + shape.longest),
      input_(size, blockBytes_, kSlots) {}

ZipMatchPipeline::~ZipMatchPipeline() { Stop(); }

uint32_t ZipMatchPipeline::BlockLength(uint32_t block) const {
  const uint32_t start = block * blockBytes_;
  return size_ - start < blockBytes_ ? size_ - start : blockBytes_;
}

// Block b reads the bytes that complete the strings at b * blockBytes - F + 1 onward; the first
// block also holds the strings before its F bytes are read.
uint32_t ZipMatchPipeline::FirstPosition(uint32_t block) const {
  return block == 0 ? 0 : block * blockBytes_ - shape_.longest + 1;
}

bool ZipMatchPipeline::Start(BlockSource& source) {
  source_ = &source;
  running_ = true;
  if (size_ == 0) return true;
  for (Slot& slot : slots_) {
    slot.results.reset(new (std::nothrow) uint32_t[size_t{workers_} * resultStride_]);
    if (!slot.results) return false;
    for (uint32_t w = 0; w < workers_; ++w) slot.resultRows[w] = slot.results.get() + w * resultStride_;
  }
  try {
    for (uint32_t w = 0; w < workers_; ++w) {
      auto worker = std::make_unique<Worker>();
      if (!worker->work.AllocateForEncoder(shape_)) return false;
      worker->work.Tree().Reset();
      std::memset(worker->work.Window(), kZipBlank, shape_.window - shape_.longest);
      workerState_.push_back(std::move(worker));
    }
    if (!input_.Start(source)) return false;
    for (uint32_t w = 0; w < workers_; ++w) {
      workerState_[w]->thread = std::thread(&ZipMatchPipeline::WorkLoop, this, w);
    }
  } catch (const std::exception&) {
    // Out of memory or of threads: what has started stops again.
    Stop();
    return false;
  }
  return true;
}

void ZipMatchPipeline::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // Also wakes a worker waiting for the next block.
  input_.Stop();
  for (auto& worker : workerState_) {
    if (worker->thread.joinable()) worker->thread.join();
  }
  running_ = false;
}

void ZipMatchPipeline::WorkLoop(uint32_t index) {
  if (index == 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    BeginBlock(0, lock);
  }
  for (uint32_t block = 0; block < BlockCount(); ++block) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || started_ > block; });
      if (stop_) return;
    }
    MatchBlock(index, block);
    std::unique_lock<std::mutex> lock(mutex_);
    if (--busy_ == 0) {
      matched_ = block + 1;
      changed_.notify_all();
      if (block + 1 < BlockCount()) BeginBlock(block + 1, lock);
    }
  }
}

void ZipMatchPipeline::BeginBlock(uint32_t block, std::unique_lock<std::mutex>& lock) {
  // The read is waited for without the lock, so that the coder and Stop go on meanwhile.
  lock.unlock();
  const BlockReadAhead::Outcome outcome = input_.Wait(block);
  lock.lock();
  if (outcome == BlockReadAhead::Outcome::Failed) {
    readFailed_ = block;
    changed_.notify_all();
  }
  // Nothing more to match: the workers wait for stop_, which the coder's Stop sets.
  if (stop_ || outcome != BlockReadAhead::Outcome::Read) return;
  Balance();
  std::memcpy(SlotOf(block).owner, owner_, sizeof owner_);
  busy_ = workers_;
  started_ = block + 1;
  changed_.notify_all();
}

// The trees go to the workers largest first, each to the least loaded one, weighed by their
// insertions in the last blocks (halved from block to block). A tree changing hands takes its
// nodes along; the windows are alike.
void ZipMatchPipeline::Balance() {
  uint32_t order[256];
  for (uint32_t b = 0; b < 256; ++b) {
    uint64_t count = 0;
    for (auto& worker : workerState_) {
      count += worker->counts[b];
      worker->counts[b] = 0;
    }
    load_[b] = load_[b] / 2 + count;
    order[b] = b;
  }
  std::stable_sort(order, order + 256, [&](uint32_t a, uint32_t b) { return load_[a] > load_[b]; });
  uint64_t loads[kMaxWorkers] = {};
  uint8_t owner[256];
  for (uint32_t b : order) {
    uint32_t least = 0;
    for (uint32_t w = 1; w < workers_; ++w) {
      if (loads[w] < loads[least]) least = w;
    }
    owner[b] = static_cast<uint8_t>(least);
    // One more for each tree, so that unused ones still spread.
    loads[least] += load_[b] + 1;
  }
  for (uint32_t b = 0; b < 256; ++b) {
    if (owner[b] != owner_[b]) {
      workerState_[owner_[b]]->work.Tree().MoveTree(b, workerState_[owner[b]]->work.Tree());
      owner_[b] = owner[b];
    }
  }
  for (auto& worker : workerState_) worker->work.Tree().Forget();
}

void ZipMatchPipeline::MatchBlock(uint32_t index, uint32_t block) {
  Worker& me = *workerState_[index];
  MatchTree& tree = me.work.Tree();
  uint8_t* window = me.work.Window();
  Slot& slot = SlotOf(block);
  const uint8_t* owner = slot.owner;
  uint32_t* results = slot.results.get() + size_t{index} * resultStride_;
  const uint32_t first = FirstPosition(block);
  const uint32_t longest = shape_.longest;
  const uint32_t mask = shape_.window - 1;
  const uint32_t start = shape_.window - longest;  // the ring index of position 0
  const uint8_t* in = input_.Data(block);
  const uint32_t base = block * blockBytes_;
  const uint32_t count = BlockLength(block);

  // The string at ring index r, at position `position` (below 0 for the initial blanks, whose
  // matches nobody reads).
  const auto insert = [&](uint32_t r, uint32_t position, bool keep) {
    const uint8_t byte = window[r];
    if (owner[byte] != index) {
      tree.Forget();
      return;
    }
    tree.InsertString(r);
    ++me.counts[byte];
    if (keep) results[position - first] = tree.MatchLength() << 16 | tree.MatchPosition();
  };
  // The order of the one-thread encoder: the F strings before position 0 from the nearest back,
  // then position 0.
  const auto insertInitial = [&] {
    for (uint32_t i = 1; i <= longest; ++i) insert(start - i, 0, false);
    insert(start, 0, true);
  };

  uint32_t i = 0;
  if (block == 0) {
    for (; i < count && i < longest; ++i) window[start + i] = in[i];
    if (i == longest) insertInitial();
  }
  // Each further byte completes the string at position j: the oldest string leaves, the byte
  // takes its place in the ring, the string at j goes in.
  for (; i < count; ++i) {
    const uint32_t j = base + i - longest + 1;
    const uint32_t s = (j - 1) & mask;
    tree.DeleteString(s);
    window[s] = in[i];
    insert((start + j) & mask, j, true);
  }
  if (block + 1 == BlockCount()) {
    // The input has ended: the last strings still go in, over what the ring holds.
    if (size_ < longest) insertInitial();
    for (uint32_t j = size_ >= longest ? size_ - longest + 1 : 1; j <= size_; ++j) {
      tree.DeleteString((j - 1) & mask);
      insert((start + j) & mask, j, true);
    }
  }
}

bool ZipMatchPipeline::Next(ZipMatchedBlock& out) {
  const uint32_t block = next_;
  if (!running_ || block >= BlockCount()) return false;
  bool matched;
  bool failed;
  // The block before the previous one is no longer read.
  if (block >= 2) input_.Release(block - 1);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || matched_ > block || readFailed_ == block; });
    matched = matched_ > block;
    failed = readFailed_ == block;
  }
  if (!matched) {
    if (failed) source_->Failed();
    return false;
  }
  if (!source_->Accept(BlockLength(block))) return false;
  next_ = block + 1;
  Slot& slot = SlotOf(block);
  out.first = FirstPosition(block);
  out.end = block + 1 == BlockCount() ? size_ : FirstPosition(block + 1);
  out.dataStart = block * blockBytes_;
  out.data = input_.Data(block);
  out.previous = block > 0 ? input_.Data(block - 1) : nullptr;
  out.owner = slot.owner;
  out.results = slot.resultRows;
  out.blockBytes = blockBytes_;
  return true;
}
