// The driver of the camera scanner: it loads the camera's core library by
// name when the camera is opened, reads the optics and the calibration from
// the camera's memory, switches sensor modes, lights the LEDs, reads the two
// buttons and streams frames through a capture thread and, with a preview
// callback, a preview thread. Both threads are joined before a stream ends.
//
// Statuses: 0 success; 1 when the camera is not open, unless said otherwise.
// The operations are called from one thread (the dialog's); the preview
// callback runs on the preview thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tg/enrollment/camera/frame_chains.hpp"
#include "tg/enrollment/camera/frame_correction.hpp"
#include "tg/enrollment/camera/meltra_core_abi.h"
#include "tg/enrollment/camera/warp_map.hpp"
#include "tg/platform/auto_reset_event.hpp"
#include "tg/platform/clock.hpp"
#include "tg/platform/module_loader.hpp"

namespace tg::enrollment::camera {

inline constexpr const char* kCameraCoreLibrary = "libmeltra-core.so";

// (presence, quality, pixels, width, height, dpi) of each preview frame.
using CameraPreviewCallback = std::function<void(int, int, const uint8_t*, int, int, int)>;
// A 0-100 contrast of a preview image, for the modes at full resolution.
using CameraContrastMeasure = std::function<int(const uint8_t*, int, int)>;

struct CameraDriverConfig {
  std::string library = kCameraCoreLibrary;
  platform::Clock* clock = nullptr;  // the system clock when null
  CameraContrastMeasure contrast;    // the histogram quality stays when empty
};

class CameraDriver {
 public:
  explicit CameraDriver(CameraDriverConfig config = {});
  CameraDriver(const CameraDriver&) = delete;
  CameraDriver& operator=(const CameraDriver&) = delete;
  ~CameraDriver();

  // 0, -1 when the library or one of its entry points is missing, 1 when no
  // camera answers.
  int Open();
  int Close();
  // Modes 0-2 (3 is taken as 2); 4 for any other.
  int SetMode(int mode);
  // 4 when no mode is set; the status of a register write that failed twice.
  int WriteRegisters();
  int SetIndicationLeds(int mask);
  // 2-bit colour codes of the four finger slots: 0 off, 1 red, 2 green,
  // 3 orange.
  int SetFingerColours(int c0, int c1, int c2, int c3);
  // *button: 1 or 2 for the pressed button, else 0.
  int ReadButtons(int* button);
  int SetContrastMode(int mode);
  // 4 when no mode is set.
  int StartStream(CameraPreviewCallback preview);
  int StopStream();
  int AbortStream();
  // Ends the stream with a final frame; the output image is ready on return.
  int TakeFrame();
  // 1 unless the output image has a valid size.
  int ImageSize(int* width, int* height) const;
  // 3 when the output image's size is not valid or capacity is too small.
  int CopyImage(uint8_t* dst, size_t capacity) const;

  // The contrast measure of the streams started from now on.
  void SetContrastMeasure(CameraContrastMeasure measure) { config_.contrast = std::move(measure); }

  // What the last open read, for tests and diagnostics.
  const CameraOptics& Optics() const { return optics_; }
  const Calibration& CurrentCalibration() const { return calibration_; }
  const WarpMap& Map(int mode) const { return maps_[mode]; }
  int CalibrationStatus() const { return calibrationStatus_; }

 private:
  struct Core;
  bool IsOpen() const { return opened_ && camera_ != -1; }
  void ResetState();
  int ReadCalibration();
  void CaptureThread();
  void PreviewThread(CameraPreviewCallback preview);

  CameraDriverConfig config_;
  platform::Clock& clock_;
  platform::Module library_;
  std::unique_ptr<Core> core_;
  std::unique_ptr<platform::AutoResetEvent> event_;
  int camera_ = -1;
  int opened_ = 0;
  int mode_ = -1;
  std::atomic<int> contrastMode_{0};
  std::atomic<int> running_{0};
  std::atomic<int> stopRequest_{0};
  std::atomic<int> finalFrame_{0};

  CameraOptics optics_;
  Calibration calibration_;
  int calibrationStatus_ = -1;
  WarpMap maps_[kCameraModeCount];

  std::vector<uint8_t> frameBuffer_;
  std::vector<uint8_t> working_[2];
  std::vector<uint8_t> output_;
  std::atomic<int> outWidth_{0};
  std::atomic<int> outHeight_{0};
  FrameChains chains_;

  // Hand-over of working frames between the capture and preview threads.
  std::mutex frameMutex_;
  std::condition_variable frameArrived_;
  int frameCounter_ = 0;
  int newest_ = -1;       // -1 while no complete frame is there
  int previewHeld_ = -1;  // the buffer the preview reads
  bool previewStop_ = false;

  std::thread captureThread_;
  std::thread previewThread_;
};

}  // namespace tg::enrollment::camera
