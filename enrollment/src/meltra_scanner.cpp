#include "tg/enrollment/meltra_scanner.hpp"

#include <algorithm>
#include <cstring>

#include "tg/enrollment/live_router.hpp"
#include "tg/enrollment/positions.hpp"

namespace tg::enrollment::camera {
namespace {

constexpr int kFingerMode = 2;
constexpr int kPalmMode = 0;
constexpr int kSlapPreviewMode = 1;
constexpr int kFullFrameMode = 0;
constexpr uint32_t kAcquirePauseMs = 1000;
constexpr uint32_t kSlapFramePauseMs = 900;

// The camera mode and indication LEDs of a position; -1 keeps the mode.
struct PositionSetup {
  int mode;
  int mask;
  bool slap;
};

PositionSetup SetupOf(int position) {
  if (position >= 0 && position <= 9) return {kFingerMode, 0x800 + (1 << position), false};
  if (position == 10 || position == 11) return {kPalmMode, 0, false};
  if (position == 12) return {kSlapPreviewMode, 0x830, true};
  if (position == 13) return {kSlapPreviewMode, 0x80F, true};
  if (position == 14) return {kSlapPreviewMode, 0xBC0, true};
  return {-1, 0, false};
}

// A verdict's LED colour: good green, fair orange, poor red, none off.
int ColourOf(int verdict) {
  switch (verdict) {
    case 0:
      return 2;
    case 1:
      return 3;
    case 2:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

CMeltraScanner::CMeltraScanner(CameraDriver* driver, platform::Clock* clock, std::unique_ptr<SlapTools> tools,
                               FingerVerdictSource verdicts)
    : CAFISImageLoader(std::move(tools)),
      driver_(driver ? *driver : CameraDriver_Process()),
      clock_(clock ? *clock : platform::SystemClock::Instance()),
      verdicts_(verdicts ? std::move(verdicts) : FingerVerdictSource(GetLiveFingerVerdicts)),
      image_(kOutputImageBytes) {}

CMeltraScanner::~CMeltraScanner() {
  // The preview thread calls into this object.
  driver_.AbortStream();
  driver_.SetContrastMeasure(nullptr);
}

int CMeltraScanner::Open() { return driver_.Open(); }

int CMeltraScanner::Close() { return driver_.Close(); }

int CMeltraScanner::IsRollCapable() { return 0; }

int CMeltraScanner::PollCapture(int* finished) {
  *finished = done_;
  return 0;
}

int CMeltraScanner::EstimateContrast(const uint8_t*, int, int, int* contrast) {
  *contrast = 50;
  return 0;
}

void CMeltraScanner::SetDeviceButtonSink(DeviceButtonSink sink) {
  std::lock_guard<std::mutex> lock(sinkMutex_);
  sink_ = std::move(sink);
}

int CMeltraScanner::TakeImage(int* width, int* height) {
  if (const int status = driver_.TakeFrame()) return status;
  if (const int status = driver_.ImageSize(width, height)) return status;
  return driver_.CopyImage(image_.data(), image_.size());
}

void CMeltraScanner::ReverseRows(int width, int height) {
  const size_t w = size_t(width);
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(image_.data() + size_t(top) * w, image_.data() + size_t(top + 1) * w,
                     image_.data() + size_t(bottom) * w);
}

int CMeltraScanner::AcquireSync(int position) {
  slap_ = 0;
  if (const int status = driver_.SetMode(kFingerMode)) return status;
  driver_.SetContrastMode(ContrastMode());
  if (const int status = driver_.StartStream(nullptr)) return status;
  clock_.SleepMs(kAcquirePauseMs);
  int width = 0, height = 0;
  if (const int status = TakeImage(&width, &height)) return status;
  ReverseRows(width, height);
  const int status = StoreOther(position, image_.data(), width, height, 100, 0);
  done_ = 1;
  return status;
}

int CMeltraScanner::StartCapture(int position, int) {
  slap_ = 0;
  position_ = position;
  SetLivePosition(position);
  const PositionSetup setup = SetupOf(position);
  if (setup.mode >= 0)
    if (const int status = driver_.SetMode(setup.mode)) return status;
  slap_ = setup.slap ? 1 : 0;
  if (const int status = driver_.SetIndicationLeds(setup.mask)) return status;
  driver_.SetContrastMode(ContrastMode());
  done_ = 0;
  lastColours_ = -1;
  driver_.SetContrastMeasure(
      [this](const uint8_t* pixels, int width, int height) { return Tools().MeasureContrast(pixels, width, height); });
  return driver_.StartStream([this](int presence, int quality, const uint8_t* pixels, int width, int height, int dpi) {
    OnPreview(presence, quality, pixels, width, height, dpi);
  });
}

void CMeltraScanner::OnPreview(int presence, int quality, const uint8_t* pixels, int width, int height, int dpi) {
  ProcessLiveFrame(presence, quality, pixels, width, height, dpi);
  const std::array<int, 4> verdicts = verdicts_();
  int c[4];
  for (int k = 0; k < 4; ++k) c[k] = ColourOf(verdicts[size_t(k)]);
  const int colours = c[0] + 4 * c[1] + 16 * c[2] + 64 * c[3];
  if (colours != lastColours_) {
    driver_.SetFingerColours(c[0], c[1], c[2], c[3]);
    lastColours_ = colours;
  }
  DeviceButtonSink sink;
  {
    std::lock_guard<std::mutex> lock(sinkMutex_);
    sink = sink_;
  }
  int button = 0;
  if (sink && driver_.ReadButtons(&button) == 0) {
    if (button == 1) sink(kActionStartOrAcquire);
    if (button == 2) sink(kActionStop);
  }
}

int CMeltraScanner::ForceCapture() {
  if (slap_) {
    driver_.AbortStream();
    slap_ = 0;
    if (const int status = driver_.SetMode(kFullFrameMode)) return status;
    if (const int status = driver_.StartStream(nullptr)) return status;
    clock_.SleepMs(kSlapFramePauseMs);
  }
  int width = 0, height = 0;
  if (const int status = TakeImage(&width, &height)) return status;
  CleanForContrast(position_, image_.data(), width, height);
  ReverseRows(width, height);
  done_ = 1;
  if (position_ > kRightPalm) {
    if (const int status = StoreOther(position_, image_.data(), width, height, 100, 0)) return status;
    int found = 0;
    return StoreMultiFinger(position_, image_.data(), width, height, &found);
  }
  return StoreSingleFinger(position_, 0, image_.data(), width, height);
}

int CMeltraScanner::AbortCapture() {
  slap_ = 0;
  done_ = 0;
  return driver_.AbortStream();
}

}  // namespace tg::enrollment::camera
