// The BMP and TIFF readers of the SDK on arbitrary bytes: whatever the
// bytes, a reader either refuses them or reports pixels that lie inside
// them, and loading them into a buffer copies exactly those pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "qorvi.h"
#include "tg/sdk/images/bmp_file.hpp"
#include "tg/sdk/images/image_files.hpp"
#include "tg/sdk/images/storage_block.hpp"
#include "tg/sdk/images/tiff_file.hpp"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckInside(const tg::sdk::FileImage& image, size_t size) {
  Check(image.width > 0 && image.height > 0);
  Check(image.dataOffset <= size);
  Check(uint64_t(image.width) * uint64_t(image.height) <= size - image.dataOffset);
}

void Load(tg::sdk::FileFormat format, std::span<const uint8_t> bytes, bool decoded) {
  QorviBuffer buf{};
  const int status = tg::sdk::ImageFile_Decode(format, bytes, buf);
  Check((status == QORVI_OK) == decoded);
  if (decoded) Check(uint64_t(buf.width) * uint64_t(buf.height) == uint64_t(buf.length));
  tg::sdk::Buffer_Delete(buf);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  tg::sdk::FileImage image;
  const bool bmp = tg::sdk::Bmp_Decode(bytes, image) == tg::sdk::BmpError::None;
  if (bmp) CheckInside(image, size);
  Load(tg::sdk::FileFormat::Bmp, bytes, bmp);
  const bool tiff = tg::sdk::Tiff_Decode(bytes, image) == tg::sdk::TiffError::None;
  if (tiff) CheckInside(image, size);
  Load(tg::sdk::FileFormat::Tiff, bytes, tiff);
  return 0;
}
