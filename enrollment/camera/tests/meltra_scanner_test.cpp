/*
 * Tests the camera scanner against the simulated camera. The fixture resets the simulator and
 * builds a driver and scanner on a fake clock. It feeds scripted verdicts through the scanner's
 * per-frame callback, so a test can change the verdicts and wait for preview frames. Results are
 * read back from the simulator's log of port writes and its region of interest, from the image
 * store and from the fake clock's total sleep. Each fixture test starts with Open succeeding on a
 * present camera, and the last test builds the scanner through the factory instead.
 */
#include "tg/enrollment/meltra_scanner.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <tuple>
#include <vector>

#include "tg/enrollment/positions.hpp"
#include "tg/enrollment/scanner_factory.hpp"
#include "tg/sim/sim_camera_controls.h"

namespace tg::enrollment::camera {
namespace {

// Every value written to the given port, in write order, read from the simulator's log; an empty
// vector when that port was never written.
std::vector<int> PortWrites(int wanted) {
  std::vector<int> values;
  for (int i = 0; i < SimCam_IoWriteCount(); ++i) {
    int port = 0, value = 0;
    SimCam_IoWrite(i, &port, &value);
    if (port == wanted) values.push_back(value);
  }
  return values;
}

// The simulator's current region of interest as one tuple, so a test can compare all four values
// with a single EXPECT_EQ.
std::tuple<int, int, int, int> Roi() {
  int start = 0, offset = 0, size1 = 0, size2 = 0;
  SimCam_Roi(&start, &offset, &size1, &size2);
  return {start, offset, size1, size2};
}

// The verdicts the router would give, changed by the test; every read is a
// preview frame, which the test can wait for.
class ScriptedVerdicts {
 public:
  // Each read counts as one preview frame and wakes WaitFrames while the lock is held, so a waiter
  // cannot miss a read made between its check and its wait.
  std::array<int, 4> Read() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++reads_;
    changed_.notify_all();
    return verdicts_;
  }
  void Set(std::array<int, 4> v) {
    std::lock_guard<std::mutex> lock(mutex_);
    verdicts_ = v;
  }
  // Waits until n more preview frames have read the verdicts.
  void WaitFrames(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The target counts from the reads already made, so frames read before this call do not count
    // toward n.
    const int target = reads_ + n;
    changed_.wait(lock, [&] { return reads_ >= target; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int reads_ = 0;
  // -1 for every finger means no finger until a test sets other verdicts.
  std::array<int, 4> verdicts_ = {-1, -1, -1, -1};
};

class MeltraScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimCam_Reset();
    SimCam_SetPresent(1);
    SimCam_SetFrameLevel(120);
    CameraDriverConfig config;
    config.clock = &clock_;
    driver_ = std::make_unique<CameraDriver>(config);
    // The scanner calls this callback on each preview frame; verdicts_ is declared before
    // scanner_, so it outlives the scanner.
    scanner_ = std::make_unique<CMeltraScanner>(driver_.get(), &clock_, nullptr, [this] { return verdicts_.Read(); });
    scanner_->SetStore(&store_);
    ASSERT_EQ(0, scanner_->Open());
  }
  void TearDown() override {
    // The scanner goes first because it was built over driver_.get(), and both are gone before the
    // simulator is reset for the next test.
    scanner_.reset();
    driver_.reset();
    SimCam_Reset();
  }

  platform::FakeClock clock_;
  ScriptedVerdicts verdicts_;
  AfisImageStore store_;
  std::unique_ptr<CameraDriver> driver_;
  std::unique_ptr<CMeltraScanner> scanner_;
};

TEST_F(MeltraScannerTest, FixedAnswers) {
  int contrast = 0;
  // EstimateContrast answers 50 even without an image, and the scanner reports that it cannot
  // roll.
  EXPECT_EQ(0, scanner_->EstimateContrast(nullptr, 0, 0, &contrast));
  EXPECT_EQ(50, contrast);
  EXPECT_EQ(0, scanner_->IsRollCapable());
}

TEST_F(MeltraScannerTest, SameVerdictsWriteTheFingerColoursOnce) {
  verdicts_.Set({0, 1, 2, -1});
  ASSERT_EQ(0, scanner_->StartCapture(13, 0));
  // Four frames run at each verdict set, yet the expected log holds one write per set, so
  // identical verdicts on later frames must not rewrite the port.
  verdicts_.WaitFrames(4);
  verdicts_.Set({0, 0, 0, 0});
  verdicts_.WaitFrames(4);
  ASSERT_EQ(0, scanner_->AbortCapture());
  // green 2, orange 3, red 1, off 0 in 2-bit slots; the stream's end turns
  // them off.
  const std::vector<int> expected = {2 + 4 * 3 + 16 * 1, 2 + 8 + 32 + 128, 0};
  EXPECT_EQ(expected, PortWrites(0));
  int finished = -1;
  EXPECT_EQ(0, scanner_->PollCapture(&finished));
  // After an abort, PollCapture reports the capture as not finished.
  EXPECT_EQ(0, finished);
}

TEST_F(MeltraScannerTest, PositionsPickModeAndIndicationLeds) {
  struct Case {
    int position;
    std::tuple<int, int, int, int> roi;
    int mask;
  };
  // Positions 3 and 9 use the 912 x 1480 window at offset 761, position 10 the full 1860 x 3002
  // frame, and positions 12 to 14 the 930 x 1501 window; mask is the first value written to port
  // 1.
  const Case cases[] = {
      {3, {260, 761, 912, 1480}, 0x808}, {9, {260, 761, 912, 1480}, 0xA00}, {10, {260, 0, 1860, 3002}, 0},
      {12, {260, 0, 930, 1501}, 0x830},  {13, {260, 0, 930, 1501}, 0x80F},  {14, {260, 0, 930, 1501}, 0xBC0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(0, scanner_->StartCapture(c.position, 0)) << c.position;
    EXPECT_EQ(c.roi, Roi()) << c.position;
    EXPECT_EQ(c.mask, PortWrites(1).front()) << c.position;
    ASSERT_EQ(0, scanner_->AbortCapture());
    SimCam_SetPresent(1);
    const std::vector<int> ledsOff = {c.mask, 0};
    // The abort writes port 1 once more, with 0, after the start's mask.
    EXPECT_EQ(ledsOff, PortWrites(1)) << c.position;
    // Closing, resetting and reopening gives each case an empty port log, which the front() check
    // above relies on.
    scanner_->Close();
    SimCam_Reset();
    SimCam_SetPresent(1);
    SimCam_SetFrameLevel(120);
    ASSERT_EQ(0, scanner_->Open());
  }
}

TEST_F(MeltraScannerTest, FailingIndicationLedsFailTheStart) {
  SimCam_FailIoPort(1, 1);
  // A failing write to port 1 makes the start return 1 and leaves the camera not streaming.
  EXPECT_EQ(1, scanner_->StartCapture(5, 0));
  EXPECT_EQ(0, SimCam_Streaming());
}

TEST_F(MeltraScannerTest, SlapIsTakenAgainAtFullResolution) {
  ASSERT_EQ(0, scanner_->StartCapture(14, 0));
  // Waiting for one preview frame makes the force act on a running preview.
  verdicts_.WaitFrames(1);
  const uint64_t slept = clock_.TotalSleptMs();
  ASSERT_EQ(0, scanner_->ForceCapture());
  // The force costs 900 ms on the fake clock and ends in the full-frame window with output mode
  // 65; the stored image is 1600 x 1500 with quality 100 and nfiq 0, and the capture reports
  // finished.
  EXPECT_EQ(900u, clock_.TotalSleptMs() - slept);
  EXPECT_EQ(std::make_tuple(260, 0, 1860, 3002), Roi());
  EXPECT_EQ(65, SimCam_OutputMode());
  int w = 0, h = 0;
  ASSERT_NE(nullptr, store_.StoreGetOther(14, &w, &h));
  EXPECT_EQ(1600, w);
  EXPECT_EQ(1500, h);
  int state = 0, quality = 0, nfiq = -1;
  store_.StoreInfoOther(14, &state, &quality, &nfiq);
  EXPECT_EQ(100, quality);
  EXPECT_EQ(0, nfiq);
  int finished = 0;
  scanner_->PollCapture(&finished);
  EXPECT_EQ(1, finished);
}

TEST_F(MeltraScannerTest, FingerIsTakenInTheFingerModeWithRowsReversed) {
  SimCam_SetFrameLevel(-1);  // a generated slap: rows differ
  ASSERT_EQ(0, scanner_->StartCapture(3, 0));
  ASSERT_EQ(0, scanner_->ForceCapture());
  EXPECT_EQ(std::make_tuple(260, 761, 912, 1480), Roi());
  int w = 0, h = 0;
  ASSERT_EQ(0, driver_->ImageSize(&w, &h));
  std::vector<uint8_t> frame(size_t(w) * h);
  ASSERT_EQ(0, driver_->CopyImage(frame.data(), frame.size()));
  int sw = 0, sh = 0;
  const uint8_t* stored = store_.StoreGetPlain(3, &sw, &sh);
  ASSERT_NE(nullptr, stored);
  ASSERT_EQ(std::make_pair(w, h), std::make_pair(sw, sh));
  // Row y of the stored image must equal row h - 1 - y of the driver's frame; uniform rows could
  // not show this, hence the generated frame.
  for (int y = 0; y < h; ++y)
    ASSERT_EQ(0, memcmp(stored + size_t(y) * w, frame.data() + size_t(h - 1 - y) * w, size_t(w))) << "row " << y;
}

TEST_F(MeltraScannerTest, ButtonsBecomeDialogActions) {
  struct Case {
    int portValue;
    int action;
  };
  // Port value 2 must become action 1, and port value 1 must become action 4.
  for (const Case c : {Case{2, 1}, Case{1, 4}}) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<int> actions;
    scanner_->SetDeviceButtonSink([&](int action) {
      std::lock_guard<std::mutex> lock(mutex);
      actions.push_back(action);
      arrived.notify_all();
    });
    SimCam_SetButton(c.portValue);
    ASSERT_EQ(0, scanner_->StartCapture(13, 0));
    {
      std::unique_lock<std::mutex> lock(mutex);
      // The action arrives from another thread during the capture, so the test waits on the
      // condition variable until one is recorded.
      arrived.wait(lock, [&] { return !actions.empty(); });
    }
    ASSERT_EQ(0, scanner_->AbortCapture());
    // The sink captures this iteration's mutex and vector by reference, so it is cleared before
    // they go out of scope.
    scanner_->SetDeviceButtonSink(nullptr);
    EXPECT_EQ(c.action, actions.front()) << "port value " << c.portValue;
  }
}

TEST_F(MeltraScannerTest, AcquireSyncStoresAFingerFrame) {
  const uint64_t slept = clock_.TotalSleptMs();
  ASSERT_EQ(0, scanner_->AcquireSync(4));
  // A synchronous capture at position 4 costs 1000 ms on the fake clock and uses the finger
  // window; it stores an image as wide as the output of the driver's map for mode 2.
  EXPECT_EQ(1000u, clock_.TotalSleptMs() - slept);
  EXPECT_EQ(std::make_tuple(260, 761, 912, 1480), Roi());
  int w = 0, h = 0;
  EXPECT_NE(nullptr, store_.StoreGetOther(4, &w, &h));
  EXPECT_EQ(driver_->Map(2).outWidth, w);
}

}  // namespace
}  // namespace tg::enrollment::camera

namespace tg::enrollment::camera {
namespace {

// The factory's fallback for the slap scanner, with an SDK whose slap
// scanner never opens: the camera scanner over the process's camera. (The
// process's camera runs on the system clock: a camera that does not answer
// is tested on the driver with a fake clock.)
TEST(MeltraScannerFactory, SlapScannerFallsBackToTheCamera) {
  // This test has no fixture, so it resets the simulated camera and marks it present itself.
  SimCam_Reset();
  SimCam_SetPresent(1);
  ScannerMakers makers = DefaultScannerMakers();
  makers.sdkScanner = [](int, int) { return std::make_unique<CRealScanSDK>(); };
  ScannerFactory factory(makers);
  AfisImageStore store;
  CAFISDevice* device = factory.SelectScannerObject(kDeviceSlap, kFlagsDefault, &store, nullptr, nullptr);
  EXPECT_NE(nullptr, dynamic_cast<CMeltraScanner*>(device));
  EXPECT_TRUE(factory.FellBack());
  factory.Release();
  // Releasing the factory must close the camera exactly once.
  EXPECT_EQ(1, SimCam_CloseCount());
  SimCam_Reset();
}

}  // namespace
}  // namespace tg::enrollment::camera
