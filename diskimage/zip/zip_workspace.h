// The one zeroed heap block that holds a coder's window, model and (for the encoder) match tree.
#pragma once
#include <cstdint>
#include <memory>

#include "zip/huffman_model.h"
#include "zip/match_tree.h"
#include "zip/zip_format.h"

class ZipWorkspace {
 public:
  // False when the block cannot be allocated.
  bool AllocateForDecoder(const ZipShape& shape) { return Allocate(shape, false); }
  bool AllocateForEncoder(const ZipShape& shape) { return Allocate(shape, true); }

  const ZipShape& Shape() const { return shape_; }
  uint8_t* Window() { return reinterpret_cast<uint8_t*>(block_.get()); }
  HuffmanModel& Model() { return model_; }
  MatchTree& Tree() { return tree_; }

 private:
  bool Allocate(const ZipShape& shape, bool withTree);

  ZipShape shape_;
  std::unique_ptr<uint16_t[]> block_;
  HuffmanModel model_;
  MatchTree tree_;
};
