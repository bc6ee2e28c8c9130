/*
 * Turns captured frames into stored finger images through a SlapTools and a store.
 * StoreMultiFinger finds the hand in a slap, cuts each finger out, rates it for contrast and NFIQ,
 * and stores it under the finger that its place in the hand names. StoreSingleFinger cuts a finger
 * out of a frame larger than 900 pixels before rating and storing it. Both cut into crop_, one
 * buffer of kFingerSlotBytes shared by all calls. The capture-control entry points return fixed
 * statuses.
 */
#include "tg/enrollment/afis_device.hpp"

#include <algorithm>
#include <array>

#include "tg/enrollment/live_router.hpp"
#include "tg/enrollment/positions.hpp"

namespace tg::enrollment {
namespace {

// The largest cut of one finger.
constexpr int kCutSide = 900;

// The fingers a capture of a PlatenIndex holds, left to right.
std::vector<int> FingersOf(int position) {
  // Multi-finger positions expand to their fingers; any other position stands alone, and a count
  // of 1 sends StoreMultiFinger to the single-finger path.
  switch (position) {
    case kLeftFour:
      return {kLeftLittle, kLeftRing, kLeftMiddle, kLeftIndex};
    case kRightFour:
      return {kRightIndex, kRightMiddle, kRightRing, kRightLittle};
    case kBothThumbs:
      return {kLeftThumb, kRightThumb};
    default:
      return {position};
  }
}

// The NFIQ score a capture is stored with: 0 when the rating fails, as when
// it finds no finger.
int CaptureNfiq(SlapTools& tools, const uint8_t* pixels, int width, int height) {
  int score = 0;
  // A score is kept only when the rating returns 0.
  return tools.EvaluateNfiq(pixels, width, height, &score) == 0 ? score : 0;
}

}  // namespace

// A null panel clears the live panel only when one had been set.
int CAFISDevice::SetPreviewPanel(LivePreviewPanel* panel) {
  if (panel) {
    SetLivePanel(panel);
    panel_ = panel;
  } else {
    if (panel_) SetLivePanel(nullptr);
    panel_ = nullptr;
  }
  return 0;
}

void CAFISDevice::SetDeviceButtonSink(DeviceButtonSink) {}

CAFISImageLoader::CAFISImageLoader(std::unique_ptr<SlapTools> tools)
    : tools_(tools ? std::move(tools) : MakeSlapTools()), crop_(size_t(kFingerSlotBytes)) {}

CAFISImageLoader::~CAFISImageLoader() = default;

int CAFISImageLoader::Open() { return 0; }
int CAFISImageLoader::Close() { return 0; }
int CAFISImageLoader::AcquireSync(int) { return -1; }
int CAFISImageLoader::IsRollCapable() { return 1; }
int CAFISImageLoader::StartCapture(int, int) { return -1; }
int CAFISImageLoader::PollCapture(int* finished) {
  // finished is set so that a polling loop stops, while -1 reports failure.
  if (finished) *finished = 1;
  return -1;
}
int CAFISImageLoader::ForceCapture() { return -1; }
int CAFISImageLoader::AbortCapture() { return 0; }

int CAFISImageLoader::EstimateContrast(const uint8_t* pixels, int width, int height, int* contrast) {
  if (contrast) *contrast = HistogramContrast(pixels, width, height);
  return 0;
}

int CAFISImageLoader::HistogramContrast(const uint8_t* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return 0;
  std::array<int64_t, 256> h{};
  const int64_t n = int64_t(width) * int64_t(height);
  for (int64_t i = 0; i < n; ++i) ++h[pixels[i]];
  // t is the least bin count treated as present: a 1000 × 1000 frame gives t = 205.
  const int64_t t = n / 5000 + 5;
  int lo = 250;
  // lo is the first grey below 250 where that bin and the next both reach t; it stays 250 if none
  // do.
  for (int g = 0; g < 250; ++g) {
    if (h[g] >= t && h[g + 1] >= t) {
      lo = g;
      break;
    }
  }
  int hi = 0;
  int64_t most = 0;
  // hi is the fullest bin from 180 to 254, the first one on ties; it stays 0 if all of those bins
  // are empty.
  for (int g = 180; g <= 254; ++g) {
    if (h[g] > most) {
      most = h[g];
      hi = g;
    }
  }
  if (lo >= hi) return 0;
  int k = 0;
  // k counts the greys between lo and hi that hold more than 2t pixels.
  for (int g = lo; g < hi; ++g) k += h[g] > 2 * t;
  if (k <= 20) return 0;
  const float span = float(hi - lo);
  // The span cancels, so this is k × 100 / 250: 120 such bins give about 48. It is capped at 100.
  const float value = (float(k) / span) * (span / 250.0f * 100.0f);
  return value >= 100.0f ? 100 : int(value);
}

FingerBox CAFISImageLoader::WidenedCut(const FingerBox& box) {
  FingerBox cut = box;
  // Cuts are at least 248 × 380, and the width is rounded up to a multiple of 4, so 250 becomes
  // 252.
  cut.width = std::max(cut.width, 248);
  cut.height = std::max(cut.height, 380);
  cut.width = (cut.width + 3) / 4 * 4;
  return cut;
}

int CAFISImageLoader::CleanBackground(uint8_t* pixels, int width, int height) {
  if (pixels && width > 0 && height > 0) tools_->CleanBackground(pixels, width, height);
  return 0;
}

void CAFISImageLoader::CleanForContrast(int position, uint8_t* pixels, int width, int height) {
  // Cleaning is done only in contrast mode 2 and for positions up to kRightPalm.
  if (ContrastMode() == 2 && position <= kRightPalm) CleanBackground(pixels, width, height);
}

int CAFISImageLoader::StoreOther(int position, const uint8_t* pixels, int width, int height, int quality, int nfiq) {
  // If putting the image fails, the position is not marked as captured.
  if (!store_ || store_->StorePutOther(position, pixels, width, height, quality, nfiq) != 0) return -1;
  return store_->StoreMarkOtherCaptured(position, quality);
}

int CAFISImageLoader::StorePlain(int position, const uint8_t* pixels, int width, int height, int quality, int nfiq) {
  if (!store_ || store_->StorePutPlain(position, pixels, width, height, quality, nfiq) != 0) return -1;
  return store_->StoreMarkPlainCaptured(position, quality);
}

int CAFISImageLoader::StoreMultiFinger(int position, const uint8_t* pixels, int width, int height, int* found) {
  const std::vector<int> fingers = FingersOf(position);
  const int count = int(fingers.size());
  if (count == 1) {
    if (found) *found = 0;
    return StoreSingleFinger(position, 0, pixels, width, height);
  }
  if (found) *found = 0;
  if (!store_ || !pixels || width <= 0 || height <= 0) return -1;
  // Every finger of the position is cleared first, so a finger missing from this slap keeps no
  // earlier image.
  for (int f : fingers) store_->StoreClearPlain(f);
  const HandFingers hand = tools_->FindHand(pixels, width, height, 500, false, position);
  // The count is clamped to the box array, in case a hand reports more boxes than it holds.
  const int n = std::clamp(hand.count, 0, kMaxFingerBoxes);
  int status = 0;
  for (int i = 0; i < n; ++i) {
    const FingerBox& box = hand.boxes[size_t(i)];
    const FingerBox cut = WidenedCut(box);
    int cw = 0, ch = 0;
    // A failed cut sets status to -1, but the remaining fingers are still stored.
    if (tools_->CropFinger(pixels, width, height, cut, crop_.data(), int64_t(crop_.size()), &cw, &ch) != 0) {
      status = -1;
      continue;
    }
    // HandFingers_Place turns the box index into a place in the hand, and fingers turns that place
    // into the finger stored.
    const int target = fingers[size_t(HandFingers_Place(hand, i, n, count, width))];
    const int quality = tools_->MeasureContrast(crop_.data(), cw, ch);
    const int nfiq = CaptureNfiq(*tools_, crop_.data(), cw, ch);
    if (StorePlain(target, crop_.data(), cw, ch, quality, nfiq) != 0) {
      status = -1;
      continue;
    }
    // The segment is saved with the widened cut's corners but the found box's angle.
    store_->StoreSetSegment(target, tools_->BoxCorners(cut), box.angle);
  }
  // found is the number of boxes tried, including those that failed.
  if (found) *found = n;
  return status;
}

int CAFISImageLoader::StoreSingleFinger(int position, int rolled, const uint8_t* pixels, int width, int height) {
  if (!store_ || !pixels || width <= 0 || height <= 0) return -1;
  const bool palm = position == kLeftPalm || position == kRightPalm;
  const uint8_t* image = pixels;
  // Palms are whole-hand images: only fingers are cut out of a larger frame.
  if (!palm && (width > kCutSide || height > kCutSide)) {
    std::array<FingerBox, kMaxFingerBoxes> boxes{};
    FingerBox cut;
    // The first box found is widened; with no box, a 900 × 900 cut is taken from the centre of the
    // frame.
    if (tools_->SegmentFingers(pixels, width, height, 500, false, boxes.data()) > 0) {
      cut = WidenedCut(boxes[0]);
    } else {
      cut.x = width / 2;
      cut.y = height / 2;
      cut.width = kCutSide;
      cut.height = kCutSide;
    }
    int cw = 0, ch = 0;
    if (tools_->CropFinger(pixels, width, height, cut, crop_.data(), int64_t(crop_.size()), &cw, &ch) != 0) return -1;
    image = crop_.data();
    width = cw;
    height = ch;
  }
  const int quality = tools_->MeasureContrast(image, width, height);
  const int nfiq = CaptureNfiq(*tools_, image, width, height);
  // Palms and rolled prints go to the other store; everything else is stored as a plain print.
  if (palm || rolled) return StoreOther(position, image, width, height, quality, nfiq);
  return StorePlain(position, image, width, height, quality, nfiq);
}

int CRealScanSDK::Open() { return -1; }

int CRealScanSDK::PollCapture(int* finished) {
  // Capture counts as finished once capturing_ is 0, and the stored status is returned.
  if (finished) *finished = capturing_ == 0;
  return status_;
}

int CRealScanSDK::EstimateContrast(const uint8_t*, int, int, int*) { return -1; }

}  // namespace tg::enrollment
