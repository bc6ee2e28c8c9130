// The block map of an analysed context as the SDK hands it out: the grid in
// four bytes, then the orientation code and the coherence of every block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tg/analysis/work_context.hpp"

namespace tg::extraction {

// The largest block map: 4 + 2 x 48,792 bytes.
inline constexpr size_t kMaxBlockMapBytes = 4 + 2 * analysis::kMaxBlocks;

// Bytes of the context's block map: 4 + 2 x blocks; 0 when the context has no
// usable grid or maps.
size_t Ext_BlockMapBytes(const analysis::FingerWorkContext& context);

// Writes blocks per row, block rows, marginX and blockSize (each its low
// byte), then for every block, row by row, its orientation code and its
// coherence byte. Returns the bytes written, or 0 (nothing written) when the
// context has no block map or capacity is below Ext_BlockMapBytes.
size_t Ext_BlockMapExport(const analysis::FingerWorkContext& context, uint8_t* out, size_t capacity);

}  // namespace tg::extraction
