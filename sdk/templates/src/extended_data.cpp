#include "extended_data.hpp"

#include <algorithm>
#include <cstring>

#include "tg/templates/parameters.hpp"

namespace tg::templates {
namespace {

void KeepBlock(ExtendedBlock& block, uint16_t type, const uint8_t* data, size_t length) {
  block.type = type;
  // A block too large for the slot is kept as no block.
  if (length >= kMaxBlockData) {
    block.blockLength = 0;
    block.dataLength = 0;
    return;
  }
  std::memcpy(block.data, data, length);
  block.dataLength = uint16_t(length);
  block.blockLength = uint16_t(kBlockHeaderBytes + length);
}

}  // namespace

bool Block_IsVendor(uint16_t type) { return type == kPackedMaskType || type == kRunLengthMaskType; }

// Writers disagree on whether a block's length counts its own 4-byte header,
// and some overstate the last area of a record; the SDK never reads a block
// of another writer's type, so such a block keeps what lies inside its area
// and the data. The SDK's own blocks must be whole.
int ExtendedArea_Read(ByteReader& in, ExtendedBlock& block) {
  block.blockLength = 0;
  block.dataLength = 0;
  uint16_t areaLength = 0;
  if (!in.U16be(areaLength)) return status::kBadContent;
  if (areaLength == 0) return status::kOk;
  uint16_t type = 0, dataLength = 0;
  if (areaLength < kBlockHeaderBytes || !in.U16be(type) || !in.U16be(dataLength)) return status::kBadContent;
  const size_t inArea = areaLength - kBlockHeaderBytes;
  if (Block_IsVendor(type) && (inArea > in.Remaining() || dataLength > inArea)) return status::kBadContent;
  const size_t available = std::min(inArea, in.Remaining());
  const size_t kept = std::min<size_t>(dataLength, available);
  KeepBlock(block, type, in.Current(), kept);
  // Further blocks of the area are skipped.
  return in.Skip(available) ? status::kOk : status::kBadContent;
}

size_t ExtendedArea_Size(const ExtendedBlock& block, bool withExtData) {
  return kBlockAreaLengthBytes + (withExtData ? block.blockLength : 0);
}

size_t ExtendedArea_Write(const ExtendedBlock& block, bool withExtData, uint8_t* out) {
  if (!withExtData || block.blockLength == 0) {
    PutU16be(out, 0);
    return kBlockAreaLengthBytes;
  }
  PutU16be(out, block.blockLength);
  PutU16be(out + 2, block.type);
  PutU16be(out + 4, block.dataLength);
  std::memcpy(out + 6, block.data, block.dataLength);
  return kBlockAreaLengthBytes + block.blockLength;
}

}  // namespace tg::templates
