// Test images of the image-tools tests: NIST's reference fingerprints when
// the test data are there, else concentric ridges of about 9 pixels.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "QorviImageTools.h"
#include "tg/common/grey_image.hpp"
#include "tg/wsq/wsq.hpp"

namespace tg::imagetools::test {

inline GreyImage RidgeImage(int width, int height) {
  GreyImage img(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      img.At(x, y) = uint8_t(128 + 100 * std::sin(std::hypot(x - width * 0.4, y - height * 0.6) * 0.7));
  return img;
}

// A width x height cut from the top-left of a reference input, or ridges.
inline GreyImage FingerprintImage(int width, int height) {
  GreyImage full;
  if (Pgm_Read(std::string(TG_TESTDATA_DIR) + "/wsq-reference/input/a001.pgm", full) && full.width >= width &&
      full.height >= height) {
    GreyImage cut(width, height);
    const int x0 = (full.width - width) / 2, y0 = (full.height - height) / 2;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) cut.At(x, y) = full.At(x0 + x, y0 + y);
    return cut;
  }
  return RidgeImage(width, height);
}

// The image as a WSQ stream at 0.75 bits per pixel.
inline std::vector<uint8_t> WsqStreamOf(const GreyImage& img, const char* comment) {
  std::vector<uint8_t> s;
  EXPECT_EQ(wsq::Wsq_Encode(img.pixels.data(), img.width, img.height, 0.75f, comment, s), wsq::Status::Ok);
  return s;
}

// The image as a JPEG 2000 file through the compression export (ratio 10).
inline std::vector<uint8_t> Jp2FileOf(const GreyImage& img) {
  std::vector<uint8_t> out(size_t(img.width) * size_t(img.height) + 4096);
  int length = 0;
  EXPECT_EQ(Qorvi_ImageTool_CompressJPEG2000(img.pixels.data(), img.width, img.height, 10.0f, out.data(),
                                             int(out.size()), &length),
            0);
  out.resize(size_t(length));
  return out;
}

}  // namespace tg::imagetools::test
