#include "zip/zip_workspace.h"

#include <new>

bool ZipWorkspace::Allocate(const ZipShape& shape, bool withTree) {
  shape_ = shape;
  const uint32_t bytes =
      ZipDecoderBlockSize(shape) + (withTree ? MatchTree::MemoryBytes(shape) : 0);
  // Held as 16-bit words so the arrays behind the (even-sized) window are properly typed.
  block_.reset(new (std::nothrow) uint16_t[(bytes + 1) / 2]());
  if (!block_) return false;
  uint16_t* modelMemory = block_.get() + shape.window / 2;
  model_.Attach(modelMemory, shape);
  if (withTree) {
    tree_.Attach(Window(), modelMemory + HuffmanModel::MemoryBytes(shape) / 2, shape);
  }
  return true;
}
