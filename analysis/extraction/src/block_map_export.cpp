#include "tg/extraction/block_map_export.hpp"

#include "tg/analysis/block_grid.hpp"

namespace tg::extraction {

size_t Ext_BlockMapBytes(const analysis::FingerWorkContext& c) {
  if (!analysis::BlockGrid_IsUsable(c) || c.orientationMap == nullptr || c.coherenceMap == nullptr) return 0;
  return 4 + 2 * size_t(analysis::BlockCount(c));
}

size_t Ext_BlockMapExport(const analysis::FingerWorkContext& c, uint8_t* out, size_t capacity) {
  const size_t bytes = Ext_BlockMapBytes(c);
  if (bytes == 0 || out == nullptr || capacity < bytes) return 0;
  out[0] = uint8_t(c.blockCols & 0xFF);
  out[1] = uint8_t(c.blockRows & 0xFF);
  out[2] = uint8_t(c.marginX & 0xFF);
  out[3] = uint8_t(c.blockSize & 0xFF);
  const int blocks = analysis::BlockCount(c);
  for (int i = 0; i < blocks; ++i) {
    out[4 + 2 * i] = c.orientationMap[i];
    out[5 + 2 * i] = c.coherenceMap[i];
  }
  return bytes;
}

}  // namespace tg::extraction
