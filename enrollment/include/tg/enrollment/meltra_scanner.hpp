// CMeltraScanner: the camera scanner as a capture device of the enrolment
// dialog. A capture streams the camera in the position's mode with its
// indication LEDs, feeds every preview frame to the live-frame router,
// shows the router's finger verdicts on the finger LEDs and hands the
// camera's buttons to the dialog; it ends only when the operator takes the
// frame (ForceCapture) or aborts. A slap is previewed at half resolution and
// taken again at full resolution.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "tg/enrollment/afis_device.hpp"
#include "tg/enrollment/camera/camera_driver.hpp"
#include "tg/platform/clock.hpp"

namespace tg::enrollment::camera {

// The four latest finger verdicts (0 good, 1 fair, 2 poor, else none).
using FingerVerdictSource = std::function<std::array<int, 4>()>;

// The process's camera: one camera per process, opened by whichever scanner
// object holds it (its owner is the module of afis_module.hpp).
CameraDriver& CameraDriver_Process();

class CMeltraScanner : public CAFISImageLoader {
 public:
  // Defaults: the process's camera, the system clock, the router's verdicts.
  explicit CMeltraScanner(CameraDriver* driver = nullptr, platform::Clock* clock = nullptr,
                          std::unique_ptr<SlapTools> tools = nullptr, FingerVerdictSource verdicts = nullptr);
  ~CMeltraScanner() override;

  int Open() override;
  int Close() override;
  int AcquireSync(int position) override;
  int IsRollCapable() override;
  int StartCapture(int position, int mode) override;
  int PollCapture(int* finished) override;
  int ForceCapture() override;
  int AbortCapture() override;
  int EstimateContrast(const uint8_t* pixels, int width, int height, int* contrast) override;
  // Button 1 starts or acquires (action 1), button 2 stops (action 4).
  void SetDeviceButtonSink(DeviceButtonSink sink) override;

 private:
  void OnPreview(int presence, int quality, const uint8_t* pixels, int width, int height, int dpi);
  // Ends the stream with a final frame and copies it into the object's buffer.
  int TakeImage(int* width, int* height);
  void ReverseRows(int width, int height);

  CameraDriver& driver_;
  platform::Clock& clock_;
  FingerVerdictSource verdicts_;
  std::vector<uint8_t> image_;
  int position_ = -1;
  int slap_ = 0;
  std::atomic<int> done_{0};
  int lastColours_ = -1;  // preview thread only
  std::mutex sinkMutex_;
  DeviceButtonSink sink_;
};

}  // namespace tg::enrollment::camera
