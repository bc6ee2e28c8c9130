// Sizes that bound every image, block map and minutiae list of the engine.
// Module buffers are sized from these once; no stage allocates per call.
#pragma once

#include <cstddef>

namespace tg::analysis {

// The largest image the SDK holds: a 1600 x 1500 capture at 500 dpi becomes
// 1824 x 1708 at 569 dpi. Each side is bounded on its own, because the block
// grid is (1824 / 8) x ceil(1708 / 8) blocks at 500 dpi.
inline constexpr int kMaxImageWidth = 1824;
inline constexpr int kMaxImageHeight = 1708;
inline constexpr size_t kMaxImageBytes = size_t(kMaxImageWidth) * size_t(kMaxImageHeight);  // 3,115,392

// Largest block grid and the size of every block map (one byte per block).
inline constexpr int kMaxBlockCols = 228;
inline constexpr int kMaxBlockRows = 214;
inline constexpr size_t kMaxBlocks = size_t(kMaxBlockCols) * size_t(kMaxBlockRows);  // 48,792
inline constexpr size_t kBlockMapBytes = kMaxBlocks;

// Finger-region rows: a (first, last) byte pair per block row.
inline constexpr size_t kRowExtentsBytes = 2 * kMaxBlockRows;  // 428

// Extracted minutiae kept per work context.
inline constexpr int kMaxMinutiae = 500;

// Spare buffer carried with a context for the acquisition library.
inline constexpr size_t kSpareBytes = 4896;

// Directional responses per block of the iterative preprocessing.
inline constexpr int kDirections = 16;

}  // namespace tg::analysis
