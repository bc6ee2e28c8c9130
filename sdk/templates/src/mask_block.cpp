#include "tg/templates/mask_block.hpp"

#include <cstring>

#include "extended_data.hpp"
#include "tg/analysis/block_grid.hpp"

namespace tg::templates {
namespace {

using analysis::FingerWorkContext;

constexpr uint8_t kMarked = 255;
constexpr int kBitsPerByte = 8;
constexpr size_t kRunLengthTrailer = 3;  // quality A, quality B, checksum

size_t BlockCount(const uint8_t* header) { return size_t(header[3]) * header[4]; }
size_t PackedRowBytes(const uint8_t* header) { return (size_t(header[3]) + kBitsPerByte - 1) / kBitsPerByte; }

// A quality byte of 128 would read back as an empty marked run.
uint8_t EscapedQuality(uint8_t q) { return q == kQualityByteEscape ? uint8_t(q + 1) : q; }

uint8_t Checksum(const uint8_t* bytes, size_t n) {
  unsigned sum = 0;
  for (size_t i = 0; i < n; ++i) sum += bytes[i];
  return uint8_t(sum);
}

void ReadGridHeader(const uint8_t* header, FingerWorkContext& context) {
  context.marginX = header[0];
  context.marginY = header[1];
  context.blockSize = header[2];
  context.blockCols = header[3];
  context.blockRows = header[4];
}

void ClearGrid(FingerWorkContext& context) {
  context.blockCols = 0;
  context.blockRows = 0;
  context.blockSize = 0;
}

// Packed rows into the map; false when the block is shorter than its rows.
bool DecodePacked(const uint8_t* data, size_t length, FingerWorkContext& context) {
  const size_t cols = context.blockCols;
  const size_t rowBytes = PackedRowBytes(data);
  const size_t rowsEnd = kMaskHeaderBytes + rowBytes * context.blockRows;
  if (length < rowsEnd) return false;
  for (size_t row = 0; row < context.blockRows; ++row) {
    const uint8_t* bits = data + kMaskHeaderBytes + row * rowBytes;
    for (size_t col = 0; col < cols; ++col) {
      const bool marked = (bits[col / kBitsPerByte] >> (col % kBitsPerByte)) & 1;
      context.qualityMap[row * cols + col] = marked ? kMarked : 0;
    }
  }
  context.meanRidge = length >= rowsEnd + 2 ? data[rowsEnd] : 0;
  return true;
}

// Run codes into the map (the quality bytes decode as runs past the last
// block, which is how their presence shows); false for a bad checksum.
bool DecodeRunLength(const uint8_t* data, size_t length, FingerWorkContext& context) {
  if (length <= kMaskHeaderBytes) return false;
  const size_t last = length - 1;
  if (Checksum(data + kMaskHeaderBytes, last - kMaskHeaderBytes) != data[last]) return false;
  const size_t blocks = BlockCount(data);
  std::memset(context.qualityMap, 0, blocks);
  size_t position = 0;
  for (size_t i = kMaskHeaderBytes; i < last; ++i) {
    const size_t run = data[i] & kMaxRun;
    const uint8_t value = (data[i] & kRunMarked) ? kMarked : 0;
    for (size_t k = 0; k < run && position + k < blocks; ++k) context.qualityMap[position + k] = value;
    position += run;
  }
  context.meanRidge = position > blocks ? data[length - kRunLengthTrailer] : 0;
  return true;
}

}  // namespace

size_t Mask_EncodePacked(const MaskGrid& mask, uint8_t* out) {
  std::memcpy(out, mask.header, kMaskHeaderBytes);
  const size_t cols = mask.header[3];
  const size_t rowBytes = PackedRowBytes(mask.header);
  uint8_t* p = out + kMaskHeaderBytes;
  for (size_t row = 0; row < mask.header[4]; ++row, p += rowBytes) {
    std::memset(p, 0, rowBytes);
    for (size_t col = 0; col < cols; ++col) {
      if (mask.marks[row * cols + col]) p[col / kBitsPerByte] |= uint8_t(1u << (col % kBitsPerByte));
    }
  }
  *p++ = mask.qualityA;
  *p++ = mask.qualityB;
  return size_t(p - out);
}

size_t Mask_EncodeRunLength(const MaskGrid& mask, uint8_t* out) {
  std::memcpy(out, mask.header, kMaskHeaderBytes);
  const size_t blocks = BlockCount(mask.header);
  uint8_t* p = out + kMaskHeaderBytes;
  for (size_t b = 0; b < blocks;) {
    const bool marked = mask.marks[b] != 0;
    size_t run = 1;
    while (run < size_t(kMaxRun) && b + run < blocks && (mask.marks[b + run] != 0) == marked) ++run;
    *p++ = uint8_t(run + (marked ? kRunMarked : 0));
    b += run;
  }
  *p++ = EscapedQuality(mask.qualityA);
  *p++ = EscapedQuality(mask.qualityB);
  *p = Checksum(out + kMaskHeaderBytes, size_t(p - out) - kMaskHeaderBytes);
  return size_t(p - out) + 1;
}

bool MaskBlock_FromContext(const FingerWorkContext& context, uint16_t threshold, ExtendedBlock& block) {
  const size_t blocks = size_t(context.blockCols) * context.blockRows;
  block.blockLength = 0;
  if (blocks > kMaxMaskBlocks || !context.qualityMap || !analysis::BlockGrid_IsUsable(context)) return false;
  uint8_t marks[kMaxMaskBlocks];
  for (size_t b = 0; b < blocks; ++b) marks[b] = context.qualityMap[b] >= threshold;
  const MaskGrid mask{{uint8_t(context.marginX), uint8_t(context.marginY), uint8_t(context.blockSize),
                       uint8_t(context.blockCols), uint8_t(context.blockRows)},
                      marks,
                      context.meanRidge,
                      context.meanEnergy};
  uint8_t packed[kMaskStagingBytes];
  uint8_t runLength[kMaskStagingBytes];
  const size_t packedLength = Mask_EncodePacked(mask, packed);
  const size_t runLengthLength = Mask_EncodeRunLength(mask, runLength);
  const bool useRunLength = runLengthLength < packedLength;
  const size_t length = useRunLength ? runLengthLength : packedLength;
  if (length >= kMaxBlockData) return false;
  std::memcpy(block.data, useRunLength ? runLength : packed, length);
  block.type = useRunLength ? kRunLengthMaskType : kPackedMaskType;
  block.dataLength = uint16_t(length);
  block.blockLength = uint16_t(kBlockHeaderBytes + length);
  return true;
}

int MaskBlock_ToContext(const ExtendedBlock& block, FingerWorkContext& context) {
  if (block.blockLength == 0 || !Block_IsVendor(block.type) || block.dataLength > kMaxBlockData) return status::kOk;
  if (block.dataLength < kMaskHeaderBytes || !context.qualityMap) return status::kBadArgument;
  ReadGridHeader(block.data, context);
  // The map holds at most 48,792 blocks, and a later reader of the grid
  // divides by the block size.
  const bool runLength = block.type == kRunLengthMaskType;
  if (!analysis::BlockGrid_IsUsable(context) ||
      (runLength && !DecodeRunLength(block.data, block.dataLength, context))) {
    ClearGrid(context);
    return status::kBadArgument;
  }
  // A packed block shorter than its rows leaves the quality map invalid.
  if (!runLength && !DecodePacked(block.data, block.dataLength, context)) return status::kOk;
  context.qualityValid = 1;
  return status::kOk;
}

}  // namespace tg::templates
