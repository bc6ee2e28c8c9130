#include <gtest/gtest.h>

#include <vector>

#include "tg/analysis/resolution.hpp"

namespace tg::analysis {
namespace {

TEST(Resolution, SizeRules) {
  struct Case {
    int w, h, w569, h569, w500, h500;
  };
  for (const Case& c : {
           Case{500, 500, 568, 568, 436, 436},
           Case{568, 568, 648, 648, 500, 500},
           Case{400, 560, 456, 640, 348, 492},
           Case{260, 492, 296, 560, 228, 432},
           Case{296, 560, 340, 640, 260, 492},
           Case{1600, 1500, 1824, 1708, 1404, 1316},
       }) {
    int w = 0, h = 0;
    Img_SizeTo569(c.w, c.h, &w, &h);
    EXPECT_EQ(w, c.w569) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.h569) << c.w << "x" << c.h;
    Img_SizeTo500(c.w, c.h, &w, &h);
    EXPECT_EQ(w, c.w500) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.h500) << c.w << "x" << c.h;
  }
  int w = 0, h = 0;
  Img_SizeTo569(INT32_MAX, 1, &w, &h);
  EXPECT_EQ(w, INT32_MAX) << "an impossible side saturates instead of overflowing";
}

TEST(Resolution, Detection) {
  const std::vector<uint8_t> pixels(1);
  struct Case {
    int w, h;
    bool withImage;
    int found, dpi;
  };
  for (const Case& c : {
           Case{296, 560, true, 1, 569},  // a capture size
           Case{400, 560, true, 1, 569},
           Case{260, 492, true, 1, 500},
           Case{1600, 1500, false, 1, 500},
           Case{568, 568, true, 1, 569},  // maps to 500 x 500
           Case{300, 562, true, 1, 569},  // maps to 260 x 492
           Case{257, 492, true, 1, 500},  // maps to 296 x 560
           Case{1000, 1000, true, 1, 1000},
           Case{1000, 999, true, 1, 500},  // only the fallback
           Case{1000, 999, false, 0, -7},  // the fallback needs image data
           Case{1002, 999, true, 0, -7},   // width not a multiple of 4
           Case{640, 200, true, 0, -7},    // too low
           Case{196, 400, true, 0, -7},    // too narrow
           Case{0, 0, true, 0, -7},
       }) {
    int found = -1, dpi = -7;
    Img_DetectResolution(c.withImage ? pixels.data() : nullptr, c.w, c.h, &found, &dpi);
    EXPECT_EQ(found, c.found) << c.w << "x" << c.h;
    EXPECT_EQ(dpi, c.dpi) << c.w << "x" << c.h << (c.found ? "" : ": dpi left unchanged");
  }
}

}  // namespace
}  // namespace tg::analysis
