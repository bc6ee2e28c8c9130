// A scripted recognition SDK for the SDK scanner class: statuses for every
// call, a scanner record, and for each callback grab a list of (presence,
// quality) frames, the last repeating until the callback captures or
// cancels. Every call is logged.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tg/enrollment/sdk_port.hpp"

namespace tg::enrollment::test {

struct GrabFrame {
  int presence = 0;
  int quality = 0;
};

struct FakeSdkScript {
  int setActiveStatus = 0;
  int enumerateStatus = 0;
  int count = 1;
  int getNextStatus = 0;
  int scannerId = 0;
  std::string model = "Palvo";
  int setConfigStatus = 0;
  int cleaningStatus = 0;
  int enterAutoStatus = 0;
  int presenceStatus = 0;
  int probeStatus = 0;
  int standbyStatus = 0;
  int rollModeStatus = 0;
  int acquireSyncStatus = 0;
  int grabFailsAtOnce = 0;  // non-zero: every callback grab fails so at once
  int grabStatus = 0;       // the status of a grab the callback captured
  float grabQuality = 0.8f;
  std::vector<std::vector<GrabFrame>> grabs;  // frames of grab n (the last list repeats)
  int saveStatus = 0;
  int imageWidth = 500, imageHeight = 500;
};

class FakeSdkPort final : public SdkPort {
 public:
  explicit FakeSdkPort(FakeSdkScript script) : s_(std::move(script)) {}

  int Dev_SetActive(int scannerId) override;
  int Dev_Enumerate(int* count) override;
  int Dev_GetNext(QorviDeviceInfo* info) override;
  int Dev_SetConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3) override;
  int Dev_ActivateCleaning(int clean, int showButton) override;
  int Dev_EnterAutoDetection() override;
  int Dev_Presence(uint8_t* percent) override;
  int Dev_ExitAutoDetection() override;
  int Dev_Standby() override;
  int Dev_SetFakeDetection(int on, int reserved) override;
  int Dev_EnlightIndicationLed(int mask) override;
  int Dev_SetFingerprintLedColor(const uint8_t* colours) override;
  int Fing_MuteAcquireAutomatic(float* quality, int presenceThreshold, float timeoutSec, float stableSec) override;
  int Fing_AcquireSupervised(void* parent, int x, int y, float* quality) override;
  int Fing_CallBackAcquireSupervised(float* quality, const GrabFrameFn& onFrame) override;
  int Fing_EnableAcquisitionRollMode(int on, int windowKind) override;
  int SaveCurrentImage(std::vector<uint8_t>* pixels, int* width, int* height) override;

  std::vector<std::string> Log() const;
  // The log, which outlives the port.
  struct CallLog {
    std::mutex lock;
    std::vector<std::string> lines;
    std::vector<std::string> Copy() {
      std::lock_guard<std::mutex> l(lock);
      return lines;
    }
  };
  std::shared_ptr<CallLog> SharedLog() const { return log_; }
  // Frames whose callback has returned, over every grab.
  uint64_t FramesSeen() const { return frames_; }

 private:
  void Note(const std::string& line);
  FakeSdkScript s_;
  std::shared_ptr<CallLog> log_ = std::make_shared<CallLog>();
  std::atomic<uint64_t> frames_{0};
  std::atomic<int> grabCount_{0};
};

}  // namespace tg::enrollment::test
