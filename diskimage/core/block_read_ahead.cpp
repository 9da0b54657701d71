/*
 * Reads a source of known size on a second thread, ahead of its user, through a ring of buffers.
 * ReadLoop fills blocks in order, Wait blocks until one is read, has failed or reading is stopped,
 * and Release gives buffers back. One mutex guards the progress counters and the stop flag, and
 * one condition variable wakes both sides.
 */
#include "core/block_read_ahead.h"

#include <algorithm>
#include <system_error>

BlockReadAhead::BlockReadAhead(uint64_t size, uint32_t blockBytes, uint32_t buffers)
    : size_(size),
      blockBytes_(std::max<uint32_t>(blockBytes, 1)),
      bufferCount_(std::clamp<uint32_t>(buffers, 2, kMaxBuffers)) {}

BlockReadAhead::~BlockReadAhead() { Stop(); }

uint32_t BlockReadAhead::Length(uint64_t block) const {
  // Needs a block inside the size, or the subtraction wraps. With size 10 and blocks of 4, block 2
  // has 10 - 8 = 2 bytes.
  const uint64_t left = size_ - block * blockBytes_;
  return left < blockBytes_ ? static_cast<uint32_t>(left) : blockBytes_;
}

bool BlockReadAhead::Start(BlockSource& source) {
  source_ = &source;
  if (BlockCount() == 0) return true;
  const uint32_t bytes = BlockCount() == 1 ? Length(0) : blockBytes_;
  for (uint32_t i = 0; i < bufferCount_; ++i) {
    if (!buffers_[i].Reserve(bytes, false)) return false;
  }
  try {
    reader_ = std::thread(&BlockReadAhead::ReadLoop, this);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

BlockReadAhead::Outcome BlockReadAhead::Wait(uint64_t block) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return stop_ || read_ > block || failed_ <= block; });
  // Tested first, so a block already read is still delivered after a stop or a later failure.
  if (read_ > block) return Outcome::Read;
  return failed_ <= block ? Outcome::Failed : Outcome::Stopped;
}

void BlockReadAhead::Release(uint64_t blocks) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // blocks is a running total, not an increment, and it never goes down.
    if (blocks <= released_) return;
    released_ = blocks;
  }
  changed_.notify_all();
}

void BlockReadAhead::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (reader_.joinable()) reader_.join();
}

void BlockReadAhead::ReadLoop() {
  for (uint64_t block = 0; block < BlockCount(); ++block) {
    {
      // With 2 buffers, block 2 reuses the buffer of block 0 and waits until released_ is at least
      // 1.
      std::unique_lock<std::mutex> lock(mutex_);
      // The buffer's previous block must be done with.
      changed_.wait(lock, [&] { return stop_ || block < released_ + bufferCount_; });
      if (stop_) return;
    }
    // Runs without the lock, so a slow source does not hold up Wait for earlier blocks, or
    // Release.
    const bool read = source_->Read(buffers_[block % bufferCount_].Data(), Length(block));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (read) {
        read_ = block + 1;
      } else {
        failed_ = block;
      }
    }
    changed_.notify_all();
    if (!read) return;
  }
}
