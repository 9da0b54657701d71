// Restores arbitrary bytes as a compressed image payload onto a small disk through the transfer
// streams. The size field is set to the disk's usable size so that the decoder runs; the outcome
// must be a clean 13 or a full restore, never a crash, a hang or a write outside a buffer.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/byte_streams.h"
#include "image/testing/transfer_fixture.h"
#include "zip/zip_format.h"
#include "zip/zip_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qvtest::TempFileDisk disk(300 * 512, qvtest::OneSectorCylinders());
  static qvtest::HostTempFile file;
  if (!disk.Ok()) std::abort();
  std::vector<uint8_t> stream(data, data + size);
  if (stream.size() >= kZipHeaderSize) {
    const uint64_t usable = disk.Engine().UsableSize();
    for (int i = 0; i < 4; ++i) stream[4 + i] = static_cast<uint8_t>(usable >> (8 * i));
  }
  file.SetContents(stream);
  TransferState t;
  HANDLE handle = file.OpenForReading();
  if (!BeginTransfer(t, disk.Engine(), handle, TransferDirection::FileToDisk)) std::abort();
  DecodeZipStream(t, handle);
  FlushDiskSide(t);
  file.Close();
  if (t.error != 0 && t.error != 13) std::abort();
  if (t.error == 0 && t.remaining != 0) std::abort();
  return 0;
}
