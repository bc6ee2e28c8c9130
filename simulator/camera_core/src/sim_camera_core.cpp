// The simulated camera core library: the thirteen entry points the camera
// driver loads, over a process-wide simulated camera, and the SimCam_*
// controls. A stream writes the window's frame into the caller's buffer
// once when it starts (the simulated scene holds still) and then signals
// the caller's event from its own thread until it is terminated.
#include <sys/eventfd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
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
constexpr int kIndicationPort = 1;
constexpr double kPalmWidthMm = 50.0, kPalmHeightMm = 60.0;
constexpr double kFaintLevel = 150.0, kDarkLevel = 60.0, kWeakContrast = 6.5;

// A frame drawn once: window, resolution, hand and finger.
using FrameKey = std::tuple<int, int, int, int, int>;

// A frame of the scene as the camera delivers it, and the slap drawn for
// it, whose finger map is made when it is first asked for.
struct DrawnFrame {
  std::vector<uint8_t> pixels;
  tg::sim::Slap slap;
  std::vector<uint8_t> fingers;  // k on the k-th finger's print from the left
};

// Where the frame's pixel of the slap's (x, y) lies: the slap is drawn as
// the dialog shows the image, the frame in the camera's own layout.
size_t FrameIndex(int columns, int rows, int slapWidth, int x, int y) {
  return size_t(rows - slapWidth + x) * size_t(columns) + size_t(columns - 1 - y);
}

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
  // The indication LEDs last lit for a capture; they go dark when a stream
  // ends, while the hand stays on the platen until the capture is over.
  int litMask = 0xBC0;
  bool streamEnded = false;
  SimCamScene scene{};
  double gapMm = -1.0;                   // the spread of the scene when negative
  std::map<FrameKey, DrawnFrame> drawn;  // for the scene set

  std::thread frameThread;
  std::atomic<bool> stop{false};
  std::atomic<long> frames{0};
};

SimCamera& Camera() {
  static SimCamera camera;
  return camera;
}

// The hand the indication LEDs ask for (the mask the camera scanner lights
// for a position): the slaps, one finger (bit 11 and the finger's bit), or a
// palm (all dark).
SimCamHand LitHand(int mask, int* finger) {
  *finger = -1;
  if (mask == 0x80F) return SIMCAM_HAND_LEFT_FOUR;
  if (mask == 0xBC0) return SIMCAM_HAND_RIGHT_FOUR;
  if (mask == 0x830) return SIMCAM_HAND_THUMBS;
  if (mask == 0) return SIMCAM_HAND_PALM;
  for (int k = 0; k < 10; ++k) {
    if (mask == (0x800 | (1 << k))) {
      *finger = k;
      return SIMCAM_HAND_ONE_FINGER;
    }
  }
  return SIMCAM_HAND_RIGHT_FOUR;
}

// One finger alone in the middle of the platen, sized as the finger at
// platen index k (0 left little ... 4 left thumb, 5 right thumb ... 9 right
// little).
tg::sim::SlapFingerSlot OneFinger(int k) {
  if (k == 4 || k == 5) return {0.5, 0.0, 0.0, 20.0, 26.0};
  if (k == 0 || k == 9) return {0.5, 0.0, 0.0, 13.5, 19.0};
  return {0.5, 0.0, 0.0, 16.0, 22.0};
}

std::vector<tg::sim::SlapFingerSlot> HandSlots(SimCamHand hand, int finger, unsigned touching) {
  std::vector<tg::sim::SlapFingerSlot> all;
  switch (hand) {
    case SIMCAM_HAND_LEFT_FOUR:
      all = tg::sim::SlapHand_LeftFour();
      break;
    case SIMCAM_HAND_THUMBS:
      all = tg::sim::SlapHand_Thumbs();
      break;
    case SIMCAM_HAND_ONE_FINGER:
      all = {OneFinger(finger)};
      break;
    case SIMCAM_HAND_PALM:
      all = {{0.5, 0.0, 0.0, kPalmWidthMm, kPalmHeightMm}};
      break;
    default:
      all = tg::sim::SlapHand_RightFour();
      break;
  }
  if (touching == 0) return all;
  std::vector<tg::sim::SlapFingerSlot> slots;
  for (size_t i = 0; i < all.size(); ++i)
    if (touching & (1u << i)) slots.push_back(all[i]);
  return slots;
}

// Where the middle of the image the camera delivers lies on a working frame
// of the window (mm from its middle, x right, y up as the image shows it):
// the geometric correction keeps a part of the frame, which differs by
// window.
// window. A hand spans the image as a slap image's (1600 pixels) would.
struct View {
  double xMm, yMm, handSpanMm;
};
constexpr View kHalfView{11.6, -1.1, 108.9};
constexpr View kFullView{15.2, 0.5, 95.6};
constexpr View kFingerView{5.5, -1.9, 81.28};
View ViewOf(int outputMode, int columns) {
  if (outputMode == 66) return kHalfView;
  if (columns < 1000) return kFingerView;
  return kFullView;
}

// What the camera sees: the scene on the platen drawn as the dialog shows
// the image (top row first, a right hand's index at the left), over the
// whole working frame of rows x columns, then turned back into the
// camera's layout: the correction turns a frame a quarter and then half
// around, and the image is shown with its rows reversed, so a working
// frame upright in the camera's own sense is seen mirrored.
DrawnFrame& SceneFrame(SimCamera& c, int columns, int rows) {
  int finger = -1;
  const SimCamHand hand = c.scene.hand == SIMCAM_HAND_AS_LIT ? LitHand(c.litMask, &finger) : SimCamHand(c.scene.hand);
  if (c.scene.hand == SIMCAM_HAND_ONE_FINGER) finger = c.scene.finger;
  const FrameKey key{columns, rows, c.outputMode, int(hand), finger};
  DrawnFrame& frame = c.drawn[key];
  if (!frame.pixels.empty()) return frame;
  const int width = rows & ~3, height = columns;
  tg::sim::SlapParams params;
  params.seed = 11;
  params.ppi = c.outputMode == 66 ? 325.0 : 650.0;  // half or full resolution
  params.width = width;
  params.height = height;
  params.fingers = HandSlots(hand, finger, c.scene.touching);
  // The hand spread over the view whatever the frame's width, its middle on
  // the middle of the image the camera delivers.
  const View view = ViewOf(c.outputMode, columns);
  const double frameMm = width * 25.4 / params.ppi;
  for (auto& f : params.fingers) f.across = 0.5 + (f.across - 0.5) * view.handSpanMm / frameMm;
  double raise = 0.0;
  for (const auto& f : HandSlots(hand, finger, 0)) raise += f.raise;
  raise /= double(HandSlots(hand, finger, 0).size());
  params.shiftXMm = c.scene.shiftXMm + view.xMm;
  params.shiftYMm = c.scene.shiftYMm + view.yMm - raise;
  params.turnDeg = c.scene.turnDeg;
  params.fingers = tg::sim::Slap_SpaceFingers(params, c.gapMm);
  // Prints with hardly any ridge contrast, pale or dark.
  if (c.scene.ink == SIMCAM_INK_FAINT || c.scene.ink == SIMCAM_INK_DARK) {
    params.level = c.scene.ink == SIMCAM_INK_FAINT ? kFaintLevel : kDarkLevel;
    params.contrast = kWeakContrast;
  }
  frame.slap = tg::sim::Slap_Render(params);
  const tg::GreyImage& image = frame.slap.image;
  frame.pixels.resize(size_t(columns) * size_t(rows), uint8_t(image.At(0, 0)));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) frame.pixels[FrameIndex(columns, rows, width, x, y)] = image.At(x, y);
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
    const DrawnFrame& frame = SceneFrame(c, columns, rows);
    std::memcpy(buffer, frame.pixels.data(), frame.pixels.size());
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
  SimCamera& c = Camera();
  StopFrames(c);
  std::lock_guard<std::mutex> lock(c.mutex);
  c.streamEnded = true;
  return 0;
}
#endif

__attribute__((visibility("default"))) int DeviceIOWrite(int camera, int port, uint16_t value) {
  SimCamera& c = Camera();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (camera != kHandle || !c.open || TakeFailure(c.ioFailures, port)) return 1;
  c.ioLog.emplace_back(port, value);
  if (port == kIndicationPort) {
    if (value != 0 || !c.streamEnded) c.litMask = value;
    c.streamEnded = false;
  }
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
  c.litMask = 0xBC0;
  c.streamEnded = false;
  c.scene = SimCamScene{};
  c.gapMm = -1.0;
  c.drawn.clear();
}

__attribute__((visibility("default"))) void SimCam_SetScene(const SimCamScene* scene) {
  SimCamera& c = Camera();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.scene = scene ? *scene : SimCamScene{};
  c.drawn.clear();
}

__attribute__((visibility("default"))) int SimCam_SetFingerGap(double mm) {
  if (!std::isfinite(mm)) return SIMCAM_BAD_ARGUMENT;
  SimCamera& c = Camera();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.gapMm = mm < 0.0 ? -1.0 : mm;
  c.drawn.clear();
  return SIMCAM_OK;
}

__attribute__((visibility("default"))) int SimCam_ReadFingerMap(uint8_t* map, size_t capacity) {
  SimCamera& c = Camera();
  std::lock_guard<std::mutex> lock(c.mutex);
  const int columns = c.roi[2], rows = c.roi[3];
  if (!map || columns <= 0 || rows <= 0 || capacity < size_t(columns) * size_t(rows)) return -1;
  DrawnFrame& frame = SceneFrame(c, columns, rows);
  if (frame.fingers.empty()) {
    const tg::GreyImage& image = frame.slap.image;
    const std::vector<uint8_t> fingers = tg::sim::Slap_FingerMap(frame.slap);
    frame.fingers.assign(frame.pixels.size(), tg::sim::kNoFinger);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        frame.fingers[FrameIndex(columns, rows, image.width, x, y)] =
            fingers[size_t(y) * size_t(image.width) + size_t(x)];
  }
  std::memcpy(map, frame.fingers.data(), frame.fingers.size());
  return int(frame.slap.fingers.size());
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
