// The block compressor behind CompressFile, with the three calls of the Windows CE compression
// library it replaces: create an encoder for blocks of a given size, compress one block, close.
#pragma once
#include "qv/wintypes.h"

typedef void* (*CECOMPRESS_ALLOCATE)(void* context, DWORD bytes);
typedef void (*CECOMPRESS_FREE)(void* context, void* block);
typedef void* CECOMPRESS_ENCODER;

// Null when an argument is unusable or the storage cannot be had. level 1 (fastest) to 9 (smallest).
CECOMPRESS_ENCODER CeCompressEncodeCreate(DWORD maxBlockSize, void* context,
                                          CECOMPRESS_ALLOCATE allocate, DWORD level);
// Below inputLength: out holds that many bytes, a complete Plain LZ77 stream of the input.
// inputLength or more: the input cannot be made smaller (out is then undefined). 0: failure.
DWORD CeCompressEncode(CECOMPRESS_ENCODER encoder, void* out, DWORD outCapacity, const void* in,
                       DWORD inputLength);
// Hands the encoder's storage back through release; a null or unknown encoder is ignored.
void CeCompressEncodeClose(CECOMPRESS_ENCODER encoder, void* context, CECOMPRESS_FREE release);
