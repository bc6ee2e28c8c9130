/*
 * Drives the scanner through an SdkPort, either as the slap scanner picked by a fixed id or as the
 * first enumerated device. AcquireSync grabs on the caller's thread. StartCapture launches
 * CaptureThread, whose per-frame callback passes previews to the live router and decides when a
 * frame is taken. The caller then polls with PollCapture, or calls ForceCapture or AbortCapture,
 * which set flags the callback reads and wait a bounded time for the thread. After a capture,
 * StoreCapture saves the scanner's current image once and files it as a single finger or a
 * multi-finger image.
 */
#include "tg/enrollment/tessarigon_scanner.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "tg/enrollment/live_router.hpp"
#include "tg/enrollment/positions.hpp"

namespace tg::enrollment {
namespace {

// Force and abort wait this long for the capture thread, polling it this often.
constexpr uint64_t kWaitLimitMs = 3000;
constexpr uint32_t kPollEveryMs = 10;

// The silent probe grab of the slap scanner.
constexpr float kProbeTimeoutSec = 2.0f;

// Dots per inch of the preview frames the router gets.
constexpr int kPlainPreviewDpi = 250;
constexpr int kRolledPreviewDpi = 500;

// A rolled finger is taken once it has been well down and is being lifted.
constexpr int kLiftedPresence = 10;
constexpr int kRolledDownPresence = 30;
constexpr int kRolledQuality = 20;

// Scanner models that roll: the name holds the first and not the second.
constexpr const char* kRollingModel = "Ostrin";
constexpr const char* kNonRollingModel = "Ostrin-PRO";

}  // namespace

// A null port makes the real SDK port.
CTessarigonScanner::CTessarigonScanner(int slapMode, int rollRequest, std::unique_ptr<SdkPort> port,
                                       platform::Clock& clock, std::unique_ptr<SlapTools> tools)
    : CAFISImageLoader(std::move(tools)),
      port_(port ? std::move(port) : MakeRealSdkPort()),
      clock_(clock),
      slapMode_(slapMode),
      rollRequest_(rollRequest) {}

CTessarigonScanner::~CTessarigonScanner() { EndCaptureThread(); }

int CTessarigonScanner::FingerLedMask(int position) {
  // A single finger lights one bit: position 3 gives 8. Group positions use fixed masks, and
  // anything else lights nothing.
  if (position >= 0 && position < kFingerCount) return 1 << position;
  switch (position) {
    case kBothThumbs:
      return 48;
    case kLeftFour:
      return 15;
    case kRightFour:
      return 960;
    default:
      return 0;
  }
}

int CTessarigonScanner::Open() {
  if (slapMode_) {
    int status = port_->Dev_SetActive(kSlapScannerId);
    if (status != QORVI_OK) return status;
    float quality = 0.0f;
    // The probe grab also counts a timeout as success, so an empty scanner still opens.
    status = port_->Fing_MuteAcquireAutomatic(&quality, 0, kProbeTimeoutSec, 0.0f);
    return status == QORVI_OK || status == QORVI_TIMEOUT ? 0 : -1;
  }
  int status = port_->Dev_SetActive(-1);
  if (status != QORVI_OK) return status;
  int count = 0;
  status = port_->Dev_Enumerate(&count);
  if (status != QORVI_OK) return status;
  if (count < 1) return QORVI_ACQUISITION_BASE + 18;
  QorviDeviceInfo info{};
  status = port_->Dev_GetNext(&info);
  if (status != QORVI_OK) return status;
  status = port_->Dev_SetActive(info.scannerId);
  if (status != QORVI_OK) return status;
  uint8_t preview = QORVI_PREVIEW_FULL;
  status = port_->Dev_SetConfig(&preview, nullptr, nullptr, nullptr);
  if (status != QORVI_OK) return status;
  if (rollRequest_) {
    // The model text is bounded by the array size, because the name need not end in a terminator.
    // A model containing both names, such as one containing "Ostrin-PRO", is treated as not
    // rolling.
    const std::string model(info.model, strnlen(info.model, sizeof info.model));
    if (model.find(kRollingModel) == std::string::npos || model.find(kNonRollingModel) != std::string::npos) {
      // Clearing the request makes IsRollCapable report 0 after this failed open.
      rollRequest_ = 0;
      return -1;
    }
  }
  status = port_->Dev_ActivateCleaning(1, 0);
  if (status != QORVI_OK) return status;
  // If auto-detection cannot start, the open still succeeds, just without the presence check.
  if (port_->Dev_EnterAutoDetection() != QORVI_OK) return 0;
  uint8_t presence = 0;
  status = port_->Dev_Presence(&presence);
  // Auto-detection is left whatever the presence read returned.
  port_->Dev_ExitAutoDetection();
  return status == QORVI_OK ? 0 : -1;
}

int CTessarigonScanner::Close() {
  EndCaptureThread();
  return port_->Dev_Standby();
}

int CTessarigonScanner::IsRollCapable() { return rollRequest_; }

int CTessarigonScanner::EstimateContrast(const uint8_t*, int, int, int* contrast) {
  // The contrast is fixed at 50 and is not measured.
  if (contrast) *contrast = 50;
  return 0;
}

void CTessarigonScanner::LedsOff() {
  const uint8_t off[QORVI_LED_FINGERS] = {};
  port_->Dev_SetFingerprintLedColor(off);
  port_->Dev_EnlightIndicationLed(0);
}

int CTessarigonScanner::AcquireSync(int position) {
  if (running_) return -1;
  stored_ = 0;
  position_ = position;
  float quality = 0.0f;
  const int status = port_->Fing_AcquireSupervised(nullptr, -1, -1, &quality);
  if (status != QORVI_OK) {
    LedsOff();
    return status;
  }
  // Quality arrives as a fraction and is kept as a percentage: 0.73 becomes 73.
  result_ = int(quality * 100.0f);
  LedsOff();
  return StoreCapture();
}

int CTessarigonScanner::StartCapture(int position, int) {
  // One capture thread at a time: a capture that an abort gave up on keeps
  // the new one from starting until it has ended.
  if (running_) return -1;
  // The previous, already finished thread must be joined, because assigning to a joinable
  // std::thread terminates the program.
  if (thread_.joinable()) thread_.join();
  position_ = position;
  stored_ = 0;
  SetLivePosition(position);
  port_->Dev_EnlightIndicationLed(FingerLedMask(position));
  // Group positions from kBothThumbs to kRightFour are never rolled, whatever rollRequest_ says.
  const bool rolled = position >= kBothThumbs && position <= kRightFour ? false : rollRequest_ != 0;
  port_->Dev_SetFakeDetection(0, 0);
  port_->Dev_ActivateCleaning(ContrastMode() > 0 ? 1 : 0, 0);
  // The flags start clear before the thread exists, so a force or an abort
  // that follows at once is not lost.
  abort_ = 0;
  captureNow_ = 0;
  maxPresence_ = 0;
  running_ = 1;
  try {
    thread_ = std::thread(&CTessarigonScanner::CaptureThread, this, rolled);
  } catch (const std::system_error&) {
    // Without this reset, a failed thread start would leave running_ set and block every later
    // capture.
    running_ = 0;
    return -1;
  }
  return 0;
}

void CTessarigonScanner::CaptureThread(bool rolled) {
  if (rolled && port_->Fing_EnableAcquisitionRollMode(1, 0) != QORVI_OK) {
    result_ = -1;
    LedsOff();
    running_ = 0;
    return;
  }
  float quality = 0.0f;
  const GrabFrameFn onFrame = [this, rolled](int presence, int q, uint8_t* pixels, uint16_t w, uint16_t h) {
    return rolled ? OnRolledFrame(presence, q, pixels, w, h) : OnPlainFrame(presence, q, pixels, w, h);
  };
  const int status = port_->Fing_CallBackAcquireSupervised(&quality, onFrame);
  // Any SDK failure, including an abort, leaves result_ at -1.
  result_ = status == QORVI_OK ? int(quality * 100.0f) : -1;
  if (rolled) port_->Fing_EnableAcquisitionRollMode(0, 0);
  LedsOff();
  // running_ is cleared last, so a poller that sees it at 0 also sees the final result_.
  running_ = 0;
}

int CTessarigonScanner::OnPlainFrame(int presence, int quality, const uint8_t* pixels, uint16_t width,
                                     uint16_t height) {
  ProcessLiveFrame(presence, quality, pixels, width, height, kPlainPreviewDpi);
  // The callback answers 2 when aborted, 1 to take the frame and 0 to keep going. A forced capture
  // waits for a finger to be present.
  if (abort_) return 2;
  return captureNow_ && presence > 0 ? 1 : 0;
}

int CTessarigonScanner::OnRolledFrame(int presence, int quality, const uint8_t* pixels, uint16_t width,
                                      uint16_t height) {
  ProcessLiveFrame(presence, quality, pixels, width, height, kRolledPreviewDpi);
  // The highest presence seen during this roll decides whether the finger was ever well down.
  const int most = std::max(maxPresence_.load(), presence);
  maxPresence_ = most;
  if (abort_) return 2;
  const bool lifted = presence < kLiftedPresence;
  if (captureNow_ && lifted) return 1;
  // A roll that reached presence 35 and then drops to 8 with quality 25 is taken. The same drop
  // after a peak of only 25 is not.
  return quality > kRolledQuality && lifted && most > kRolledDownPresence ? 1 : 0;
}

int CTessarigonScanner::PollCapture(int* finished) {
  int ignored = 0;
  // A null finished pointer is bound to a local, so the code below writes through one reference.
  int& done = finished ? *finished : ignored;
  if (running_) {
    done = 0;
    return 0;
  }
  if (thread_.joinable()) thread_.join();
  // A failed grab is finished too: the dialog then shows the failure.
  done = 1;
  if (result_ < 0) return -1;
  // Storing happens on the first poll after a successful capture; its status is not returned from
  // here.
  if (!stored_) StoreCapture();
  return 0;
}

bool CTessarigonScanner::PollUntilDone(int* status) {
  const uint64_t start = clock_.NowMs();
  for (;;) {
    int finished = 0;
    *status = PollCapture(&finished);
    if (finished || *status != 0) return true;
    // On timeout it gives up and leaves status at the last poll's value.
    if (clock_.NowMs() - start >= kWaitLimitMs) return false;
    clock_.SleepMs(kPollEveryMs);
  }
}

int CTessarigonScanner::ForceCapture() {
  captureNow_ = 1;
  int status = 0;
  // A force that times out still returns the last poll status rather than an error.
  PollUntilDone(&status);
  return status;
}

int CTessarigonScanner::AbortCapture() {
  abort_ = 1;
  int status = 0;
  // An abort that the thread does not honour within the limit returns -1 while the thread keeps
  // running.
  return PollUntilDone(&status) ? 0 : -1;
}

void CTessarigonScanner::EndCaptureThread() {
  if (!thread_.joinable()) return;
  // Unlike AbortCapture, this waits without a time limit, so the destructor and Close never leave
  // the thread behind.
  abort_ = 1;
  thread_.join();
}

int CTessarigonScanner::StoreCapture() {
  if (stored_ == 1) return 0;
  int width = 0, height = 0;
  int status = port_->SaveCurrentImage(&image_, &width, &height);
  if (status != QORVI_OK) return status;
  CleanForContrast(position_, image_.data(), width, height);
  // Positions after kRightPalm are stored whole and then split into fingers. A failure storing the
  // whole image outranks the split's status.
  if (position_ > kRightPalm) {
    const int whole = StoreOther(position_, image_.data(), width, height, 100, 0);
    int found = 0;
    status = StoreMultiFinger(position_, image_.data(), width, height, &found);
    if (whole != 0) status = whole;
  } else {
    status = StoreSingleFinger(position_, rollRequest_, image_.data(), width, height);
  }
  // The flag is set even after a failed store, so polls do not retry it.
  stored_ = 1;
  return status;
}

}  // namespace tg::enrollment
