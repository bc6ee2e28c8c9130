// The SDK scanner class on the road an application takes: this program
// links libqorvi.so only (its run path names the simulated build's folder,
// where libqorvi.so and libqorviscan.so sit beside the driver wired to the
// simulated scanner). The class opens the scanner, grabs in its capture
// thread through the SDK's callback grab and stores the SDK's image.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "qorvi.h"
#include "sim_scanner.h"
#include "sim_scanner_controls.hpp"
#include "tg/enrollment/tessarigon_scanner.hpp"

namespace tg::enrollment {
namespace {

const tg::sim::SimScannerControls& Sim() {
  static const tg::sim::SimScannerControls controls =
      tg::sim::SimScannerControls_Beside(reinterpret_cast<const void*>(&Qorvi_Init));
  return controls;
}

struct SdkScannerRoad : ::testing::Test {
  void SetUp() override {
    ASSERT_NE(Sim().reset, nullptr) << "the simulated driver beside libqorvi.so: " << Sim().path;
    ASSERT_NE(Sim().path.find("/sim/lib/"), std::string::npos) << "libqorvi.so of the simulated build";
    ASSERT_EQ(Sim().reset(), SIMSCANNER_OK);
    ASSERT_EQ(Qorvi_Init(), QORVI_OK);
  }
  void TearDown() override { Qorvi_End(); }
};

// The capture is taken once a force meets a finger on the platen. The
// simulated scanner runs on the system clock; the wait below only guards
// against a capture that never ends.
TEST_F(SdkScannerRoad, ACaptureIsStoredInItsSlot) {
  ASSERT_EQ(Sim().setGeneratedImage(5, 0), SIMSCANNER_OK);
  ASSERT_EQ(Sim().setFinger(1), SIMSCANNER_OK);
  AfisImageStore store;
  CTessarigonScanner scanner(0, 0);
  scanner.SetStore(&store);
  ASSERT_EQ(scanner.Open(), 0);
  ASSERT_EQ(scanner.StartCapture(kRightIndex, 0), 0);
  scanner.ForceCapture();
  int finished = 0, status = 0;
  const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!finished && std::chrono::steady_clock::now() < guard) {
    status = scanner.PollCapture(&finished);
    if (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(finished, 1) << "the capture ended";
  ASSERT_EQ(status, 0);

  int state = 0, width = 0, height = 0;
  store.StoreInfoPlain(kRightIndex, &state, nullptr, nullptr);
  const uint8_t* stored = store.StoreGetPlain(kRightIndex, &width, &height);
  EXPECT_EQ(state, kSlotCaptured);
  // The slot holds the SDK's current image at 500 dpi.
  QorviBuffer image{};
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&image), QORVI_OK);
  int dpi = 0;
  ASSERT_EQ(Qorvi_Fing_SaveToMemory(&image, QORVI_KIND_500, &dpi), QORVI_OK);
  ASSERT_EQ(width, image.width);
  ASSERT_EQ(height, image.height);
  EXPECT_GT(width, 0);
  const uint8_t* current = Qorvi_Mem_GetImageRow(&image, 0);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(stored, stored + size_t(width) * size_t(height)),
            std::vector<uint8_t>(current, current + size_t(width) * size_t(height)));
  Qorvi_Mem_DeleteBuffer(&image);
  for (int k = 0; k < kFingerCount; ++k) {
    if (k == kRightIndex) continue;
    store.StoreInfoPlain(k, &state, nullptr, nullptr);
    EXPECT_EQ(state, kSlotEmpty) << k;
  }
  EXPECT_EQ(scanner.Close(), 0);
  EXPECT_FALSE(scanner.CaptureRunning());
}

// With the scanner unplugged the class does not open.
TEST_F(SdkScannerRoad, AnUnpluggedScannerDoesNotOpen) {
  ASSERT_EQ(Sim().setPlugged(0), SIMSCANNER_OK);
  CTessarigonScanner scanner(0, 0);
  EXPECT_EQ(scanner.Open(), 118);
  ASSERT_EQ(Sim().setPlugged(1), SIMSCANNER_OK);
}

}  // namespace
}  // namespace tg::enrollment
