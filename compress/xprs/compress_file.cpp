#include "xprs/compress_file.h"

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "ce/ce_compress.h"

namespace {

void* HeapAllocate(void*, DWORD bytes) { return std::malloc(bytes); }
void HeapFree(void*, void* block) { std::free(block); }

void Say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

bool WriteWord(FILE* file, DWORD value) {
  unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                            static_cast<unsigned char>(value >> 16),
                            static_cast<unsigned char>(value >> 24)};
  return std::fwrite(bytes, 1, 4, file) == 4;
}

// Blocks share nothing, so they are compressed on several threads; this thread reads them in order,
// helps compressing, and writes them in order, which keeps the file exactly what one thread writes.
constexpr unsigned kMaxThreads = 16;

struct Slot {
  std::unique_ptr<unsigned char[]> source{new unsigned char[kXprsBlockSize]};
  std::unique_ptr<unsigned char[]> packed{new unsigned char[kXprsBlockSize]};
  DWORD count = 0;
  DWORD packedLength = 0;
  bool done = false;
};

class BlockPipeline {
 public:
  BlockPipeline() = default;
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;
  ~BlockPipeline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    for (auto& t : workers_) t.join();
    for (CECOMPRESS_ENCODER e : encoders_) CeCompressEncodeClose(e, nullptr, HeapFree);
  }

  // False when not even one encoder and one slot can be had.
  bool Create() {
    CECOMPRESS_ENCODER first = CeCompressEncodeCreate(kXprsBlockSize, nullptr, HeapAllocate, 9);
    if (!first) return false;
    encoders_.push_back(first);
    try {
      slots_.emplace_back();
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  // Extra encoders and threads for a file of this many bytes; with fewer, the work only goes slower.
  void Start(DWORD total) {
    unsigned blocks = unsigned((uint64_t(total) + kXprsBlockSize - 1) / kXprsBlockSize);
    unsigned threads = std::thread::hardware_concurrency();
    if (threads > kMaxThreads) threads = kMaxThreads;
    if (threads > blocks) threads = blocks;
    while (encoders_.size() < threads) {
      CECOMPRESS_ENCODER e = CeCompressEncodeCreate(kXprsBlockSize, nullptr, HeapAllocate, 9);
      if (!e) break;
      encoders_.push_back(e);
    }
    try {
      // Two slots per thread: one being compressed, one read ahead or waiting to be written.
      while (slots_.size() < 2 * encoders_.size()) slots_.emplace_back();
    } catch (const std::bad_alloc&) {
      // Fewer slots only mean less reading ahead.
    }
    for (size_t w = 1; w < encoders_.size(); ++w) {
      try {
        CECOMPRESS_ENCODER encoder = encoders_[w];
        workers_.emplace_back([this, encoder] { Work(encoder); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }

  size_t SlotCount() const { return slots_.size(); }
  Slot& SlotOf(uint64_t block) { return slots_[block % slots_.size()]; }

  // The block's source bytes are in place: it may be compressed now.
  void Publish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++published_;
    }
    work_.notify_one();
  }

  // Waits until the block is compressed, compressing waiting blocks here meanwhile.
  Slot& Finished(uint64_t block) {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = SlotOf(block);
    while (!slot.done) {
      if (claimed_ < published_) {
        CompressClaimed(lock, encoders_[0]);
      } else {
        done_.wait(lock);
      }
    }
    slot.done = false;
    return slot;
  }

 private:
  // Called with the lock held; compresses the oldest unclaimed block without it.
  void CompressClaimed(std::unique_lock<std::mutex>& lock, CECOMPRESS_ENCODER encoder) {
    Slot& slot = SlotOf(claimed_++);
    lock.unlock();
    slot.packedLength =
        CeCompressEncode(encoder, slot.packed.get(), kXprsBlockSize, slot.source.get(), slot.count);
    lock.lock();
    slot.done = true;
  }

  void Work(CECOMPRESS_ENCODER encoder) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return stop_ || claimed_ < published_; });
      if (stop_) return;
      CompressClaimed(lock, encoder);
      done_.notify_one();
    }
  }

  std::vector<CECOMPRESS_ENCODER> encoders_;
  std::vector<Slot> slots_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable work_;  // a block was published, or stop
  std::condition_variable done_;  // a block was compressed
  uint64_t published_ = 0;
  uint64_t claimed_ = 0;
  bool stop_ = false;
};

struct OpenFiles {
  FILE* source = nullptr;
  FILE* destination = nullptr;
  ~OpenFiles() {
    if (source) std::fclose(source);
    if (destination) std::fclose(destination);
  }
};

}  // namespace

int CeCompressEncodeFile(const char* source, const char* destination) {
  if (!source || !destination) {
    Say("\nCeCompressEncodeFile: bad arguments\n");
    return 1;
  }
  // Declared before the pipeline so the threads are gone before the files close.
  OpenFiles files;
  BlockPipeline pipeline;
  if (!pipeline.Create()) {
    Say("\nCeCompressEncodeFile: CeCompressEncodeCreate() failed\n");
    return 20;
  }
  DWORD total = 0;
  if (OpenForReading(source, &files.source, &total) != 0) {
    Say("\nCeCompressEncodeFile: OpenForReading() failed\n");
    return 1;
  }
  if (OpenForWriting(destination, &files.destination, files.source) != 0) {
    Say("\nCeCompressEncodeFile: OpenForWriting() failed\n");
    return 2;
  }
  if (std::fwrite("XPRS", 1, 4, files.destination) != 4 || !WriteWord(files.destination, total)) {
    Say("\nCeCompressEncodeFile: fwrite() failed\n");
    return 4;
  }
  pipeline.Start(total);
  DWORD done = 0;        // bytes read
  uint64_t read = 0;     // blocks read
  uint64_t written = 0;  // blocks written
  bool readFailed = false;
  for (;;) {
    // Read ahead while there are free slots; blocks before a failed read are still written.
    while (!readFailed && done < total && read - written < pipeline.SlotCount()) {
      Slot& slot = pipeline.SlotOf(read);
      // Never past the length announced in the header, even if the file grows meanwhile.
      DWORD want = total - done < kXprsBlockSize ? total - done : kXprsBlockSize;
      size_t got = std::fread(slot.source.get(), 1, want, files.source);
      // A file that shrank meanwhile is a read error too: the header already promised more.
      if (got == 0 || std::ferror(files.source)) {
        readFailed = true;
        break;
      }
      slot.count = DWORD(got);
      done += slot.count;
      ++read;
      pipeline.Publish();
    }
    if (written == read) {
      if (readFailed) {
        Say("\nCeCompressEncodeFile: fread() failed\n");
        return 3;
      }
      return 0;
    }
    Slot& slot = pipeline.Finished(written);
    ++written;
    DWORD count = slot.count;
    DWORD packed = slot.packedLength;
    if (packed == 0) {
      Say("\nCeCompressEncodeFile: CeCompressEncode() failed\n");
      return 7;
    }
    bool raw = packed >= count;
    DWORD header = raw ? (count | kXprsRawBlock) : packed;
    bool last = !readFailed && written == read && done == total;
    if (last) header |= kXprsLastBlock;
    if (!WriteWord(files.destination, header) || (last && !WriteWord(files.destination, count))) {
      Say("\nCeCompressEncodeFile: fwrite() failed\n");
      return 4;
    }
    const unsigned char* payload = raw ? slot.source.get() : slot.packed.get();
    DWORD payloadLength = raw ? count : packed;
    if (std::fwrite(payload, 1, payloadLength, files.destination) != payloadLength) return 4;
  }
}

extern "C" QVAPI INT CompressFile(LPCSTR source, LPCSTR destination) {
  CeCompressEncodeFile(source, destination);
  return 1;
}
