// The road of the system end to end, as an application drives it: this
// program links libqorvi.so only, and its run path names the simulated
// build's folder, where libqorvi.so and libqorviscan.so sit beside the
// driver wired to the simulated scanner. The scanner's finger and image
// come from its SimScanner_* controls: prints of the synthetic generator,
// one finger in two impressions against another finger.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qorvi.h"
#include "sim_scanner.h"
#include "sim_scanner_controls.hpp"

namespace {

using SimControls = tg::sim::SimScannerControls;

// The driver the acquisition library loads: the one in its own folder.
const SimControls& Sim() {
  static const SimControls controls = tg::sim::SimScannerControls_Beside(reinterpret_cast<const void*>(&Qorvi_Init));
  return controls;
}

constexpr float kThreshold = 0.4f;
constexpr int kPresenceThreshold = 20;
// The acquisition library behind libqorvi.so runs on the system clock. A
// steady finger is captured once the threshold decay and the stability time
// have passed (about two seconds, however many frames that takes), so the
// time-out of the captures that must succeed is only reached by a capture
// that hangs: on a loaded machine or under a sanitizer, frames are slower,
// not the decision.
constexpr float kTimeoutSeconds = 60.0f, kStableSeconds = 0.3f;

struct CaptureRoad : ::testing::Test {
  const SimControls& sim = Sim();
  QorviBuffer record{};

  void SetUp() override {
    ASSERT_NE(sim.reset, nullptr) << "the simulated driver beside libqorvi.so: " << sim.path;
    ASSERT_NE(sim.path.find("/sim/lib/"), std::string::npos) << "libqorvi.so of the simulated build: " << sim.path;
    ASSERT_EQ(sim.reset(), SIMSCANNER_OK);
    ASSERT_EQ(Qorvi_Init(), QORVI_OK);
  }
  void TearDown() override {
    Qorvi_Mem_DeleteBuffer(&record);
    Qorvi_End();
  }
  // An automatic capture of finger in the given impression.
  int Capture(uint64_t finger, uint64_t impression, float* quality = nullptr) {
    if (sim.setGeneratedImage(finger, impression) != SIMSCANNER_OK || sim.setFinger(1) != SIMSCANNER_OK) return -1;
    return Qorvi_Fing_MuteAcquireAutomatic(quality, kPresenceThreshold, kTimeoutSeconds, kStableSeconds);
  }
  // The ISO record of the captured finger as the reference.
  void Enrol(uint64_t finger) {
    ASSERT_EQ(Capture(finger, 0), QORVI_OK);
    ASSERT_EQ(Qorvi_SM_CreateFromFing(), QORVI_OK);
    ASSERT_EQ(Qorvi_Mem_NewBuffer(&record), QORVI_OK);
    ASSERT_EQ(Qorvi_SM_SaveToMemory(&record, QORVI_FORMAT_RECORD, 1), QORVI_OK);
    char head[4] = {};
    ASSERT_GT(record.length, 4);
    std::vector<char> bytes(size_t(record.length));
    ASSERT_EQ(Qorvi_Mem_CopyBufferToArray(&record, bytes.data(), record.length), QORVI_OK);
    std::memcpy(head, bytes.data(), 4);
    ASSERT_EQ(std::memcmp(head, "FMR", 4), 0) << "an ISO/IEC 19794-2 record";
    ASSERT_EQ(Qorvi_MM_LoadFromMemory(&record, QORVI_FORMAT_RECORD), QORVI_OK);
  }
  float MatchAgainst(uint64_t finger, uint64_t impression) {
    float score = -1.0f;
    EXPECT_EQ(Capture(finger, impression), QORVI_OK) << "finger " << finger << " impression " << impression;
    EXPECT_EQ(Qorvi_Eng_Matching(kThreshold, &score), QORVI_OK);
    return score;
  }
};

TEST_F(CaptureRoad, TheScannerIsListedAndActive) {
  int count = 0;
  ASSERT_EQ(Qorvi_Dev_Enumerate(&count), QORVI_OK);
  EXPECT_EQ(count, 1);
  QorviDeviceInfo info;
  ASSERT_EQ(Qorvi_Dev_GetNext(&info), QORVI_OK);
  EXPECT_EQ(info.scannerId, 0);
  EXPECT_EQ(info.width, 500);
  EXPECT_EQ(info.height, 500);
  EXPECT_EQ(info.resolution, 500);
  EXPECT_STREQ(info.model, "Palvo");
  EXPECT_EQ(std::string(info.label, 10), "C3D4E5F607");
  EXPECT_EQ(Qorvi_Dev_GetNext(&info), QORVI_ACQUISITION_BASE + 24) << "the list ends after the scanner with id 0";
  ASSERT_EQ(Qorvi_Dev_GetActive(&info), QORVI_OK);
  EXPECT_EQ(info.scannerId, 0);
}

TEST_F(CaptureRoad, TheSameFingerMatchesAndAnotherDoesNot) {
  struct Case {
    uint64_t finger, impression, other;
  };
  for (const Case& c : {Case{7, 1, 8}, Case{2, 3, 5}, Case{11, 2, 7}}) {
    Enrol(c.finger);
    const float same = MatchAgainst(c.finger, c.impression);
    EXPECT_GE(same, kThreshold) << "finger " << c.finger << " in impression " << c.impression;
    const float other = MatchAgainst(c.other, 0);
    EXPECT_LT(other, kThreshold) << "finger " << c.other << " against finger " << c.finger;
    std::printf("finger %d: same finger %.4f, another finger %.4f\n", int(c.finger), same, other);
    Qorvi_Mem_DeleteBuffer(&record);
  }
}

TEST_F(CaptureRoad, TheCapturedImageLeavesAsABitmap) {
  float quality = 0.0f;
  ASSERT_EQ(Capture(3, 0, &quality), QORVI_OK);
  EXPECT_GT(quality, 0.0f);
  QorviBuffer image{};
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&image), QORVI_OK);
  int dpi = 0;
  ASSERT_EQ(Qorvi_Fing_SaveToMemory(&image, QORVI_KIND_500, &dpi), QORVI_OK);
  EXPECT_EQ(image.width, 500);
  EXPECT_EQ(dpi, 500);
  const auto path = std::filesystem::temp_directory_path() / ("tg_capture_road_" + std::to_string(getpid()) + ".bmp");
  EXPECT_EQ(Qorvi_Mem_SaveBufferToFile(path.c_str(), &image), QORVI_OK);
  EXPECT_EQ(std::filesystem::file_size(path), 1078u + 500u * 500u);
  std::filesystem::remove(path);
  Qorvi_Mem_DeleteBuffer(&image);
}

int gInside = -1;
int gFrames = 0;
int DuringTheGrab(int, int, uint8_t*, uint16_t, uint16_t) {
  QorviDeviceInfo info;
  gInside = Qorvi_Dev_GetNext(&info);
  return ++gFrames >= 3 ? 1 : 0;
}

TEST_F(CaptureRoad, ADeviceCallDuringAGrabFindsTheScannerBusy) {
  ASSERT_EQ(sim.setFinger(1), SIMSCANNER_OK);
  ASSERT_EQ(Qorvi_Fing_CallBackAcquireSupervised(nullptr, DuringTheGrab), QORVI_OK);
  EXPECT_EQ(gInside, QORVI_SCANNER_BUSY);
  // The grab dialog needs a display: without one a dialog grab cannot start.
  unsetenv("DISPLAY");
  EXPECT_EQ(Qorvi_Fing_AcquireAutomatic(nullptr, -1, -1, nullptr, 20, 5.0f, 0.5f), QORVI_ACQUISITION_BASE + 13);
}

TEST_F(CaptureRoad, NoFingerIsATimeOut) {
  ASSERT_EQ(sim.setFinger(0), SIMSCANNER_OK);
  EXPECT_EQ(Qorvi_Fing_MuteAcquireAutomatic(nullptr, kPresenceThreshold, 1.0f, kStableSeconds), QORVI_TIMEOUT);
}

}  // namespace
