// The simulated camera core library: the thirteen entry points the camera
// driver loads, over a process-wide simulated camera, and the SimCam_*
// controls. A stream writes the window's frame into the caller's buffer
// once when it starts (the simulated scene holds still) and then signals
// the caller's event from its own thread until it is terminated.
#include <sys/eventfd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "tg/enrollment/camera/meltra_core_abi.h"
#include "tg/sim/sim_camera_controls.h"
#include "tg/sim/slap.hpp"

namespace {

constexpr int kHandle = 7;
constexpr auto kFrameInterval = std::chrono::milliseconds(2);
constexpr double kPlatenWidthInches = 3.2;

struct SimCamera {
  std::mutex mutex;
  bool present = false;
  bool open = false;
  std::vector<uint8_t> memory;
  int button = 0;
  std::map<int, int> registerFailures;
  std::map<int, int> ioFailures;
  int frameLevel = -1;
  std::vector<std::tuple<int, int, int>> registerLog;
  std::vector<std::pair<int, int>> ioLog;
  int outputMode = 0;
  int roi[4] = {0, 0, 0, 0};
  int opens = 0, closes = 0, resets = 0;
  std::map<std::pair<int, int>, std::vector<uint8_t>> slapFrames;  // by (columns, rows), one per window

  std::thread frameThread;
  std::atomic<bool> stop{false};
  std::atomic<long> frames{0};
};

SimCamera& Camera() {
  static SimCamera camera;
  return camera;
}

// A slap seen by the camera: a hand on the platen, drawn upright for the
// working frame of rows x columns, then turned back a quarter into the
// camera's layout. The camera's view is wider than the platen, which is as
// wide as a slap image (1600 pixels at 500 dpi) and starts at the left of
// the working frame; the rest of the view is empty.
const std::vector<uint8_t>& SlapFrame(SimCamera& c, int columns, int rows) {
  auto& frame = c.slapFrames[{columns, rows}];
  if (!frame.empty()) return frame;
  const int width = rows & ~3, height = columns;
  tg::sim::SlapParams params;
  params.seed = 11;
  params.ppi = c.outputMode == 66 ? 325.0 : 650.0;  // half or full resolution
  params.width = std::min(width, int(kPlatenWidthInches * params.ppi));
  params.height = height;
  const tg::sim::Slap slap = tg::sim::Slap_Render(params);
  frame.assign(size_t(columns) * size_t(rows), uint8_t(slap.image.at(0, 0)));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < params.width; ++x)
      frame[size_t(rows - 1 - x) * size_t(columns) + size_t(columns - 1 - y)] = slap.image.at(x, y);
  return frame;
}

void StopFrames(SimCamera& c) {
  c.stop = true;
  if (c.frameThread.joinable()) c.frameThread.join();
  c.stop = false;
}

bool TakeFailure(std::map<int, int>& failures, int key) {
  auto it = failures.find(key);
  if (it == failures.end() || it->second <= 0) return false;
  --it->second;
  return true;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int CycamOpen(int vendor, int product) {
  SimCamera& c = Camera();
  std::lock_guard<std::mutex> lock(c.mutex);
  ++c.opens;
  if (!c.present || vendor != 0x220F || product != 0x1009) return -1;
  c.open = true;
  return kHandle;
}

__attribute__((visibility("default"))) int CycamClose(int camera) {
  SimCamera& c = Camera();
  StopFrames(c);
  std::lock_guard<std::mutex> lock(c.mutex);
  ++c.closes;
  if (camera != kHandle || !c.open) return 1;
  c.open = false;
  return 0;
}

__attribute__((visibility("default"))) int SensorReset(int camera) {
  SimCamera& c = Camera();
  std::lock_guard<std::mutex> lock(c.mutex);
  ++c.resets;
  return camera == kHandle && c.open ? 0 : 1;
}

__attribute__((visibility("default"))) int SensorSetOutputMode(int camera, int mode) {
  SimCamera& c = Camera();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (camera != kHandle || !c.open) return 1;
  c.outputMode = mode;
  return 0;
}

__attribute__((visibility("default"))) int SensorSetRoi(int camera, int start, int offset, int size1, int size2) {
  SimCamera& c = Camera();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (camera != kHandle || !c.open) return 1;
  c.roi[0] = start;
  c.roi[1] = offset;
  c.roi[2] = size1;
  c.roi[3] = size2;
  return 0;
}

__attribute__((visibility("default"))) int SensorSetRegister(int camera, int reg, int value) {
  SimCamera& c = Camera();
  std::lock_guard<std::mutex> lock(c.mutex);
  const int status = camera != kHandle || !c.open || TakeFailure(c.registerFailures, reg) ? 1 : 0;
  c.registerLog.emplace_back(reg, value, status);
  return status;
}

__attribute__((visibility("default"))) int SensorGetRegister(int camera, int reg, int* value) {
  SimCamera& c = Camera();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (camera != kHandle || !c.open || !value) return 1;
  *value = 0;
  for (const auto& [r, v, status] : c.registerLog)
    if (r == reg && status == 0) *value = v;
  return 0;
}

__attribute__((visibility("default"))) int CycamCaptureEvt(int camera, uint8_t* buffer, int frameBytes, int eventFd) {
  SimCamera& c = Camera();
  StopFrames(c);
  std::lock_guard<std::mutex> lock(c.mutex);
  if (camera != kHandle || !c.open || !buffer || frameBytes <= 0) return 1;
  const int columns = c.roi[2], rows = c.roi[3];
  if (int64_t(columns) * rows != frameBytes) return 1;
  if (c.frameLevel >= 0) {
    std::memset(buffer, c.frameLevel, size_t(frameBytes));
  } else {
    const std::vector<uint8_t>& frame = SlapFrame(c, columns, rows);
    std::memcpy(buffer, frame.data(), frame.size());
  }
  c.frameThread = std::thread([&c, eventFd] {
    while (!c.stop) {
      eventfd_write(eventFd, 1);
      ++c.frames;
      std::this_thread::sleep_for(kFrameInterval);
    }
  });
  return 0;
}

#ifndef SIM_WITHOUT_CAPTURE_TERMINATE
__attribute__((visibility("default"))) int CycamCaptureTerminate(void) {
  StopFrames(Camera());
  return 0;
}
#endif

__attribute__((visibility("default"))) int DeviceIOWrite(int camera, int port, uint16_t value) {
  SimCamera& c = Camera();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (camera != kHandle || !c.open || TakeFailure(c.ioFailures, port)) return 1;
  c.ioLog.emplace_back(port, value);
  return 0;
}

__attribute__((visibility("default"))) int DeviceIORead(int camera, int port) {
  SimCamera& c = Camera();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (camera != kHandle || !c.open) return -1;
  return port == 2 ? c.button : 0;
}

__attribute__((visibility("default"))) int DeviceMemRead(int camera, uint32_t address, uint32_t length,
                                                         uint8_t* buffer) {
  SimCamera& c = Camera();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (camera != kHandle || !c.open || !buffer) return 1;
  if (uint64_t(address) + length > c.memory.size()) return 1;
  std::memcpy(buffer, c.memory.data() + address, length);
  return 0;
}

__attribute__((visibility("default"))) int DeviceMemWrite(int camera, uint32_t address, uint32_t length,
                                                          const uint8_t* buffer) {
  SimCamera& c = Camera();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (camera != kHandle || !c.open || !buffer) return 1;
  if (uint64_t(address) + length > c.memory.size()) return 1;
  std::memcpy(c.memory.data() + address, buffer, length);
  return 0;
}

__attribute__((visibility("default"))) void SimCam_Reset(void) {
  SimCamera& c = Camera();
  StopFrames(c);
  std::lock_guard<std::mutex> lock(c.mutex);
  c.present = c.open = false;
  c.memory.clear();
  c.button = 0;
  c.registerFailures.clear();
  c.ioFailures.clear();
  c.frameLevel = -1;
  c.registerLog.clear();
  c.ioLog.clear();
  c.outputMode = 0;
  std::fill(std::begin(c.roi), std::end(c.roi), 0);
  c.opens = c.closes = c.resets = 0;
  c.frames = 0;
}

__attribute__((visibility("default"))) void SimCam_SetPresent(int present) {
  std::lock_guard<std::mutex> lock(Camera().mutex);
  Camera().present = present != 0;
}

__attribute__((visibility("default"))) void SimCam_SetMemory(const uint8_t* bytes, size_t size) {
  std::lock_guard<std::mutex> lock(Camera().mutex);
  Camera().memory.assign(bytes, bytes + size);
}

__attribute__((visibility("default"))) void SimCam_SetButton(int value) {
  std::lock_guard<std::mutex> lock(Camera().mutex);
  Camera().button = value;
}

__attribute__((visibility("default"))) void SimCam_FailRegister(int reg, int count) {
  std::lock_guard<std::mutex> lock(Camera().mutex);
  Camera().registerFailures[reg] = count;
}

__attribute__((visibility("default"))) void SimCam_FailIoPort(int port, int count) {
  std::lock_guard<std::mutex> lock(Camera().mutex);
  Camera().ioFailures[port] = count;
}

__attribute__((visibility("default"))) void SimCam_SetFrameLevel(int level) {
  std::lock_guard<std::mutex> lock(Camera().mutex);
  Camera().frameLevel = std::clamp(level, -1, 255);
}

__attribute__((visibility("default"))) int SimCam_RegisterWriteCount(void) {
  std::lock_guard<std::mutex> lock(Camera().mutex);
  return int(Camera().registerLog.size());
}

__attribute__((visibility("default"))) int SimCam_RegisterWrite(int index, int* reg, int* value, int* status) {
  std::lock_guard<std::mutex> lock(Camera().mutex);
  const auto& log = Camera().registerLog;
  if (index < 0 || size_t(index) >= log.size()) return 1;
  std::tie(*reg, *value, *status) = log[size_t(index)];
  return 0;
}

__attribute__((visibility("default"))) int SimCam_IoWriteCount(void) {
  std::lock_guard<std::mutex> lock(Camera().mutex);
  return int(Camera().ioLog.size());
}

__attribute__((visibility("default"))) int SimCam_IoWrite(int index, int* port, int* value) {
  std::lock_guard<std::mutex> lock(Camera().mutex);
  const auto& log = Camera().ioLog;
  if (index < 0 || size_t(index) >= log.size()) return 1;
  std::tie(*port, *value) = log[size_t(index)];
  return 0;
}

__attribute__((visibility("default"))) int SimCam_OutputMode(void) {
  std::lock_guard<std::mutex> lock(Camera().mutex);
  return Camera().outputMode;
}

__attribute__((visibility("default"))) void SimCam_Roi(int* start, int* offset, int* size1, int* size2) {
  std::lock_guard<std::mutex> lock(Camera().mutex);
  const int* r = Camera().roi;
  *start = r[0];
  *offset = r[1];
  *size1 = r[2];
  *size2 = r[3];
}

__attribute__((visibility("default"))) int SimCam_OpenCount(void) {
  std::lock_guard<std::mutex> lock(Camera().mutex);
  return Camera().opens;
}

__attribute__((visibility("default"))) int SimCam_CloseCount(void) {
  std::lock_guard<std::mutex> lock(Camera().mutex);
  return Camera().closes;
}

__attribute__((visibility("default"))) int SimCam_ResetCount(void) {
  std::lock_guard<std::mutex> lock(Camera().mutex);
  return Camera().resets;
}

__attribute__((visibility("default"))) int SimCam_Streaming(void) { return Camera().frameThread.joinable() ? 1 : 0; }

__attribute__((visibility("default"))) long SimCam_FramesSignalled(void) { return Camera().frames; }

}  // extern "C"
