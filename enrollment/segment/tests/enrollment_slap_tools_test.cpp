// The library's slap tools behind the image loader's seam: a generated slap
// gives its four fingers, cuts and corners through the shared finder, and
// installing the tools makes them what every new owner gets.
#include <gtest/gtest.h>

#include <vector>

#include "tg/enrollment/enrollment_slap_tools.hpp"
#include "tg/enrollment/positions.hpp"
#include "tg/enrollment/slap_segmentation.hpp"
#include "tg/sim/slap.hpp"

namespace tg::enrollment {
namespace {

// Rendered once on first use and shared by every test that needs a slap.
const sim::Slap& GeneratedSlap() {
  static const sim::Slap slap = sim::Slap_Render(sim::SlapParams{});
  return slap;
}

TEST(EnrollmentSlapTools, FindsCutsAndTurnsTheFingersOfASlap) {
  const GreyImage& img = GeneratedSlap().image;
  // The NFIQ hook always rates 61 and returns 0, so EvaluateNfiq's score can be checked as passed
  // straight through.
  auto tools = MakeEnrollmentSlapTools(ContrastAnalyser::New(), [](const uint8_t*, int, int, int* score) {
    *score = 61;
    return 0;
  });
  ASSERT_TRUE(tools);
  FingerBox boxes[kMaxFingerBoxes];
  // 500 ppi with the flag set; four fingers must come back ordered by rising x.
  ASSERT_EQ(tools->SegmentFingers(img.pixels.data(), img.width, img.height, 500, true, boxes), 4);
  for (int k = 1; k < 4; ++k) EXPECT_LT(boxes[k - 1].x, boxes[k].x);

  const BoxCorners turned = Segment_Corners(boxes[0]);
  // The tools' corners must equal Segment_Corners of the same box, point by point.
  const SegmentCorners corners = tools->BoxCorners(boxes[0]);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(corners.x[i], turned[i].x) << i;
    EXPECT_EQ(corners.y[i], turned[i].y) << i;
  }

  std::vector<uint8_t> crop(static_cast<size_t>(kSegmentCropBytes));
  int w = 0, h = 0;
  ASSERT_EQ(
      tools->CropFinger(img.pixels.data(), img.width, img.height, boxes[0], crop.data(), kSegmentCropBytes, &w, &h), 0);
  EXPECT_GT(w, 0);
  EXPECT_LE(int64_t(w) * h, kSegmentCropBytes);
  EXPECT_GT(tools->MeasureContrast(crop.data(), w, h), 0);
  int score = 0;
  EXPECT_EQ(tools->EvaluateNfiq(crop.data(), w, h, &score), 0);
  EXPECT_EQ(score, 61);
  // A default FingerBox cannot be cut and makes CropFinger return -1.
  EXPECT_EQ(
      tools->CropFinger(img.pixels.data(), img.width, img.height, FingerBox{}, crop.data(), kSegmentCropBytes, &w, &h),
      -1);
}

TEST(EnrollmentSlapTools, GuidanceSpeaksTheLibrarysTexts) {
  auto tools = MakeEnrollmentSlapTools(ContrastAnalyser::New(), nullptr);
  // A right four-finger frame with fingers in its first and third quarter.
  HandFingers hand;
  hand.count = 2;
  // Boxes at x = 200 and x = 1000 of a 1600-wide frame, with the same size and grey.
  hand.boxes[0] = {.x = 200, .y = 750, .width = 200, .height = 1500, .angle = 1.57f, .meanGrey = 150};
  hand.boxes[1] = {.x = 1000, .y = 750, .width = 200, .height = 1500, .angle = 1.57f, .meanGrey = 150};
  const int contrasts[2] = {50, 50};
  const SlapFeedback f = tools->ComposeSlapFeedback(hand, contrasts, 1600, 1500, kRightFour);
  // Severity 2 goes with the absent-fingers text; each found box gets verdict 0.
  EXPECT_EQ(f.severity, 2);
  EXPECT_EQ(f.text,
            "Some fingerprints are absent.\nAcquire only if the subject doesn't have the fingers Medium and Little\n"
            "Place the existent fingerprints on the corresponding led");
  EXPECT_EQ(f.verdicts[0], 0);
  EXPECT_EQ(f.verdicts[1], 0);
  // Slots with no box keep kVerdictNone.
  for (int i = 2; i < kMaxFingerBoxes; ++i) EXPECT_EQ(f.verdicts[size_t(i)], kVerdictNone) << i;
  hand.count = 0;
  // A hand with no boxes gives no guidance text at all.
  EXPECT_EQ(tools->ComposeSlapFeedback(hand, contrasts, 1600, 1500, kRightFour).text, "");
}

// The thumbs of a slap taken together: touching, each is found alone in its
// place; pressed into each other, neither is, and the guidance names both.
TEST(EnrollmentSlapTools, ThumbsCloseTogether) {
  // A null NFIQ hook is accepted when making the tools.
  auto tools = MakeEnrollmentSlapTools(ContrastAnalyser::New(), nullptr);
  const struct {
    const char* name;
    double overlapMm;  // of the prints, once they touch
    int found;
    std::string text;
  } cases[] = {
      {"touching", 0.0, 2, ""},
      {"pressed into each other", 4.0, 0,
       "Some fingerprints are absent.\nAcquire only if the subject doesn't have the fingers the left thumb and the "
       "right thumb\nPlace the existent fingerprints on the corresponding led"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SlapParams params;
    params.fingers = sim::SlapHand_Thumbs();
    // raise = 0 sets both thumbs level, so only their spacing differs between cases.
    for (sim::SlapFingerSlot& s : params.fingers) s.raise = 0.0;
    params.fingers = sim::Slap_SpaceFingers(params, 0.0);
    // The overlap goes from millimetres to pixels at 500 ppi (4 mm ≈ 78.7 px), then to a fraction
    // of the image width, and moves the second print onto the first.
    params.fingers[1].across -= c.overlapMm * 500.0 / 25.4 / params.width;
    const sim::Slap slap = sim::Slap_Render(params);
    const HandFingers hand = tools->FindHand(slap.image.pixels.data(), 1600, 1500, 500, false, kBothThumbs);
    ASSERT_EQ(hand.count, c.found);
    // Every thumb not found alone counts as joined: 2 found gives 0 joined, 0 found gives 2.
    EXPECT_EQ(hand.joined, 2 - c.found);
    // Found thumbs keep their own places, 0 then 1.
    for (int k = 0; k < hand.count; ++k) EXPECT_EQ(hand.fingers[size_t(k)], k);
    const int contrasts[2] = {60, 60};
    const SlapFeedback f = tools->ComposeSlapFeedback(hand, contrasts, 1600, 1500, kBothThumbs);
    EXPECT_EQ(f.text, c.text);
  }
}

TEST(EnrollmentSlapTools, RefusedFramesGiveNothing) {
  auto tools = MakeEnrollmentSlapTools(ContrastAnalyser::New(), nullptr);
  // 1700 × 1700 is past the block-map limit; the blank frame is one uniform grey.
  const std::vector<uint8_t> big(size_t(1700) * 1700, 128), blank(size_t(400) * 500, 230);
  FingerBox boxes[kMaxFingerBoxes];
  EXPECT_EQ(tools->SegmentFingers(big.data(), 1700, 1700, 500, false, boxes), 0);  // beyond the block maps
  EXPECT_EQ(tools->SegmentFingers(nullptr, 400, 500, 500, false, boxes), 0);
  // The uniform frame is expected to rate a contrast of 0.
  EXPECT_EQ(tools->MeasureContrast(blank.data(), 400, 500), 0);
  int score = -1;
  // With no NFIQ hook, EvaluateNfiq still returns 0 and sets the score to 0.
  EXPECT_EQ(tools->EvaluateNfiq(blank.data(), 400, 500, &score), 0);
  EXPECT_EQ(score, 0);  // no NFIQ bound
}

TEST(EnrollmentSlapTools, InstalledToolsAreWhatNewOwnersGet) {
  // Installing registers these tools as what MakeSlapTools makes.
  ASSERT_TRUE(InstallEnrollmentSlapTools(nullptr));
  const GreyImage& img = GeneratedSlap().image;
  FingerBox boxes[kMaxFingerBoxes];
  EXPECT_EQ(MakeSlapTools()->SegmentFingers(img.pixels.data(), img.width, img.height, 500, true, boxes), 4);
  // With the maker cleared, MakeSlapTools gives tools that find no fingers.
  SetSlapToolsMaker(nullptr);
  EXPECT_EQ(MakeSlapTools()->SegmentFingers(img.pixels.data(), img.width, img.height, 500, true, boxes), 0);
}

}  // namespace
}  // namespace tg::enrollment
