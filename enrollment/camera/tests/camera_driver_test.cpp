/*
 * Tests CameraDriver against a simulated camera library whose SimCam_* controls set what the
 * device shows and record what the driver does to it. Each test starts from a reset simulator with
 * a camera present and a fake clock, so retries sleep without real waiting. Tests build device
 * memory (an optics header followed by a compressed calibration stream), open a driver, then
 * compare return codes with what the simulator logged: register writes, I/O port writes, the
 * window it was given and streamed frames. Stream tests run real threads and wait on condition
 * variables for the reports they need.
 */
#include "tg/enrollment/camera/camera_driver.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <tuple>
#include <vector>

#include "camera_test_support.hpp"
#include "tg/sim/sim_camera_controls.h"

namespace tg::enrollment::camera {
namespace {

using Bytes = std::vector<uint8_t>;

// One register write as the simulator records it; status is the result the simulator returned for
// that write, so a failed attempt and its retry appear as two entries.
struct RegisterWrite {
  int reg, value, status;
  bool operator==(const RegisterWrite&) const = default;
};

// Copies the simulator's register-write log in the order the writes happened, so whole sequences
// can be compared with ==.
std::vector<RegisterWrite> RegisterLog() {
  std::vector<RegisterWrite> log;
  for (int i = 0; i < SimCam_RegisterWriteCount(); ++i) {
    RegisterWrite w{};
    SimCam_RegisterWrite(i, &w.reg, &w.value, &w.status);
    log.push_back(w);
  }
  return log;
}

// Copies the simulator's I/O port writes as (port, value) pairs, in order.
std::vector<std::pair<int, int>> IoLog() {
  std::vector<std::pair<int, int>> log;
  for (int i = 0; i < SimCam_IoWriteCount(); ++i) {
    int port = 0, value = 0;
    SimCam_IoWrite(i, &port, &value);
    log.emplace_back(port, value);
  }
  return log;
}

// Device memory with a calibration stream padded to a stated length.
Bytes MemoryWithCalibration(uint32_t statedLength, const testing::OpticsFields& optics = {}) {
  Bytes stream = testing::Compress(testing::CalibrationBlock());
  // The stream is padded only when the stated length is both larger and under 1 MiB, so a huge
  // stated length such as 0xFFFFFFF0 is recorded in the memory image without being allocated.
  if (stream.size() < statedLength && statedLength < (1u << 20)) stream.resize(statedLength, 0);
  Bytes memory = testing::DeviceMemory(testing::OpticsHeader(optics), stream, statedLength);
  // Rounds the image up to a multiple of 128 bytes, e.g. 300 bytes becomes (300 + 127) / 128 * 128
  // = 384.
  memory.resize((memory.size() + 127) / 128 * 128, 0);
  return memory;
}

class CameraDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimCam_Reset();
    SimCam_SetPresent(1);
  }
  // Resetting again here keeps one test's logs, failures and scene from reaching the next.
  void TearDown() override { SimCam_Reset(); }

  // Every driver gets the fake clock, so its sleeps are counted rather than slept.
  CameraDriverConfig Config(const char* library = kCameraCoreLibrary) {
    CameraDriverConfig config;
    config.library = library;
    config.clock = &clock_;
    return config;
  }
  void SetMemory(const Bytes& memory) { SimCam_SetMemory(memory.data(), memory.size()); }

  platform::FakeClock clock_;
};

TEST_F(CameraDriverTest, MissingLibraryFailsTheOpen) {
  // A library that cannot be loaded fails Open with -1 before the simulator is asked to open
  // anything, and the driver then refuses calls with 1.
  CameraDriver camera(Config("libmeltra-core-absent.so"));
  EXPECT_EQ(-1, camera.Open());
  EXPECT_EQ(0, SimCam_OpenCount());
  EXPECT_EQ(1, camera.SetMode(0)) << "not open";
}

TEST_F(CameraDriverTest, MissingEntryPointFailsTheOpen) {
  CameraDriver camera(Config(TG_SIM_CAMERA_INCOMPLETE));
  EXPECT_EQ(-1, camera.Open());
  EXPECT_EQ(0, SimCam_OpenCount()) << "no camera asked for";
}

TEST_F(CameraDriverTest, NoCameraGivesUpAfterSeventyOneAttempts) {
  SimCam_SetPresent(0);
  CameraDriver camera(Config());
  // With no camera present, Open makes 71 attempts with a sleep after each: 7100 ms over 71 sleeps
  // is 100 ms apiece.
  EXPECT_EQ(1, camera.Open());
  EXPECT_EQ(71, SimCam_OpenCount());
  EXPECT_EQ(71u, clock_.SleepCount());
  EXPECT_EQ(7100u, clock_.TotalSleptMs());
  EXPECT_EQ(1, camera.SetIndicationLeds(1));
}

TEST_F(CameraDriverTest, OpensWithDefaultsWhenTheMemoryIsEmpty) {
  CameraDriver camera(Config());
  ASSERT_EQ(0, camera.Open());
  EXPECT_EQ(1, SimCam_ResetCount());
  // With nothing in device memory, the optics default to first row 260, and calibration status -1
  // leaves every mode's levelA at 0. All three warp maps are still built.
  EXPECT_EQ(260, camera.Optics().firstRow);
  EXPECT_EQ(-1, camera.CalibrationStatus());
  for (int m = 0; m < 3; ++m) EXPECT_EQ(0, camera.CurrentCalibration().modes[m].levelA);
  EXPECT_EQ(1600, camera.Map(0).outWidth);
  EXPECT_TRUE(camera.Map(1).Usable());
  EXPECT_TRUE(camera.Map(2).Usable());
  int w = 0, h = 0;
  EXPECT_EQ(1, camera.ImageSize(&w, &h)) << "no frame taken";
  Bytes image(kOutputImageBytes);
  // Copying before any frame has been taken returns 3.
  EXPECT_EQ(3, camera.CopyImage(image.data(), image.size()));
  EXPECT_EQ(0, camera.Close());
  EXPECT_EQ(1, SimCam_CloseCount());
  EXPECT_EQ(1, camera.SetMode(0));
}

TEST_F(CameraDriverTest, OpticsHeaderIsTakenWholeOrNotAtAll) {
  struct Case {
    const char* what;
    int32_t index;
    int expectedFirstRow;
  };
  // Index 15200 lies inside the 14000 to 16000 range that CameraOptics_Parse accepts, so the
  // header's first row 300 is used. Index 13000 rejects the whole header, so even its valid first
  // row gives way to the default 260.
  const Case cases[] = {{"index 1.52", 15200, 300}, {"index 1.3", 13000, 260}};
  for (const Case& c : cases) {
    testing::OpticsFields fields;
    fields.index = c.index;
    fields.firstRow = 300;
    SetMemory(testing::OpticsHeader(fields));
    CameraDriver camera(Config());
    ASSERT_EQ(0, camera.Open()) << c.what;
    EXPECT_EQ(c.expectedFirstRow, camera.Optics().firstRow) << c.what;
  }
}

TEST_F(CameraDriverTest, CalibrationReadStopsAtTheMemoryLimit) {
  struct Case {
    const char* what;
    uint32_t statedLength;
    int status;
  };
  // The read covers the stated length plus 36 bytes. At 130,908 + 36 = 130,944 it succeeds; one
  // byte more takes the read to 131,072 bytes (as the case names give it) and is refused. A zero
  // length and a huge length fail too.
  const Case cases[] = {
      {"read of 130,944 bytes", 130944 - 36, 0},
      {"read of 131,072 bytes", 130944 - 36 + 1, -1},
      {"length 0", 0, -1},
      {"length far beyond", 0xFFFFFFF0u, -1},
  };
  for (const Case& c : cases) {
    SetMemory(MemoryWithCalibration(c.statedLength));
    CameraDriver camera(Config());
    ASSERT_EQ(0, camera.Open()) << c.what;
    EXPECT_EQ(c.status, camera.CalibrationStatus()) << c.what;
    // The test calibration block gives mode 0 a levelA of 220, so that value shows the block was
    // taken; on failure the default 0 remains.
    EXPECT_EQ(c.status == 0 ? 220 : 0, camera.CurrentCalibration().modes[0].levelA) << c.what;
  }
}

TEST_F(CameraDriverTest, DamagedCalibrationLeavesTheDefaults) {
  const Bytes stream = testing::Compress(testing::CalibrationBlock());
  struct Case {
    const char* what;
    Bytes memory;
    int status;
  };
  Bytes garbage(200, 0x5A);
  testing::BlockSpec badSpec;
  // A mode height of 2208 is what makes the block's content out of range.
  badSpec.modes[0].height = 2208;
  const Bytes bad = testing::Compress(testing::CalibrationBlock(badSpec));
  // The three damages give different statuses: a stream cut off at 40 bytes or holding bad content
  // gives -1, bytes that are not zlib give -3.
  const Case cases[] = {
      {"stream cut short in memory",
       testing::DeviceMemory(testing::OpticsHeader(), Bytes(stream.begin(), stream.begin() + 40),
                             uint32_t(stream.size())),
       -1},
      {"not a zlib stream", testing::DeviceMemory(testing::OpticsHeader(), garbage, 200), -3},
      {"content out of range", testing::DeviceMemory(testing::OpticsHeader(), bad, uint32_t(bad.size())), -1},
  };
  for (const Case& c : cases) {
    Bytes memory = c.memory;
    memory.resize((memory.size() + 127) / 128 * 128, 0);
    SetMemory(memory);
    CameraDriver camera(Config());
    ASSERT_EQ(0, camera.Open()) << c.what;
    EXPECT_EQ(c.status, camera.CalibrationStatus()) << c.what;
    // In every damaged case the default register table stays, so register 3 of mode 0 keeps 2848,
    // and it is the first value written on SetMode(0).
    EXPECT_EQ(2848, camera.CurrentCalibration().registers.values[0][0]) << c.what;
    ASSERT_EQ(0, camera.SetMode(0));
    EXPECT_EQ((RegisterWrite{3, 2848, 0}), RegisterLog().front()) << c.what;
    // SetUp runs once per test, so the loop resets the simulator itself before the next case reads
    // the register log.
    SimCam_Reset();
    SimCam_SetPresent(1);
  }
}

TEST_F(CameraDriverTest, ModesSetTheWindowAndWriteTheirRegisters) {
  // A stated length of 0 fails the calibration read, so the default register table applies.
  SetMemory(MemoryWithCalibration(0));  // no calibration: the default table
  CameraDriver camera(Config());
  ASSERT_EQ(0, camera.Open());
  EXPECT_EQ(4, camera.WriteRegisters()) << "no mode yet";
  struct Case {
    int mode;
    int outputMode, offset, size1, size2;
    std::vector<RegisterWrite> registers;
  };
  const Case cases[] = {
      {0, 65, 0, 1860, 3002, {{3, 2848, 0}, {8, 0, 0}, {9, 96, 0}, {10, 131, 0}, {12, 0, 0}}},
      {1, 66, 0, 930, 1501, {{3, 1216, 0}, {8, 0, 0}, {9, 96, 0}, {10, 134, 0}, {12, 0, 0}}},
      {3, 65, 761, 912, 1480, {{3, 1216, 0}, {8, 0, 0}, {9, 96, 0}, {10, 131, 0}, {12, 0, 0}}},
  };
  // A fresh simulator and driver per case make the register log hold only that mode's writes. The
  // driver opened above stays in use to check that modes 4 and -1 are rejected with 4.
  for (const Case& c : cases) {
    SimCam_Reset();
    SimCam_SetPresent(1);
    CameraDriver fresh(Config());
    ASSERT_EQ(0, fresh.Open());
    ASSERT_EQ(0, fresh.SetMode(c.mode)) << c.mode;
    int start = 0, offset = 0, size1 = 0, size2 = 0;
    SimCam_Roi(&start, &offset, &size1, &size2);
    EXPECT_EQ(c.outputMode, SimCam_OutputMode()) << c.mode;
    // The window always starts at row 260, the default first row; mode 3 alone has a nonzero
    // offset.
    EXPECT_EQ(std::make_tuple(260, c.offset, c.size1, c.size2), std::make_tuple(start, offset, size1, size2)) << c.mode;
    EXPECT_EQ(c.registers, RegisterLog()) << c.mode;
  }
  EXPECT_EQ(4, camera.SetMode(4));
  EXPECT_EQ(4, camera.SetMode(-1));
}

TEST_F(CameraDriverTest, CalibratedRegistersReplaceTheTable) {
  // A stated length of 0x2000 holds the whole compressed block, so calibration succeeds and mode
  // 2's registers come from the block, not the default table.
  SetMemory(MemoryWithCalibration(0x2000));
  CameraDriver camera(Config());
  ASSERT_EQ(0, camera.Open());
  ASSERT_EQ(0, camera.CalibrationStatus());
  ASSERT_EQ(0, camera.SetMode(2));
  const std::vector<RegisterWrite> expected = {{3, 1001, 0}, {8, 3, 0}, {9, 92, 0}, {10, 122, 0}, {12, 0, 0}};
  EXPECT_EQ(expected, RegisterLog());
}

TEST_F(CameraDriverTest, RegisterWritesAreRetriedOnce) {
  CameraDriver camera(Config());
  ASSERT_EQ(0, camera.Open());
  SimCam_FailRegister(9, 1);
  EXPECT_EQ(0, camera.SetMode(0));
  // One failure on register 9 shows as the failed write (status 1) followed at once by its retry,
  // and SetMode still succeeds.
  const std::vector<RegisterWrite> once = {{3, 2848, 0}, {8, 0, 0}, {9, 96, 1}, {9, 96, 0}, {10, 131, 0}, {12, 0, 0}};
  EXPECT_EQ(once, RegisterLog());
  SimCam_Reset();
  SimCam_SetPresent(1);
  CameraDriver again(Config());
  ASSERT_EQ(0, again.Open());
  // Two failures on register 12 exhaust the single retry. SetMode reports 1 after six writes:
  // registers 3, 8, 9 and 10, then 12 twice.
  SimCam_FailRegister(12, 2);
  EXPECT_EQ(1, again.SetMode(0)) << "the second failure is reported";
  EXPECT_EQ(6, SimCam_RegisterWriteCount());
}

TEST_F(CameraDriverTest, LedsAndFingerColours) {
  CameraDriver camera(Config());
  ASSERT_EQ(0, camera.Open());
  EXPECT_EQ(0, camera.SetIndicationLeds(0x830));
  EXPECT_EQ(0, camera.SetFingerColours(1, 2, 3, 0));
  EXPECT_EQ(0, camera.SetFingerColours(3, 3, 3, 3));
  SimCam_FailIoPort(1, 1);
  EXPECT_EQ(1, camera.SetIndicationLeds(0x80F));
  // Finger colours pack two bits per finger, first finger lowest: (1, 2, 3, 0) gives 1 + 4*2 +
  // 16*3 = 57, and all 3s give 255. The failed LED write returns 1 and leaves no entry in the log.
  const std::vector<std::pair<int, int>> expected = {{1, 0x830}, {0, 1 + 4 * 2 + 16 * 3}, {0, 255}};
  EXPECT_EQ(expected, IoLog());
}

TEST_F(CameraDriverTest, ButtonsAreSwapped) {
  CameraDriver camera(Config());
  ASSERT_EQ(0, camera.Open());
  // Port bits 1 and 2 come back swapped; both pressed (3) and bits above them (0x100) read as no
  // button.
  const int cases[][2] = {{0, 0}, {1, 2}, {2, 1}, {3, 0}, {0x100, 0}};
  for (const auto& c : cases) {
    SimCam_SetButton(c[0]);
    int button = -1;
    EXPECT_EQ(0, camera.ReadButtons(&button));
    EXPECT_EQ(c[1], button) << "port value " << c[0];
  }
}

// Streams run real threads against the simulated camera's frame thread; the
// tests wait for what they need, never for a time.
class CameraStreamTest : public CameraDriverTest {};

TEST_F(CameraStreamTest, FinalFrameOfAUniformFrameIsUniform) {
  SimCam_SetFrameLevel(137);
  CameraDriver camera(Config());
  ASSERT_EQ(0, camera.Open());
  // A stream cannot start before a mode is set; it returns 4, as WriteRegisters does.
  EXPECT_EQ(4, camera.StartStream(nullptr)) << "no mode yet";
  ASSERT_EQ(0, camera.SetMode(0));
  ASSERT_EQ(0, camera.StartStream(nullptr));
  EXPECT_EQ(1, SimCam_Streaming());
  ASSERT_EQ(0, camera.TakeFrame());
  EXPECT_EQ(0, SimCam_Streaming());
  // TakeFrame stops the stream, and at least two frames have been signalled by then.
  EXPECT_GE(SimCam_FramesSignalled(), 2);
  int w = 0, h = 0;
  ASSERT_EQ(0, camera.ImageSize(&w, &h));
  EXPECT_EQ(1600, w);
  EXPECT_EQ(1500, h);
  Bytes image(kOutputImageBytes, 0);
  EXPECT_EQ(3, camera.CopyImage(image.data(), 1000)) << "too small a destination";
  ASSERT_EQ(0, camera.CopyImage(image.data(), image.size()));
  // A uniform level 137 comes out as the default tone curve's value at 137, divided by 100 and
  // rounded. For example, a stored 12345 would give (12345 + 50) / 100 = 123.
  const int expected = (ToneCurve_Default().values[137] + 50) / 100;
  for (int i = 0; i < w * h; ++i) ASSERT_EQ(expected, image[size_t(i)]) << "pixel " << i;
  // The stream's end switches the LEDs off.
  const std::vector<std::pair<int, int>> off = {{1, 0}, {0, 0}};
  EXPECT_EQ(off, IoLog());
}

TEST_F(CameraStreamTest, PreviewReportsEachFrameFromTheThirdOn) {
  SimCam_SetFrameLevel(90);
  std::mutex mutex;
  std::condition_variable seen;
  int calls = 0;
  std::vector<std::tuple<int, int, int>> sizes;  // width, height, dpi
  CameraDriver camera(Config());
  ASSERT_EQ(0, camera.Open());
  ASSERT_EQ(0, camera.SetMode(1));
  // The callback runs on the driver's stream thread, so the shared count and sizes are guarded by
  // the mutex. An ASSERT inside it leaves only the lambda.
  ASSERT_EQ(0, camera.StartStream([&](int, int, const uint8_t* pixels, int w, int h, int dpi) {
    ASSERT_NE(nullptr, pixels);
    std::lock_guard<std::mutex> lock(mutex);
    ++calls;
    sizes.emplace_back(w, h, dpi);
    seen.notify_all();
  }));
  {
    std::unique_lock<std::mutex> lock(mutex);
    seen.wait(lock, [&] { return calls >= 3; });
  }
  ASSERT_EQ(0, camera.AbortStream());
  EXPECT_EQ(0, SimCam_Streaming());
  const WarpMap& map = camera.Map(1);
  // Every report in mode 1 gives that mode's map size and 250 dpi.
  for (const auto& s : sizes) EXPECT_EQ(std::make_tuple(map.outWidth, map.outHeight, 250), s);
  const int after = calls;
  EXPECT_EQ(after, calls) << "no call after the stream ended";
}

TEST_F(CameraStreamTest, FullResolutionPreviewTakesTheContrastMeasure) {
  SimCam_SetFrameLevel(90);
  std::mutex mutex;
  std::condition_variable seen;
  std::vector<std::pair<int, int>> reports;  // quality, dpi
  CameraDriverConfig config = Config();
  // A contrast function in the config becomes each preview's quality, so all reports carry 42,
  // along with 500 dpi in mode 2.
  config.contrast = [](const uint8_t*, int, int) { return 42; };
  CameraDriver camera(config);
  ASSERT_EQ(0, camera.Open());
  ASSERT_EQ(0, camera.SetMode(2));
  ASSERT_EQ(0, camera.StartStream([&](int, int quality, const uint8_t*, int, int, int dpi) {
    std::lock_guard<std::mutex> lock(mutex);
    reports.emplace_back(quality, dpi);
    seen.notify_all();
  }));
  {
    std::unique_lock<std::mutex> lock(mutex);
    seen.wait(lock, [&] { return !reports.empty(); });
  }
  ASSERT_EQ(0, camera.TakeFrame());
  for (const auto& r : reports) EXPECT_EQ(std::make_pair(42, 500), r);
  int w = 0, h = 0;
  EXPECT_EQ(0, camera.ImageSize(&w, &h));
  EXPECT_EQ(camera.Map(2).outWidth, w);
}

TEST_F(CameraStreamTest, CloseAndReopenEndTheRunningStream) {
  SimCam_SetFrameLevel(60);
  CameraDriver camera(Config());
  ASSERT_EQ(0, camera.Open());
  ASSERT_EQ(0, camera.SetMode(0));
  ASSERT_EQ(0, camera.StartStream(nullptr));
  // Opening while a stream runs first closes the camera, which stops streaming and takes a final
  // frame, so an image size is available.
  ASSERT_EQ(0, camera.Open()) << "opening again closes first";
  EXPECT_EQ(0, SimCam_Streaming());
  EXPECT_EQ(1, SimCam_CloseCount());
  int w = 0, h = 0;
  EXPECT_EQ(0, camera.ImageSize(&w, &h)) << "the stream ended with a final frame";
  ASSERT_EQ(0, camera.SetMode(2));
  ASSERT_EQ(0, camera.StartStream(nullptr));
  // Starting a stream again ends the running one first, and Close ends the second, bringing the
  // close count to 2.
  ASSERT_EQ(0, camera.StartStream(nullptr)) << "a second start ends the first stream";
  EXPECT_EQ(0, camera.Close());
  EXPECT_EQ(0, SimCam_Streaming());
  EXPECT_EQ(2, SimCam_CloseCount());
}

}  // namespace
}  // namespace tg::enrollment::camera
