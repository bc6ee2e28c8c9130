#include "tg/an2k/binary_record.hpp"

#include <cstring>
#include <limits>

namespace tg::an2k {

std::optional<uint32_t> An2k_Type4Length(size_t dataBytes) {
  if (dataBytes > std::numeric_limits<uint32_t>::max() - kType4HeaderBytes) return std::nullopt;
  return static_cast<uint32_t>(kType4HeaderBytes + dataBytes);
}

bool An2k_WriteType4(const Type4Header& header, std::span<const uint8_t> data, std::span<uint8_t> out,
                     size_t& written) {
  const std::optional<uint32_t> length = An2k_Type4Length(data.size());
  if (!length || out.size() < *length) return false;
  uint8_t* p = out.data();
  p[0] = static_cast<uint8_t>(*length >> 24);
  p[1] = static_cast<uint8_t>(*length >> 16);
  p[2] = static_cast<uint8_t>(*length >> 8);
  p[3] = static_cast<uint8_t>(*length);
  p[4] = header.idc;
  p[5] = header.imp;
  std::memcpy(p + 6, header.fgp.data(), header.fgp.size());
  p[12] = header.isr;
  p[13] = static_cast<uint8_t>(header.hll >> 8);
  p[14] = static_cast<uint8_t>(header.hll);
  p[15] = static_cast<uint8_t>(header.vll >> 8);
  p[16] = static_cast<uint8_t>(header.vll);
  p[17] = header.gca;
  if (!data.empty()) std::memcpy(p + kType4HeaderBytes, data.data(), data.size());
  written = *length;
  return true;
}

std::vector<uint8_t> An2k_Type4Bytes(const Type4Header& header, std::span<const uint8_t> data) {
  const std::optional<uint32_t> length = An2k_Type4Length(data.size());
  if (!length) return {};
  std::vector<uint8_t> out(*length);
  size_t written = 0;
  An2k_WriteType4(header, data, out, written);
  return out;
}

}  // namespace tg::an2k
