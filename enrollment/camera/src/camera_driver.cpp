/*
 * Drives the camera through entry points resolved from a library loaded at Open, streams its
 * frames into two working buffers, and turns the newest one into the final image. Open also reads
 * the optics header and the calibration from camera memory and builds one warp map per mode.
 * SetMode must then pick a mode before StartStream. During a stream the capture thread
 * quarter-turns each frame into a buffer the preview thread is not reading, and the preview
 * processes the newest one. StopStream joins the capture thread, which joins the preview and, when
 * finalFrame_ is set, fills output_.
 */
#include "tg/enrollment/camera/camera_driver.hpp"

#include <algorithm>
#include <cstring>

namespace tg::enrollment::camera {
namespace {

constexpr int kVendorId = 0x220F;
constexpr int kProductId = 0x1009;
constexpr int kRoiStart = 260;
// Each attempt pauses 100 ms first, so a missing camera costs about 7.1 s before Open returns 1.
constexpr int kConnectAttempts = 71;
constexpr uint32_t kConnectPauseMs = 100;
constexpr uint32_t kClosePauseMs = 300;
constexpr uint32_t kFrameWaitMs = 500;
// After a stop request the capture loop leaves once two frames have arrived in the stream, or
// after 30 consecutive 500 ms waits without one, which is about 15 s.
constexpr int kStopFrames = 2;
constexpr int kStopTimeouts = 30;
constexpr int kPreviewFirstFrame = 3;
constexpr int kLedPort = 1;
constexpr int kColourPort = 0;
constexpr int kButtonPort = 2;
constexpr int kResetRegister = 12;
constexpr uint32_t kLengthAddress = 32;
constexpr uint32_t kStreamAddress = 36;
constexpr uint64_t kCalibrationReadLimit = 131072;
constexpr uint64_t kReadBlock = 128;
// The first sensor row of each mode's window, from the header's first row.
constexpr int kModeFirstRow[kCameraModeCount] = {0, 930, 948};

}  // namespace

struct CameraDriver::Core {
  MeltraCycamOpen cycamOpen = nullptr;
  MeltraCycamClose cycamClose = nullptr;
  MeltraSensorReset sensorReset = nullptr;
  MeltraSensorSetOutputMode setOutputMode = nullptr;
  MeltraSensorSetRoi setRoi = nullptr;
  MeltraSensorSetRegister setRegister = nullptr;
  MeltraSensorGetRegister getRegister = nullptr;
  MeltraCycamCaptureEvt captureEvt = nullptr;
  MeltraCycamCaptureTerminate captureTerminate = nullptr;
  MeltraDeviceIOWrite ioWrite = nullptr;
  MeltraDeviceIORead ioRead = nullptr;
  MeltraDeviceMemRead memRead = nullptr;
  MeltraDeviceMemWrite memWrite = nullptr;

  // Every entry point, looked up by name; false when one is missing.
  bool Resolve(const platform::Module& m) {
    // The && chain stops at the first missing name, leaving the later fields null.
    auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(m.Symbol(name));
      return fn != nullptr;
    };
    return get(cycamOpen, "CycamOpen") && get(cycamClose, "CycamClose") && get(sensorReset, "SensorReset") &&
           get(setOutputMode, "SensorSetOutputMode") && get(setRoi, "SensorSetRoi") &&
           get(setRegister, "SensorSetRegister") && get(getRegister, "SensorGetRegister") &&
           get(captureEvt, "CycamCaptureEvt") && get(captureTerminate, "CycamCaptureTerminate") &&
           get(ioWrite, "DeviceIOWrite") && get(ioRead, "DeviceIORead") && get(memRead, "DeviceMemRead") &&
           get(memWrite, "DeviceMemWrite");
  }
};

CameraDriver::CameraDriver(CameraDriverConfig config)
    : config_(std::move(config)),
      clock_(config_.clock ? *config_.clock : platform::SystemClock::Instance()),
      frameBuffer_(kFrameBufferBytes),
      output_(kOutputImageBytes) {
  working_[0].assign(kWorkingFrameBytes, 0);
  working_[1].assign(kWorkingFrameBytes, 0);
}

CameraDriver::~CameraDriver() {
  if (IsOpen()) Close();
  finalFrame_ = 0;
  StopStream();
}

void CameraDriver::ResetState() {
  opened_ = 0;
  running_ = 0;
  stopRequest_ = 0;
  frameCounter_ = 0;
  mode_ = -1;
  optics_ = CameraOptics{};
  calibration_ = Calibration{};
  calibrationStatus_ = -1;
}

int CameraDriver::Open() {
  // The library is loaded and resolved into locals first, so a failure returns -1 and leaves any
  // open camera and loaded library as they were.
  platform::Module library = platform::Module::Open(config_.library, reinterpret_cast<const void*>(&ToneCurve_Build));
  auto core = std::make_unique<Core>();
  if (!library.Loaded() || !core->Resolve(library)) return -1;
  if (IsOpen() || running_ || captureThread_.joinable()) Close();
  library_ = std::move(library);
  core_ = std::move(core);
  ResetState();

  for (int attempt = 0;; ++attempt) {
    if (attempt == kConnectAttempts) {
      core_.reset();
      library_ = platform::Module();
      return 1;
    }
    clock_.SleepMs(kConnectPauseMs);
    camera_ = core_->cycamOpen(kVendorId, kProductId);
    if (camera_ != -1) break;
  }
  if (!event_) event_ = std::make_unique<platform::AutoResetEvent>();
  core_->sensorReset(camera_);

  uint8_t header[kOpticsHeaderBytes] = {};
  // A failed read or an out-of-range header leaves the defaults that ResetState put in optics_.
  if (core_->memRead(camera_, 0, kOpticsHeaderBytes, header) == 0) CameraOptics_Parse(header, optics_);
  // A calibration failure does not fail Open: calibration_ keeps its defaults and the status stays
  // in calibrationStatus_.
  calibrationStatus_ = ReadCalibration();
  for (int m = 0; m < kCameraModeCount; ++m)
    maps_[m] =
        WarpMap_Build(optics_, kCameraModes[m].width, kCameraModes[m].height, optics_.firstRow + kModeFirstRow[m]);
  mode_ = -1;
  opened_ = 1;
  return 0;
}

int CameraDriver::ReadCalibration() {
  uint8_t lengthBytes[4] = {};
  if (core_->memRead(camera_, kLengthAddress, 4, lengthBytes) != 0) return -1;
  const uint32_t length = uint32_t(lengthBytes[0]) | uint32_t(lengthBytes[1]) << 8 | uint32_t(lengthBytes[2]) << 16 |
                          uint32_t(lengthBytes[3]) << 24;
  // The stream starts at address 36 and the read is rounded up to 128-byte blocks: a length of
  // 1000 gives 1036, read as 1152 bytes from address 0.
  const uint64_t total = (uint64_t(length) + kStreamAddress + kReadBlock - 1) / kReadBlock * kReadBlock;
  if (length == 0 || total >= kCalibrationReadLimit) return -1;
  std::vector<uint8_t> memory(total);
  if (core_->memRead(camera_, 0, uint32_t(total), memory.data()) != 0) return -1;
  Calibration read;
  const int status = Calibration_Decode(memory.data() + kStreamAddress, length, read);
  if (status == 0) calibration_ = std::move(read);
  return status;
}

int CameraDriver::Close() {
  if (running_ || captureThread_.joinable()) {
    // A running stream ends with finalFrame_ 1, so its newest frame is still warped into output_.
    finalFrame_ = 1;
    StopStream();
  }
  if (core_ && camera_ != -1) core_->cycamClose(camera_);
  camera_ = -1;
  clock_.SleepMs(kClosePauseMs);
  opened_ = 0;
  core_.reset();
  library_ = platform::Module();
  return 0;
}

int CameraDriver::SetMode(int mode) {
  if (!IsOpen()) return 1;
  // Mode 3 is taken as mode 2; anything outside 0 to 2 returns 4.
  if (mode == 3) mode = 2;
  if (mode < 0 || mode > 2) return 4;
  // The output mode and window are sent only on a change; the registers are rewritten on every
  // call.
  if (mode != mode_) {
    const CameraMode& m = kCameraModes[mode];
    core_->setOutputMode(camera_, m.outputMode);
    core_->setRoi(camera_, kRoiStart, m.roiOffset, m.size1, m.size2);
    mode_ = mode;
  }
  return WriteRegisters();
}

int CameraDriver::WriteRegisters() {
  if (!IsOpen()) return 1;
  if (mode_ < 0) return 4;
  auto write = [&](int reg, int value) {
    int status = core_->setRegister(camera_, reg, value);
    // Each write is tried twice. The first write that still fails returns its status, and the
    // later writes, register 12 included, are skipped.
    if (status != 0) status = core_->setRegister(camera_, reg, value);
    return status;
  };
  for (int r = 0; r < 4; ++r)
    if (const int status = write(kCameraRegisterIds[r], calibration_.registers.values[r][mode_])) return status;
  return write(kResetRegister, 0);
}

int CameraDriver::SetIndicationLeds(int mask) {
  if (!IsOpen()) return 1;
  return core_->ioWrite(camera_, kLedPort, uint16_t(mask)) == 0 ? 0 : 1;
}

int CameraDriver::SetFingerColours(int c0, int c1, int c2, int c3) {
  if (!IsOpen()) return 1;
  // Two bits per colour, with c0 lowest: (1, 2, 3, 0) gives 1 + 8 + 48 = 57.
  const int value = (c0 & 3) + 4 * (c1 & 3) + 16 * (c2 & 3) + 64 * (c3 & 3);
  return core_->ioWrite(camera_, kColourPort, uint16_t(value)) == 0 ? 0 : 1;
}

int CameraDriver::ReadButtons(int* button) {
  if (!IsOpen()) return 1;
  const int value = core_->ioRead(camera_, kButtonPort);
  *button = value == 1 ? 2 : value == 2 ? 1 : 0;
  return 0;
}

int CameraDriver::SetContrastMode(int mode) {
  // The capture thread reads this at its start to pick a curve, and again for the final image.
  contrastMode_ = mode;
  return 0;
}

int CameraDriver::StartStream(CameraPreviewCallback preview) {
  if (!IsOpen()) return 1;
  if (running_ || captureThread_.joinable()) {
    finalFrame_ = 1;
    StopStream();
  }
  if (mode_ < 0) return 4;
  const CameraMode& m = kCameraModes[mode_];
  event_->Wait(0);  // a signal left from the last stream is no frame of this one
  core_->captureEvt(camera_, frameBuffer_.data(), m.size1 * m.size2, event_->Fd());
  {
    std::lock_guard<std::mutex> lock(frameMutex_);
    frameCounter_ = 0;
    newest_ = -1;
    previewHeld_ = -1;
    previewStop_ = false;
  }
  running_ = 1;
  if (preview) previewThread_ = std::thread(&CameraDriver::PreviewThread, this, std::move(preview));
  captureThread_ = std::thread(&CameraDriver::CaptureThread, this);
  return 0;
}

int CameraDriver::StopStream() {
  if (!running_ && !captureThread_.joinable()) return 0;
  // Only lets the capture loop leave at its next check; the join returns once that thread has
  // stopped the preview and built any final image.
  stopRequest_ = 1;
  if (captureThread_.joinable()) captureThread_.join();
  if (core_) core_->captureTerminate();
  running_ = 0;
  stopRequest_ = 0;
  if (IsOpen()) {
    SetIndicationLeds(0);
    SetFingerColours(0, 0, 0, 0);
  }
  return 0;
}

int CameraDriver::AbortStream() {
  // No final image is built: output_ and the size keep what the last preview wrote.
  finalFrame_ = 0;
  return StopStream();
}

int CameraDriver::TakeFrame() {
  finalFrame_ = 1;
  return StopStream();
}

int CameraDriver::ImageSize(int* width, int* height) const {
  const int w = outWidth_, h = outHeight_;
  *width = w;
  *height = h;
  // Returns 1 when there is no image, such as 0 x 0 after a failed final frame, or when it would
  // not fit output_.
  const bool valid = w > 0 && h > 0 && int64_t(w) * h <= int64_t(kOutputImageBytes);
  return valid ? 0 : 1;
}

int CameraDriver::CopyImage(uint8_t* dst, size_t capacity) const {
  int w = 0, h = 0;
  if (ImageSize(&w, &h) != 0 || size_t(w) * size_t(h) > capacity) return 3;
  std::memcpy(dst, output_.data(), size_t(w) * size_t(h));
  return 0;
}

void CameraDriver::CaptureThread() {
  const int mode = mode_;
  const CameraMode& m = kCameraModes[mode];
  const FlatField& field = calibration_.modes[mode];
  ToneCurve curve = ToneCurve_ForCapture(field, contrastMode_);
  int timeouts = 0, frames = 0;
  for (;;) {
    if (stopRequest_ && (frames >= kStopFrames || timeouts >= kStopTimeouts)) break;
    if (!event_->Wait(kFrameWaitMs)) {
      ++timeouts;
      continue;
    }
    int target;
    {
      // Never the buffer the preview reads; the newest frame is given up
      // while it is overwritten.
      std::lock_guard<std::mutex> lock(frameMutex_);
      // If the preview holds 0, write 1; with no hold and newest 1, write 0; for the first frame,
      // write 0. If the preview holds 0 while a later frame sits in 1, the target equals newest_,
      // which is cleared so the preview cannot take a half-written buffer.
      target = previewHeld_ >= 0 ? 1 - previewHeld_ : newest_ >= 0 ? 1 - newest_ : 0;
      if (target == newest_) newest_ = -1;
    }
    Frame_QuarterTurn(frameBuffer_.data(), m.size1, m.size2, working_[target].data());
    {
      std::lock_guard<std::mutex> lock(frameMutex_);
      newest_ = target;
      frames = ++frameCounter_;
    }
    frameArrived_.notify_all();
    timeouts = 0;
  }
  {
    std::lock_guard<std::mutex> lock(frameMutex_);
    // The preview is stopped and joined first because it also writes output_ and the output size.
    previewStop_ = true;
  }
  frameArrived_.notify_all();
  if (previewThread_.joinable()) previewThread_.join();
  if (!finalFrame_) return;
  const WarpMap& map = maps_[mode];
  // No frame or no usable map leaves 0 x 0, so CopyImage returns 3.
  if (newest_ < 0 || !map.Usable()) {
    outWidth_ = outHeight_ = 0;
    return;
  }
  chains_.Capture(working_[newest_].data(), field, map, contrastMode_, curve, output_.data());
  outWidth_ = map.outWidth;
  outHeight_ = map.outHeight;
}

void CameraDriver::PreviewThread(CameraPreviewCallback preview) {
  const int mode = mode_;
  const FlatField& field = calibration_.modes[mode];
  const WarpMap& map = maps_[mode];
  const ToneCurve curve = ToneCurve_ForPreview(field);
  int seen = -1;
  for (;;) {
    int held;
    {
      std::unique_lock<std::mutex> lock(frameMutex_);
      frameArrived_.wait(lock, [&] {
        // Wakes for a stop, or for a new frame count of 3 or more with a buffer to read; only the
        // newest frame is taken.
        return previewStop_ || (frameCounter_ != seen && frameCounter_ >= kPreviewFirstFrame && newest_ >= 0);
      });
      if (previewStop_) return;
      seen = frameCounter_;
      held = previewHeld_ = newest_;
    }
    if (map.Usable()) {
      PreviewValues v = chains_.Preview(working_[held].data(), field, map, curve, output_.data());
      outWidth_ = map.outWidth;
      outHeight_ = map.outHeight;
      // Outside mode 1 the configured contrast callback, when given, replaces the quality. Mode 1
      // images are reported at 250 dpi, the others at 500.
      if (mode != 1 && config_.contrast) v.quality = config_.contrast(output_.data(), map.outWidth, map.outHeight);
      preview(v.presence, v.quality, output_.data(), map.outWidth, map.outHeight, mode == 1 ? 250 : 500);
    }
    std::lock_guard<std::mutex> lock(frameMutex_);
    previewHeld_ = -1;
  }
}

}  // namespace tg::enrollment::camera
