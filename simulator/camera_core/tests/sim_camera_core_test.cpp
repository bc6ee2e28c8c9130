// The simulated camera's generated slap: a hand on the platen, which is as
// wide as a slap image and starts at the left of the working frame; the rest
// of the camera's wider view stays empty.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tg/sim/sim_camera_controls.h"

extern "C" {
int CycamOpen(int vendor, int product);
int CycamClose(int camera);
int SensorSetOutputMode(int camera, int mode);
int SensorSetRoi(int camera, int start, int offset, int size1, int size2);
int CycamCaptureEvt(int camera, uint8_t* buffer, int frameBytes, int eventFd);
int CycamCaptureTerminate(void);
}

namespace {

TEST(SimCameraSlap, HandLiesOnThePlaten) {
  struct Case {
    int outputMode;
    int columns, rows;  // the window as delivered
    int platenWidth;    // 3.2 inches at the mode's resolution, in working columns
  };
  const Case cases[] = {{65, 1860, 3002, 2080}, {66, 930, 1501, 1040}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outputMode);
    SimCam_Reset();
    SimCam_SetPresent(1);
    const int camera = CycamOpen(0x220F, 0x1009);
    ASSERT_GE(camera, 0);
    ASSERT_EQ(0, SensorSetOutputMode(camera, c.outputMode));
    ASSERT_EQ(0, SensorSetRoi(camera, 260, 0, c.columns, c.rows));
    std::vector<uint8_t> frame(size_t(c.columns) * size_t(c.rows));
    const int event = eventfd(0, 0);
    ASSERT_GE(event, 0);
    ASSERT_EQ(0, CycamCaptureEvt(camera, frame.data(), int(frame.size()), event));
    CycamCaptureTerminate();
    CycamClose(camera);
    close(event);

    // Working column x, row y is the frame's row rows - 1 - x, column
    // columns - 1 - y: the ridges of the hand lie in the platen's columns.
    const int width = c.rows & ~3;
    int firstInk = width, lastInk = -1;
    for (int x = 0; x < width; ++x) {
      const uint8_t* row = frame.data() + size_t(c.rows - 1 - x) * size_t(c.columns);
      if (*std::min_element(row, row + c.columns) < 100) {
        firstInk = std::min(firstInk, x);
        lastInk = x;
      }
    }
    EXPECT_LT(lastInk, c.platenWidth);
    EXPECT_GT(lastInk - firstInk, c.platenWidth / 2) << "four fingers across the platen";
  }
  SimCam_Reset();
}

}  // namespace
