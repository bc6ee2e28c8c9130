// The binary Type-4 fingerprint image record: an 18-byte header of big-endian
// numbers, then the image bytes.
//
//   offset  bytes  field
//        0      4  LEN  the whole record, header included
//        4      1  IDC  information designation character
//        5      1  IMP  impression type
//        6      6  FGP  finger positions, unused ones 255
//       12      1  ISR  image scanning resolution (0: the minimum, 500 ppi)
//       13      2  HLL  horizontal line length (image width)
//       15      2  VLL  vertical line length (image height)
//       17      1  GCA  compression algorithm code
//       18      n  DATA
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tg::an2k {

inline constexpr size_t kType4HeaderBytes = 18;

struct Type4Header {
  uint8_t idc = 0;
  uint8_t imp = 0;
  std::array<uint8_t, 6> fgp = {255, 255, 255, 255, 255, 255};
  uint8_t isr = 0;
  uint16_t hll = 0;
  uint16_t vll = 0;
  uint8_t gca = 0;
};

// LEN of a record with `dataBytes` image bytes; nothing when it does not fit
// the four bytes of the field.
std::optional<uint32_t> An2k_Type4Length(size_t dataBytes);

// Writes header and data into out when the record fits (written = LEN);
// otherwise returns false and writes nothing.
bool An2k_WriteType4(const Type4Header& header, std::span<const uint8_t> data, std::span<uint8_t> out, size_t& written);

// The whole record, or an empty vector when its LEN does not fit.
std::vector<uint8_t> An2k_Type4Bytes(const Type4Header& header, std::span<const uint8_t> data);

}  // namespace tg::an2k
