// The simulated camera's platen: the hand its indication LEDs ask for, or
// the scene a test sets.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tg/sim/finger_map.hpp"
#include "tg/sim/sim_camera_controls.h"

extern "C" {
int CycamOpen(int vendor, int product);
int CycamClose(int camera);
int SensorSetOutputMode(int camera, int mode);
int SensorSetRoi(int camera, int start, int offset, int size1, int size2);
int CycamCaptureEvt(int camera, uint8_t* buffer, int frameBytes, int eventFd);
int CycamCaptureTerminate(void);
int DeviceIOWrite(int camera, int port, uint16_t value);
}

namespace {

struct Camera {
  int handle = -1, event = -1;
  Camera() {
    handle = CycamOpen(0x220F, 0x1009);
    event = eventfd(0, 0);
  }
  ~Camera() {
    CycamClose(handle);
    close(event);
  }
  // One frame of a stream in the window; the stream ends after it.
  std::vector<uint8_t> Frame(int outputMode, int columns, int rows) {
    EXPECT_EQ(0, SensorSetOutputMode(handle, outputMode));
    EXPECT_EQ(0, SensorSetRoi(handle, 260, 0, columns, rows));
    std::vector<uint8_t> frame(size_t(columns) * size_t(rows));
    EXPECT_EQ(0, CycamCaptureEvt(handle, frame.data(), int(frame.size()), event));
    CycamCaptureTerminate();
    return frame;
  }
};

// The fingers across a frame: runs of working columns (the delivered rows)
// that hold ridges.
int FingersAcross(const std::vector<uint8_t>& frame, int columns) {
  int fingers = 0;
  bool inked = false;
  for (size_t row = 0; row < frame.size() / size_t(columns); ++row) {
    const uint8_t* r = frame.data() + row * size_t(columns);
    const bool ink = *std::min_element(r, r + columns) < 100;
    fingers += ink && !inked;
    inked = ink;
  }
  return fingers;
}

// The operator puts on the platen the hand the indication LEDs ask for, and
// leaves it there when they go dark at the end of a stream.
TEST(SimCameraScene, TheHandFollowsTheIndicationLeds) {
  struct Case {
    const char* what;
    int leds;
    int outputMode, columns, rows;
    int fingers;
  };
  const Case cases[] = {
      {"right four, slap preview", 0xBC0, 66, 930, 1501, 4},
      {"left four, slap preview", 0x80F, 66, 930, 1501, 4},
      {"both thumbs, slap preview", 0x830, 66, 930, 1501, 2},
      {"right index, finger window", 0x800 | (1 << 6), 65, 912, 1480, 1},
      {"right four, full frame", 0xBC0, 65, 1860, 3002, 4},
  };
  for (const Case& c : cases) {
    SimCam_Reset();
    SimCam_SetPresent(1);
    Camera camera;
    ASSERT_GE(camera.handle, 0);
    ASSERT_EQ(0, DeviceIOWrite(camera.handle, 1, uint16_t(c.leds)));
    EXPECT_EQ(c.fingers, FingersAcross(camera.Frame(c.outputMode, c.columns, c.rows), c.columns)) << c.what;
    // Dark at the end of the stream: the same hand in the next window.
    ASSERT_EQ(0, DeviceIOWrite(camera.handle, 1, 0));
    EXPECT_EQ(c.fingers, FingersAcross(camera.Frame(c.outputMode, c.columns, c.rows), c.columns)) << c.what;
  }
  SimCam_Reset();
}

// A scene replaces the lit hand: here the right four with its ring finger
// lifted, under the LEDs of the thumbs.
TEST(SimCameraScene, ASceneTakesThePlaceOfTheLitHand) {
  SimCam_Reset();
  SimCam_SetPresent(1);
  SimCamScene scene{};
  scene.hand = SIMCAM_HAND_RIGHT_FOUR;
  scene.touching = 0b1011;
  SimCam_SetScene(&scene);
  Camera camera;
  ASSERT_EQ(0, DeviceIOWrite(camera.handle, 1, 0x830));
  EXPECT_EQ(3, FingersAcross(camera.Frame(66, 930, 1501), 930));
  SimCam_SetScene(nullptr);
  EXPECT_EQ(2, FingersAcross(camera.Frame(66, 930, 1501), 930));
  SimCam_Reset();
}

// Closed to a gap, the hand's neighbouring prints lie that far apart in the
// frames the camera delivers, and the map of a frame holds every print its
// ink shows.
TEST(SimCameraScene, TheHandClosesToTheGapAskedFor) {
  struct Case {
    const char* what;
    int leds;
    int outputMode, columns, rows;
    double ppi;  // of the scene in the frame
    int fingers;
    double gapMm;
  };
  const Case cases[] = {
      {"right four touching, full frame", 0xBC0, 65, 1860, 3002, 650.0, 4, 0.0},
      {"left four 1.5 mm apart, slap preview", 0x80F, 66, 930, 1501, 325.0, 4, 1.5},
      {"both thumbs 1 mm apart, slap preview", 0x830, 66, 930, 1501, 325.0, 2, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimCam_Reset();
    SimCam_SetPresent(1);
    Camera camera;
    ASSERT_EQ(0, DeviceIOWrite(camera.handle, 1, uint16_t(c.leds)));
    ASSERT_EQ(SIMCAM_OK, SimCam_SetFingerGap(c.gapMm));
    const std::vector<uint8_t> frame = camera.Frame(c.outputMode, c.columns, c.rows);
    std::vector<uint8_t> map(frame.size(), 7);
    ASSERT_EQ(c.fingers, SimCam_ReadFingerMap(map.data(), map.size()));
    const tg::sim::FingerMap fingers = tg::sim::FingerMap_Make(map, c.columns, c.rows, c.fingers);
    int64_t inkOffTheMap = 0;
    for (size_t i = 0; i < frame.size(); ++i) inkOffTheMap += frame[i] < 100 && fingers.map[i] == tg::sim::kNoFinger;
    EXPECT_EQ(0, inkOffTheMap);
    for (int k = 1; k < c.fingers; ++k)
      EXPECT_NEAR(c.gapMm, tg::sim::FingerMap_Gap(fingers, c.ppi, k - 1, k), 1.5 * 25.4 / c.ppi) << "fingers " << k;
    EXPECT_EQ(-1, SimCam_ReadFingerMap(map.data(), map.size() - 1)) << "a map larger than room for it";
  }
  SimCam_Reset();
  std::vector<uint8_t> map(16, 7);
  EXPECT_EQ(-1, SimCam_ReadFingerMap(map.data(), map.size())) << "no window";
  EXPECT_EQ(7, map[0]);
  for (double mm : {std::nan(""), HUGE_VAL}) EXPECT_EQ(SIMCAM_BAD_ARGUMENT, SimCam_SetFingerGap(mm));
}

}  // namespace
