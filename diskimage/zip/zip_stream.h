// The "ziP" codec on the byte streams of a whole-disk transfer: the encoder reads the disk and
// writes the image file, the decoder reads the image file and writes the disk. Both return true
// exactly when the transfer has no error afterwards; the caller flushes the output side.
#pragma once
#include <cstdint>

#include "image/byte_streams.h"
#include "qv/wintypes.h"

// Writes the stream header at the file's current position, then the stream of the engine's whole
// usable size (below 4 GiB, else error 24) at the level chosen by compression.
bool EncodeZipStream(TransferState& t, HANDLE file, uint32_t compression);
// Reads the stream header at the file's current position; a short or wrong header, or one whose
// size is not the engine's usable size, fails with 13 before anything is written.
bool DecodeZipStream(TransferState& t, HANDLE file);
