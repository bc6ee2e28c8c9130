/*
 * Converts between buffer kinds, resolutions in dpi and image sizes, and fills a BMP info header
 * with a grey palette. Where kind or resolution does not settle the dpi, the fixed capture sizes
 * decide: 500 by 500 and 260 by 492 at 500 dpi, and 1000 by 1000 at 1000 dpi.
 */
#include "tg/sdk/images/image_kind.hpp"

#include <cstring>

namespace tg::sdk {
namespace {

constexpr int kDpi500 = 500;
constexpr int kDpi569 = 569;
constexpr int kDpi568 = 568;  // written by bitmaps whose pixels per metre round down
constexpr int kDpi1000 = 1000;

bool IsSize(int width, int height, int w, int h) { return width == w && height == h; }

// Capture sizes whose resolution the size alone tells.
bool Is500Capture(int width, int height) { return IsSize(width, height, 500, 500) || IsSize(width, height, 260, 492); }
bool Is1000Capture(int width, int height) { return IsSize(width, height, 1000, 1000); }

constexpr uint32_t kBitmapHeaderBytes = 40;
constexpr uint16_t kGreyBits = 8;
constexpr uint32_t kGreyColours = 256;
constexpr int kPelsNumerator = 10000;
constexpr int kPelsDenominator = 254;

}  // namespace

int Kind_Dpi(int kind, int width, int height) {
  switch (kind) {
    case QORVI_KIND_CAPTURE_500:
      if (Is500Capture(width, height)) return kDpi500;
      // A capture-kind image of any other size has no known dpi.
      return Is1000Capture(width, height) ? kDpi1000 : 0;
    case QORVI_KIND_500:
      return kDpi500;
    case QORVI_KIND_569:
      return kDpi569;
    case QORVI_KIND_1000:
      return kDpi1000;
    default:
      return 0;
  }
}

int Kind_FromResolution(int resolution, int width, int height) {
  if (resolution == kDpi568 || resolution == kDpi569) return QORVI_KIND_569;
  if (resolution == kDpi1000) return QORVI_KIND_1000;
  if (resolution == kDpi500) return QORVI_KIND_500;
  // An unknown resolution falls back to the size, and failing that to the capture kind.
  if (Is1000Capture(width, height)) return QORVI_KIND_1000;
  if (Is500Capture(width, height)) return QORVI_KIND_500;
  return QORVI_KIND_CAPTURE_500;
}

int Kind_RequestedDpi(int kind) {
  // Only the low byte names the kind; higher bits are ignored here.
  const int low = kind & 0xFF;
  // A capture-size request means 500 dpi whatever the size.
  return low == QORVI_KIND_CAPTURE_500 ? kDpi500 : Kind_Dpi(low, 0, 0);
}

// Integer division rounds down: 500 dpi gives 5000000 / 254 = 19685, which the BMP reader turns
// back into 500.
int Kind_PixelsPerMetre(int dpi) { return dpi * kPelsNumerator / kPelsDenominator; }

void BitmapInfo_Fill(QorviBitmapInfo& info, int width, int height, int dpi) {
  std::memset(&info, 0, sizeof info);
  QorviBitmapInfoHeader& h = info.bmiHeader;
  h.biSize = kBitmapHeaderBytes;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = kGreyBits;
  h.biXPelsPerMeter = h.biYPelsPerMeter = Kind_PixelsPerMetre(dpi);
  h.biClrUsed = h.biClrImportant = kGreyColours;
  for (uint32_t i = 0; i < kGreyColours; ++i) {
    QorviRgbQuad& q = info.bmiColors[i];
    // Entry i is grey level i, so pixel values read directly as brightness.
    q.rgbBlue = q.rgbGreen = q.rgbRed = uint8_t(i);
  }
}

}  // namespace tg::sdk
