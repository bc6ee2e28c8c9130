// Templates from one print on a white page of many sizes. Whether a size
// gives a template is decided by the resolution the SDK reads from the
// size: an image of a size it does not read is kept without a resolution,
// and the extraction, which needs it at 569 dpi, cannot convert it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "qorvi.h"
#include "sdk_test_support.hpp"
#include "template_test_support.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sim/finger_model.hpp"
#include "tg/sim/impression.hpp"
#include "tg/sim/print_render.hpp"

namespace tg::sdk::test {
namespace {

// Sanitizer builds try far fewer sizes: the extractions take most of the
// time there.
#ifdef TG_SDK_SANITIZED
constexpr bool kFewSizes = true;
#else
constexpr bool kFewSizes = false;
#endif

constexpr int kPrintSide = 300;  // a 500 ppi print about 15 mm square
constexpr uint8_t kWhite = 255;

// Rectangles of sizes read from the scanner frames (296 x 560 and 400 x 560
// at 569 dpi; 500 x 500, 640 x 640, 260 x 492, 348 x 492 at 500 dpi) rather
// than by the general rule; both sides between 300 and 1000, ends included.
struct FrameSizes {
  int w0, w1, h0, h1;
  int dpi;
};
constexpr FrameSizes kFrameSizes[] = {
    // 569 dpi: a frame itself, or a size that shrinks to a 500 dpi frame
    // (each side x 500 / 569, truncated, down to a multiple of 4); the
    // 568 x 568 square shrinks to 500 x 500 by a rule of its own.
    {400, 400, 560, 560, 569},
    {337, 341, 638, 641, 569},  // -> 296 x 560
    {456, 459, 638, 641, 569},  // -> 400 x 560
    {568, 568, 568, 568, 569},  // -> 500 x 500
    {569, 573, 569, 573, 569},  // -> 500 x 500
    {729, 732, 729, 732, 569},  // -> 640 x 640
    {300, 300, 560, 564, 569},  // -> 260 x 492
    {397, 400, 560, 564, 569},  // -> 348 x 492
    // 500 dpi: a frame itself, or a size that grows to a 569 dpi frame (each
    // side x 569 / 500, truncated, to the next multiple of 4 above).
    {500, 500, 500, 500, 500},
    {640, 640, 640, 640, 500},
    {348, 348, 492, 492, 500},
    {348, 351, 489, 492, 500},  // -> 400 x 560
    {436, 439, 436, 439, 500},  // -> 500 x 500
    {559, 562, 559, 562, 500},  // -> 640 x 640
    {303, 305, 429, 432, 500},  // -> 348 x 492
};

// The resolution the SDK reads from a width x height image, both sides
// between 300 and 1000; 0 when it reads none.
int ExpectedDpi(int width, int height) {
  for (const FrameSizes& f : kFrameSizes) {
    if (width >= f.w0 && width <= f.w1 && height >= f.h0 && height <= f.h1) return f.dpi;
  }
  if (width == 1000 && height == 1000) return 1000;
  // Otherwise any image at least 300 high and 200 wide counts as 500 dpi,
  // but only with rows a multiple of 4 wide.
  return width % 4 == 0 ? 500 : 0;
}

struct Expected {
  int load, create;
};

Expected ExpectedStatus(int dpi) {
  if (dpi == 0) return {QORVI_IMAGE_UNUSABLE, QORVI_PROCESSING_FAILED};
  // Read as 1000 dpi, the print shrinks to about 170 pixels a side at
  // 569 dpi: less good area than an extraction needs (35,000 pixels).
  if (dpi == 1000) return {QORVI_OK, QORVI_PROCESSING_FAILED};
  return {QORVI_OK, QORVI_OK};
}

const GreyImage& Print() {
  static const GreyImage print = [] {
    sim::FingerParams finger;
    finger.seed = 7;
    sim::ImpressionParams imp;
    imp.width = imp.height = kPrintSide;
    return sim::Print_Render(sim::Finger_Create(finger), sim::Impression_Resolve(imp)).image;
  }();
  return print;
}

// The print in the middle of a white page.
GreyImage OnPage(int width, int height) {
  GreyImage page(width, height, kWhite);
  const GreyImage& print = Print();
  const int left = (width - print.width) / 2, top = (height - print.height) / 2;
  for (int y = 0; y < print.height; ++y) {
    for (int x = 0; x < print.width; ++x) page.At(left + x, top + y) = print.pixels[size_t(y) * print.width + x];
  }
  return page;
}

// Sides from..to, the other side being across; none by default.
struct Run {
  int from = 1, to = 0, across = 0;
};

// The widths of one run and the heights of another, every step-th of each.
struct Sizes {
  const char* name;
  Run widths, heights;
  int step = 1;
};

void PrintTo(const Sizes& s, std::ostream* os) { *os << s.name; }

// Every width at one height and every height at widths that are read and
// not read; then across each rectangle of frame sizes, both directions
// through a size inside it, one size beyond each edge (To: sizes that
// shrink to that frame; From: sizes that grow to it).
constexpr Sizes kSizes[] = {
    {"EveryWidthAt300High", {300, 1000, 300}, {}},           // every fourth read
    {"EveryHeightAt502Wide", {}, {300, 1000, 502}},          // none read
    {"EveryHeightAt999Wide", {}, {300, 1000, 999}},          // none read
    {"Every13thHeightAt300Wide", {}, {300, 1000, 300}, 13},  // all read
    {"Frame400x560", {396, 401, 562}, {559, 565, 398}},      // 569 dpi
    {"To296x560", {336, 342, 640}, {637, 642, 339}},         // 569 dpi
    {"To400x560", {455, 460, 640}, {637, 642, 457}},         // 569 dpi
    {"Square568", {567, 569, 568}, {567, 569, 568}},         // 569 dpi
    {"To500x500", {568, 574, 571}, {568, 574, 571}},         // 569 dpi
    {"To640x640", {728, 733, 730}, {728, 733, 730}},         // 569 dpi
    {"To260x492", {300, 301, 562}, {559, 565, 300}},         // 569 dpi
    {"From400x560", {347, 352, 490}, {488, 493, 350}},       // 500 dpi
    {"From500x500", {435, 440, 437}, {435, 440, 437}},       // 500 dpi
    {"From640x640", {558, 563, 560}, {558, 563, 560}},       // 500 dpi
    {"From348x492", {302, 306, 430}, {428, 433, 304}},       // 500 dpi
    {"Square1000", {996, 1000, 1000}, {996, 1000, 1000}},    // 1000 dpi
};

class TemplateImageSize : public SdkSession, public ::testing::WithParamInterface<Sizes> {
 protected:
  // The print on a width x height page: loaded, then made a template.
  static void Check(int width, int height) {
    const int dpi = ExpectedDpi(width, height);
    const Expected want = ExpectedStatus(dpi);
    const std::string size = std::to_string(width) + " x " + std::to_string(height) +
                             (dpi ? ", read as " + std::to_string(dpi) + " dpi" : ", not read");
    ASSERT_EQ(LoadImage(OnPage(width, height)), want.load) << size;
    ASSERT_EQ(Sdk_State().current.resolution, dpi) << size;
    ASSERT_EQ(Qorvi_SM_CreateFromFing(), want.create) << size;
  }
};

TEST_P(TemplateImageSize, StatusFollowsTheResolutionReadFromTheSize) {
  const Sizes& s = GetParam();
  const bool crossing = s.widths.from <= s.widths.to && s.heights.from <= s.heights.to;
  if (kFewSizes && crossing) {
    // Only the size where the two runs cross, inside the rectangle.
    Check(s.heights.across, s.widths.across);
    return;
  }
  const int step = s.step * (kFewSizes ? 23 : 1);
  for (int w = s.widths.from; w <= s.widths.to; w += step) ASSERT_NO_FATAL_FAILURE(Check(w, s.widths.across));
  for (int h = s.heights.from; h <= s.heights.to; h += step) ASSERT_NO_FATAL_FAILURE(Check(s.heights.across, h));
}

INSTANTIATE_TEST_SUITE_P(PrintOnPage, TemplateImageSize, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<Sizes>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tg::sdk::test
