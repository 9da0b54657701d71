#include "zip/zip_workspace.h"

#include <new>

bool ZipWorkspace::Allocate(const ZipShape& shape, bool withTree) {
  shape_ = shape;
  const uint32_t bytes =
      ZipDecoderBlockSize(shape) +
      (withTree ? MatchTree::MemoryBytes(shape) + MatchTree::HelperBytes(shape) : 0);
  // Held as 16-bit words so the arrays behind the (even-sized) window are properly typed.
  block_.reset(new (std::nothrow) uint16_t[(bytes + 1) / 2]());
  if (!block_) return false;
  uint16_t* modelMemory = block_.get() + shape.window / 2;
  model_.Attach(modelMemory, shape);
  if (withTree) {
    uint16_t* treeMemory = modelMemory + HuffmanModel::MemoryBytes(shape) / 2;
    tree_.Attach(Window(), treeMemory, treeMemory + MatchTree::MemoryBytes(shape) / 2, shape);
  }
  return true;
}
