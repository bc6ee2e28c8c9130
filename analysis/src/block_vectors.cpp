#include "tg/analysis/block_vectors.hpp"

namespace tg::analysis {

BlockVectors& Img_BlockVectors() {
  static BlockVectors vectors;
  return vectors;
}

}  // namespace tg::analysis
