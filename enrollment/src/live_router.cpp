#include "tg/enrollment/live_router.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "tg/enrollment/module_tools.hpp"
#include "tg/enrollment/positions.hpp"

namespace tg::enrollment {
namespace {

// The segmentation's block maps: 8-pixel blocks inside a 24-pixel margin,
// at most this many.
constexpr int64_t kMaxBlocks = 37'600;
constexpr int kFullResolutionDpi = 500;
constexpr int kFullResolutionWidth = 1600;
constexpr int kLargePreviewWidth = 800;
// Below this quality an unsegmented frame has no finger.
constexpr int kFingerQuality = 10;
// Pixels from this grey up are background.
constexpr int kBackgroundGrey = 240;
constexpr float kUpright = 1.57f;

std::atomic<int> gPosition{kBothThumbs};
std::atomic<LivePreviewPanel*> gPanel{nullptr};
std::atomic<int> gVerdicts[4] = {kVerdictNone, kVerdictNone, kVerdictNone, kVerdictNone};

void SetVerdicts(const std::array<int, 4>& v) {
  for (int i = 0; i < 4; ++i) gVerdicts[i] = v[i];
}

int64_t Blocks(int width, int height) {
  if (width < 24 || height < 24) return 0;
  return int64_t((width - 24) / 8) * int64_t((height - 24) / 8);
}

// The one box of a frame that is not segmented: the whole frame.
FingerBox WholeFrame(const uint8_t* pixels, int width, int height) {
  FingerBox box;
  box.x = width / 2;
  box.y = height / 2;
  box.width = width;
  box.height = height;
  box.angle = kUpright;
  box.major = float(box.y);
  box.minor = float(box.x);
  int64_t sum = 0, count = 0;
  const int64_t n = int64_t(width) * int64_t(height);
  for (int64_t i = 0; i < n; ++i) {
    if (pixels[i] < kBackgroundGrey) {
      sum += pixels[i];
      ++count;
    }
  }
  box.meanGrey = count ? int(sum / count) : 255;
  return box;
}

}  // namespace

void SetLivePosition(int platenIndex) { gPosition = platenIndex; }
int LivePosition() { return gPosition; }

void SetLivePanel(LivePreviewPanel* panel) {
  if (panel) {
    panel->SetActive(true);
    gPanel = panel;
  } else if (LivePreviewPanel* was = gPanel.exchange(nullptr)) {
    was->SetActive(false);
  }
}
LivePreviewPanel* LivePanel() { return gPanel; }

std::array<int, 4> GetLiveFingerVerdicts() { return {gVerdicts[0], gVerdicts[1], gVerdicts[2], gVerdicts[3]}; }

int ProcessLiveFrame(int presence, int quality, const uint8_t* pixels, int width, int height, int dpi) {
  LivePreviewPanel* panel = gPanel;
  if (!panel || !pixels || width <= 0 || height <= 0) return 0;
  const int position = gPosition;
  const int fingers = SlapFingerCount(position);
  const int offset = position == kBothThumbs ? 1 : 0;
  const bool fullResolution = dpi >= kFullResolutionDpi || width >= kFullResolutionWidth;
  // Full-resolution slap frames are only drawn.
  if (fingers != 1 && fullResolution) {
    panel->DrawFrame(pixels, width, height, {quality, quality, quality, quality}, presence);
    return 0;
  }
  const bool segment =
      fingers > 1 || (dpi < kFullResolutionDpi ? width >= kLargePreviewWidth : width >= kFullResolutionWidth);
  if (segment && Blocks(width, height) > kMaxBlocks) return 0;

  // The tools and the crop buffer are the module's: torn down only once
  // the threads that deliver frames have ended.
  std::unique_lock<std::mutex> lock;
  SlapTools& tools = Afis_ModuleTools(lock);
  std::vector<uint8_t>& crop = Afis_ModuleCrop(lock);
  panel->ClearBoxes();
  HandFingers hand;
  std::array<int, kMaxFingerBoxes> contrasts{};
  if (segment) {
    hand = tools.FindHand(pixels, width, height, dpi, true, position);
    hand.count = std::clamp(hand.count, 0, kMaxFingerBoxes);
    for (int i = 0; i < hand.count; ++i) {
      int cw = 0, ch = 0;
      if (tools.CropFinger(pixels, width, height, hand.boxes[size_t(i)], crop.data(), int64_t(crop.size()), &cw, &ch) ==
          0) {
        contrasts[size_t(i)] = tools.MeasureContrast(crop.data(), cw, ch);
      }
    }
  } else if (quality > kFingerQuality) {
    hand.boxes[0] = WholeFrame(pixels, width, height);
    contrasts[0] = quality;
    hand.count = 1;
  }
  const SlapFeedback feedback = tools.ComposeSlapFeedback(hand, contrasts.data(), width, height, position);
  const int n = std::min(hand.count, fingers);
  if (fingers > 1) {
    for (int i = 0; i < n; ++i)
      panel->AddBox(width, height, tools.BoxCorners(hand.boxes[size_t(i)]), feedback.verdicts[size_t(i)]);
  }
  panel->SetMessage(feedback.severity, feedback.text);
  std::array<int, 4> verdicts{kVerdictNone, kVerdictNone, kVerdictNone, kVerdictNone};
  std::array<int, 4> slotContrasts{};
  SetVerdicts(verdicts);
  for (int i = 0; i < n; ++i) {
    const int slot = offset + HandFingers_Place(hand, i, n, fingers, width);
    verdicts[size_t(slot)] = feedback.verdicts[size_t(i)];
    slotContrasts[size_t(slot)] = contrasts[size_t(i)];
  }
  panel->DrawFrame(pixels, width, height, slotContrasts, presence);
  if (n > 0) {
    if (fingers == 2) verdicts[0] = verdicts[3] = kVerdictNone;
    SetVerdicts(verdicts);
  }
  return 0;
}

}  // namespace tg::enrollment
