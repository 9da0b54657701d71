// An input read in blocks by a thread of its own, a few blocks ahead of the thread that uses them.
// The user learns of each block (read, or its read failed) in order, and frees the buffers of the
// blocks it is done with, so the reader never gets further ahead than the buffers allow.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/heap_buffer.h"

// The input of a read-ahead, in blocks of its block size (the last one shorter).
class BlockSource {
 public:
  virtual ~BlockSource() = default;
  // On the reading thread, once per block in order: fills count bytes. False stops the reading.
  virtual bool Read(uint8_t* buffer, uint32_t count) = 0;
  // On the using thread, in order, before a block is used: false stops the use.
  virtual bool Accept(uint32_t count) = 0;
  // On the using thread in place of Accept for the block whose Read failed.
  virtual void Failed() = 0;
};

class BlockReadAhead {
 public:
  static constexpr uint32_t kMaxBuffers = 4;
  enum class Outcome { Read, Failed, Stopped };

  // size bytes in blocks of blockBytes, with buffers (2 to kMaxBuffers) for as many blocks.
  BlockReadAhead(uint64_t size, uint32_t blockBytes, uint32_t buffers);
  ~BlockReadAhead();
  BlockReadAhead(const BlockReadAhead&) = delete;
  BlockReadAhead& operator=(const BlockReadAhead&) = delete;

  // Takes the buffers and starts the reader; false, with nothing running, when memory or threads
  // are short.
  bool Start(BlockSource& source);
  // Waits until the block is read or its read failed; Stopped after Stop.
  Outcome Wait(uint64_t block);
  // The bytes of a block Wait found read, until it is released.
  const uint8_t* Data(uint64_t block) const { return buffers_[block % bufferCount_].Data(); }
  uint32_t Length(uint64_t block) const;
  uint64_t BlockCount() const { return (size_ + blockBytes_ - 1) / blockBytes_; }
  // The blocks before `blocks` are no longer used: their buffers take the next ones.
  void Release(uint64_t blocks);
  // Stops and joins the reader; Wait then gives no more blocks than were read.
  void Stop();

 private:
  void ReadLoop();

  uint64_t size_;
  uint32_t blockBytes_;
  uint32_t bufferCount_;
  HeapBuffer buffers_[kMaxBuffers];
  BlockSource* source_ = nullptr;
  std::thread reader_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  uint64_t released_ = 0;    // blocks whose buffers are free again
  uint64_t read_ = 0;        // blocks read
  uint64_t failed_ = ~0ull;  // the block whose reading failed
};
