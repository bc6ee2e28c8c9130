// CTessarigonScanner: the scanners the recognition SDK drives (device type
// 1, and 2 for the SDK's slap scanner). Each capture runs on a thread of its
// own through the SDK's supervised callback grab; every preview frame goes
// to the live-frame router, the finger LEDs of the position are lit while
// it runs, and the final image is stored on the dialog thread when a poll
// sees the capture finished.
//
// The flags the dialog thread and the capture thread share are atomic; a
// new capture waits for the thread of the last one, and Close and the
// destructor end a running capture before they return.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tg/enrollment/afis_device.hpp"
#include "tg/enrollment/sdk_port.hpp"
#include "tg/platform/clock.hpp"

namespace tg::enrollment {

// The id of the SDK's slap scanner.
constexpr int kSlapScannerId = 442;

class CTessarigonScanner : public CAFISImageLoader {
 public:
  // slapMode 1 for the slap scanner; rollRequest non-zero when the dialog
  // asks for rolled fingers.
  CTessarigonScanner(int slapMode, int rollRequest, std::unique_ptr<SdkPort> port = nullptr,
                     platform::Clock& clock = platform::SystemClock::Instance(),
                     std::unique_ptr<SlapTools> tools = nullptr);
  ~CTessarigonScanner() override;

  int Open() override;
  int Close() override;
  int AcquireSync(int position) override;
  int IsRollCapable() override;
  int StartCapture(int position, int mode) override;
  int PollCapture(int* finished) override;
  int ForceCapture() override;
  int AbortCapture() override;
  int EstimateContrast(const uint8_t* pixels, int width, int height, int* contrast) override;

  // Preview callbacks of the grab (plain and rolled): 1 capture now, 2
  // abort, 0 go on.
  int OnPlainFrame(int presence, int quality, const uint8_t* pixels, uint16_t width, uint16_t height);
  int OnRolledFrame(int presence, int quality, const uint8_t* pixels, uint16_t width, uint16_t height);

  // The finger LEDs a capture of a PlatenIndex lights.
  static int FingerLedMask(int position);
  // A capture thread has not ended yet.
  bool CaptureRunning() const { return running_; }

 private:
  void CaptureThread(bool rolled);
  void LedsOff();
  int StoreCapture();
  // Polls until the capture reports finished or a non-zero status, or the
  // time limit passes; false on the time limit.
  bool PollUntilDone(int* status);
  void EndCaptureThread();

  std::unique_ptr<SdkPort> port_;
  platform::Clock& clock_;
  int slapMode_;
  int rollRequest_;
  int position_ = 0;
  int stored_ = 0;
  std::vector<uint8_t> image_;
  std::thread thread_;
  std::atomic<int> running_{0};
  std::atomic<int> abort_{0};
  std::atomic<int> captureNow_{0};
  std::atomic<int> result_{-1};
  std::atomic<int> maxPresence_{0};
};

}  // namespace tg::enrollment
