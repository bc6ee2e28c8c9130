#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver_on_simulator.hpp"
#include "interface/firmware_calls.hpp"
#include "interface/imaging_calls.hpp"
#include "interface/param_calls.hpp"
#include "protocol/opcodes.hpp"
#include "rolled/roll.hpp"
#include "tg/sim/legacy/legacy_scanner.hpp"

namespace tg::legacy {
namespace {

using sim::legacy::LegacyProfile;

// The driver with a family-3 scanner (element type 11, 872 x 560) behind an
// FTDI bridge, on a fake clock, with records in a temporary folder.
class ImagingOnSimulator : public testing::DriverOnSimulatorTest {
 protected:
  static constexpr int kW = 872, kH = 560;
  void SetUp() override {
    DriverOnSimulatorTest::SetUp();
    Make(3);
  }
  // A fresh scanner of family (and a driver over it).
  void Make(int family, int variant = 4, int width = kW) {
    calls_.reset();
    LegacyProfile p = testing::ScannerOfSize(family, width, kH, variant);
    p.elementType = 11;
    Start({p});
    calls_ = std::make_unique<ImagingCalls>(*driver_, params_);
  }
  void TearDown() override {
    calls_.reset();
    DriverOnSimulatorTest::TearDown();
  }
  void Hook() {
    driver_->SetImageSettingHooks(ImagingCalls_Hooks([this]() -> ImagingCalls& { return *calls_; }));
  }

  ParamState params_;
  std::unique_ptr<ImagingCalls> calls_;
  const uint8_t nonce_[16] = {1, 2, 3};
};

TEST_F(ImagingOnSimulator, CapturesTransfersAndCorrects) {
  std::vector<uint8_t> frame(size_t(kW) * kH);
  EXPECT_EQ(Call_CaptureImage(*calls_), 10005);
  Open();
  scanner_->SetFingerOn(true);
  ASSERT_EQ(Call_CaptureImage(*calls_), 0);
  ASSERT_EQ(Call_TransferImage(*calls_, nonce_, frame.data(), 1), 0);
  int width = 0, height = 0;
  ASSERT_EQ(Call_TransferImageNormal(*calls_, nonce_, nullptr, &width, &height, 1), 0);
  EXPECT_EQ(width, 500);
  EXPECT_EQ(height, 500);
  std::vector<uint8_t> corrected(size_t(width) * height);
  ASSERT_EQ(Call_TransferImageNormal(*calls_, nonce_, corrected.data(), &width, &height, 1), 0);
  uint8_t presence = 0;
  ASSERT_EQ(Call_FingerPresence(*calls_, &presence), 0);
  EXPECT_GT(presence, 0);
}

// A frame held in the raw buffer lasts until a transfer into the buffer
// starts. A refused transfer (type 3, which only element type 14 gives)
// starts none: both reuse paths still give the frame. A failed one leaves
// none: nothing passes for a frame (no black image reported as 0), and the
// next image is transferred anew.
TEST_F(ImagingOnSimulator, AHeldFrameLastsUntilATransferIntoItStarts) {
  using sim::legacy::Fault;
  Open();
  ASSERT_EQ(Call_SetBackgroundCompensation(*calls_, 0), 0);  // frames as the scanner gives them, alike every time
  scanner_->SetFingerOn(true);
  std::vector<uint8_t> frame(size_t(kW) * kH), first(500 * 500), again(500 * 500);
  int width = 0, height = 0;
  ASSERT_EQ(Call_CaptureImage(*calls_), 0);
  ASSERT_EQ(Call_TransferImageNormal(*calls_, nonce_, first.data(), &width, &height, 1), 0);

  EXPECT_EQ(Call_TransferImage(*calls_, nonce_, frame.data(), 3), 108);
  ASSERT_EQ(Call_TransferImageNormal(*calls_, nonce_, again.data(), &width, &height, 1), 0);
  EXPECT_EQ(again, first);
  ASSERT_EQ(Call_GetLastImageNormal(*calls_, again.data(), &width, &height, 500), 0);
  EXPECT_EQ(again, first);

  scanner_->InjectFault({Fault::kWrongOpcode, 2200, 2});
  EXPECT_EQ(Call_TransferImage(*calls_, nonce_, frame.data(), 1), 103);
  EXPECT_EQ(Call_TransferImageNormal(*calls_, nonce_, again.data(), &width, &height, 1), 103)
      << "transferred anew (and failed again)";
  EXPECT_EQ(Call_GetLastImageNormal(*calls_, again.data(), &width, &height, 500), 103) << "no image";
  ASSERT_EQ(Call_TransferImageNormal(*calls_, nonce_, again.data(), &width, &height, 1), 0);
  EXPECT_EQ(again, first) << "the same finger, transferred anew";
}

// The warps are built for the sensor width raised to even: a scanner whose
// sensor is an odd number of pixels wide gets corrected images all the same,
// reduced and full, and the last image again.
TEST_F(ImagingOnSimulator, AnOddSensorWidthGetsCorrectedImages) {
  Make(3, 4, kW - 1);
  Open();
  scanner_->SetFingerOn(true);
  std::vector<uint8_t> corrected(500 * 500);
  int width = 0, height = 0;
  for (auto [type, size] : {std::pair{2, 250}, std::pair{1, 500}}) {
    SCOPED_TRACE("type " + std::to_string(type));
    uint16_t mode = 0;
    ASSERT_EQ(Call_SensorConfiguration(*driver_, params_, 30, 2, uint16_t(type), &mode), 0);  // the image mode
    ASSERT_EQ(Call_CaptureImage(*calls_), 0);
    ASSERT_EQ(Call_TransferImageNormal(*calls_, nonce_, corrected.data(), &width, &height, type), 0);
    EXPECT_EQ(width, size);
    EXPECT_EQ(height, size);
    const auto [darkest, lightest] = std::minmax_element(corrected.begin(), corrected.begin() + size * size);
    EXPECT_GT(*lightest - *darkest, 100) << "a finger";
  }
  EXPECT_EQ(Call_GetLastImageNormal(*calls_, corrected.data(), &width, &height, 500), 0);
}

TEST_F(ImagingOnSimulator, ARolledCaptureGivesTheCorrectedComposite) {
  Open();
  ASSERT_EQ(Call_StartCaptureImageRolled(*calls_), 0);
  EXPECT_TRUE(calls_->state.rollMode);
  scanner_->SetFingerOn(true);
  std::vector<uint8_t> frame(size_t(kW) * kH);
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(Call_CaptureImage(*calls_), 0);
    ASSERT_EQ(Call_TransferImage(*calls_, nonce_, frame.data(), 1), 0);
  }
  int width = 0, height = 0, contrast = -1;
  std::vector<uint8_t> rolled(500 * 500);
  ASSERT_EQ(Call_TransferImageRolled(*calls_, nonce_, rolled.data(), &width, &height, &contrast), 0);
  EXPECT_EQ(width, 500);
  EXPECT_EQ(height, 500);
  EXPECT_EQ(contrast, calls_->state.roll.contrast);
  EXPECT_EQ(Roll_ReadColumn(rolled.data()), 500 * calls_->state.roll.column / kW);
  ASSERT_EQ(Call_StopCaptureImageRolled(*calls_), 0);
  EXPECT_FALSE(calls_->state.rollMode);
}

TEST_F(ImagingOnSimulator, ImageSettingsAreKeptInTheRecord) {
  Open();
  ASSERT_EQ(Call_SetContrastLevel(*calls_, 2), 0);
  int level = 0;
  ASSERT_EQ(Call_GetContrastLevel(*calls_, &level), 0);
  EXPECT_EQ(level, 2);
  ASSERT_EQ(Call_SetBackgroundCompensationWhite(*calls_, 150), 0);
  uint8_t white = 0;
  ASSERT_EQ(Call_GetBackgroundCompensationWhite(*calls_, &white), 0);
  EXPECT_EQ(white, 200);
  EXPECT_EQ(driver_->Config().whiteLevel, 200);
  EXPECT_EQ(Call_SetExposureTarget(*calls_, 0x100), 108);
}

TEST_F(ImagingOnSimulator, TheOtherImageCalls) {
  Open();
  scanner_->SetFingerOn(true);
  std::vector<uint8_t> frame(size_t(kW) * kH), corrected(500 * 500);
  int width = 0, height = 0;
  EXPECT_EQ(Call_GetLastImageNormal(*calls_, corrected.data(), &width, &height, 500), 103) << "nothing transferred yet";
  ASSERT_EQ(Call_CaptureImage(*calls_), 0);
  ASSERT_EQ(Call_TransferImage(*calls_, nonce_, frame.data(), 1), 0);
  ASSERT_EQ(Call_GetLastImageNormal(*calls_, corrected.data(), &width, &height, 500), 0);
  EXPECT_EQ(width, 500);

  std::vector<uint8_t> map(Proto_ContrastMapSize(kW, kH, 16));
  EXPECT_EQ(Call_ContrastImage(*calls_, 0, map.data()), 108) << "block 0";
  EXPECT_EQ(Call_ContrastImage(*calls_, 16, map.data()), 0);

  int size = 0;
  ASSERT_EQ(Call_CaptureImageArray(*calls_, 1, &size), 0);
  EXPECT_EQ(size, 4);
  std::vector<uint8_t> array(4);
  EXPECT_EQ(Call_TransferImageArray(*calls_, array.data(), 4), 0);

  int dpi = 0;
  ASSERT_EQ(Call_GetOutputDPI(*calls_, &dpi), 0);
  EXPECT_EQ(dpi, 500);
  EXPECT_EQ(Call_SetOutputDPI(*calls_, 600), 108);

  int type = 0, w = 0, h = 0, half = 0, second = 0;
  ASSERT_EQ(Call_GetSensingElementType(*calls_, &type, &w, &h, &half, &second), 0);
  EXPECT_EQ(type, 11);
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
  EXPECT_EQ(half, kW / 2);
  EXPECT_EQ(second, kH / 2);

  uint16_t out = 7;
  ASSERT_EQ(Call_SensorReset(*calls_, 5, &out), 0);
  EXPECT_EQ(scanner_->Parameter(10), 1) << "the channel state is set before a reset";
}

TEST_F(ImagingOnSimulator, CompensationTakesTheBackgroundTheScannerStores) {
  Open();
  scanner_->SetFingerOn(false);
  ASSERT_EQ(Call_SetBackgroundCompensation(*calls_, 1), 0);
  EXPECT_TRUE(calls_->state.steps.compensationOn);
  EXPECT_TRUE(calls_->state.steps.backgroundTaken) << "downloaded from code-transfer kind 12";
  EXPECT_EQ(calls_->state.steps.lightBackground.size(), size_t(kW) * kH);
  int on = 0;
  ASSERT_EQ(Call_GetBackgroundCompensation(*calls_, &on), 0);
  EXPECT_EQ(on, 1);
  ASSERT_EQ(Call_SetBackgroundCompensation(*calls_, 0), 0);
  EXPECT_FALSE(calls_->state.steps.backgroundTaken);
}

// The settings calls save the record of a scanner that keeps one: a new
// driver process opening the same scanner finds each setting.
TEST_F(ImagingOnSimulator, SettingsCallsSaveTheRecord) {
  struct Case {
    const char* name;
    std::function<int(ImagingCalls&)> set;
    std::function<int(const DeviceConfig&)> stored;
    int want;
  };
  const Case cases[] = {
      {"contrast level", [](ImagingCalls& c) { return Call_SetContrastLevel(c, -1); },
       [](const DeviceConfig& d) { return int(d.contrastLevel); }, -1},
      {"white level", [](ImagingCalls& c) { return Call_SetBackgroundCompensationWhite(c, 231); },
       [](const DeviceConfig& d) { return int(d.whiteLevel); }, 231},
      {"exposure target", [](ImagingCalls& c) { return Call_SetExposureTarget(c, 205); },
       [](const DeviceConfig& d) { return int(d.exposureTarget); }, 205},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(6);
    Open();
    ASSERT_EQ(c.set(*calls_), 0);
    calls_.reset();
    driver_ = std::make_unique<LegacyDriver>(*session_);
    calls_ = std::make_unique<ImagingCalls>(*driver_, params_);
    Open();
    EXPECT_EQ(c.stored(driver_->Config()), c.want);
  }
}

// The channel open switches compensation on and, when the scanner holds a
// background, downloads it; family 8 gets white level 255 and contrast 0.
TEST_F(ImagingOnSimulator, TheChannelOpenSetsUpTheBackground) {
  struct Case {
    const char* name;
    int family;
    bool stored;  // the scanner holds an empty-platen background
    bool taken;   // at the open; the first capture takes a stored one
  };
  const Case cases[] = {
      {"nothing stored: left for the scanner", 3, false, false},
      {"stored: downloaded at the first capture", 3, true, false},
      {"family 8, stored", 8, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.family);
    scanner_->SetFingerOn(false);
    if (c.stored) {
      Open();
      uint16_t state = 0;
      ASSERT_EQ(Call_SensorConfiguration(*driver_, params_, 82, 2, 0x8000, &state), 0);
      ASSERT_EQ(driver_->CloseChannel(), 0);
      // A new driver on the same scanner, whose store survives.
      calls_.reset();
      driver_ = std::make_unique<LegacyDriver>(*session_);
      calls_ = std::make_unique<ImagingCalls>(*driver_, params_);
    }
    Hook();
    driver_->Config().contrastLevel = 2;
    Open();
    EXPECT_TRUE(calls_->state.steps.compensationOn);
    EXPECT_EQ(calls_->state.steps.backgroundTaken, c.taken);
    if (c.family == 8) {
      EXPECT_EQ(driver_->Config().whiteLevel, 255);
      EXPECT_EQ(driver_->Config().contrastLevel, 0);
    }
    ASSERT_EQ(Call_CaptureImage(*calls_), c.stored ? 0 : 10011);
    EXPECT_EQ(calls_->state.steps.backgroundTaken, c.stored);
  }
}

// The channel balance the exposure set-up found goes back to the element
// registers 44, 41, 40 and 39 when the channel opens again.
TEST_F(ImagingOnSimulator, TheChannelOpenRestoresTheBalance) {
  calls_->balance.registers[0] = 0x11;
  calls_->balance.registers[1] = 0x22;
  calls_->balance.registers[2] = 0x33;
  calls_->balance.registers[3] = 0x44;
  calls_->balance.valid = true;
  Hook();
  Open();
  std::vector<std::pair<int, int>> written;
  const auto opcodes = scanner_->Requests();
  const auto payloads = scanner_->RequestPayloads();
  for (size_t i = 0; i < opcodes.size(); ++i) {
    const std::vector<uint8_t>& q = payloads[i];  // opcode, register, operation, value
    if (opcodes[i] == 3100 && q.size() >= 5 && q[3] == 2 && q[2] >= 39 && q[2] <= 44) written.emplace_back(q[2], q[4]);
  }
  EXPECT_EQ(written, (std::vector<std::pair<int, int>>{{44, 0x11}, {41, 0x22}, {40, 0x33}, {39, 0x44}}));
}

// The exposure calibration asked for directly searches the exposure with
// full frames, then restores parameters 25 and 54; without the image calls
// behind the driver it cannot transfer and answers 103.
TEST_F(ImagingOnSimulator, ExposureCalibrationOnItsOwn) {
  Open();
  scanner_->SetFingerOn(false);
  uint16_t out = 0;
  EXPECT_EQ(Call_SensorConfiguration(*driver_, params_, 82, 2, 0x9000, &out), 103);
  Hook();
  const uint16_t exposure = scanner_->Parameter(25), automatic = scanner_->Parameter(54);
  EXPECT_EQ(Call_SensorConfiguration(*driver_, params_, 82, 2, 0x9000, &out), 0);
  EXPECT_EQ(scanner_->Parameter(25), exposure);
  EXPECT_EQ(scanner_->Parameter(54), automatic);
  EXPECT_EQ(scanner_->Parameter(30), 1) << "calibrated in image mode 1";
}

TEST_F(ImagingOnSimulator, VersionsAndAForcedElementType) {
  int h = 0, w = 0, halfH = 0, halfW = 0;
  uint16_t hardware = 0, firmware = 0;
  EXPECT_EQ(driver_->ForceSensingElementType(20, &h, &w, &halfH, &halfW), 10005);
  EXPECT_EQ(driver_->SensorVersion(&hardware, &firmware), 10005);
  Open();
  ASSERT_EQ(driver_->SensorVersion(&hardware, &firmware), 0);
  EXPECT_EQ(hardware, scanner_->Profile().version1);
  EXPECT_EQ(firmware, scanner_->Profile().version2);
  uint32_t boot = 0, word = 0;
  uint8_t day = 0, month = 0;
  uint16_t year = 0;
  ASSERT_EQ(driver_->SensorVersionPlomt(&hardware, &boot, &word, &day, &month, &year), 0);
  EXPECT_EQ(hardware, scanner_->Profile().hardware);
  EXPECT_EQ(boot, scanner_->Profile().bootVersion);
  EXPECT_EQ(word, scanner_->Profile().firmwareVersion);
  EXPECT_EQ(year, scanner_->Profile().year);

  ASSERT_EQ(driver_->ForceSensingElementType(20, &h, &w, &halfH, &halfW), 0);
  EXPECT_EQ(h, kH);
  EXPECT_EQ(w, kW);
  EXPECT_EQ(halfH, kH / 2);
  EXPECT_EQ(halfW, kW / 2);
  int type = 0, width = 0, height = 0, half = 0, second = 0;
  ASSERT_EQ(Call_GetSensingElementType(*calls_, &type, &width, &height, &half, &second), 0);
  EXPECT_EQ(type, 20);
  EXPECT_EQ(driver_->Session().Sensor().elementType, 20) << "the parameter handling sees the forced type";

  sim::legacy::FaultSpec fault;
  fault.onlyOpcode = 3002;
  fault.status = 8;
  scanner_->InjectFault(fault);
  EXPECT_EQ(driver_->ForceSensingElementType(11, &h, &w, &halfH, &halfW), 10006);
  EXPECT_EQ(driver_->ElementType(), 20) << "nothing stored from a failed read";
}

TEST_F(ImagingOnSimulator, GrabAndTransferCapturesAndTransfersOffVariantTwo) {
  std::vector<uint8_t> frame(size_t(kW) * kH), again(size_t(kW) * kH);
  EXPECT_EQ(Call_GrabAndTransferImage(*calls_, nonce_, frame.data(), 1), 10005);
  Open();
  scanner_->SetFingerOn(true);
  ASSERT_EQ(Call_GrabAndTransferImage(*calls_, nonce_, frame.data(), 1), 0);
  EXPECT_EQ(calls_->rawType, 1);
  ASSERT_EQ(Call_TransferImage(*calls_, nonce_, again.data(), 1), 0);
  EXPECT_EQ(frame, again) << "the same finger, the same frame";
}

// A grab scanner (variant 2, family 5) captures with the grab: the capture
// sends nothing, transfers, presence and the contrast map grab the plain image.
TEST_F(ImagingOnSimulator, AGrabScannerGrabsItsImages) {
  Make(5, 2);
  Open();
  ASSERT_EQ(driver_->Session().Protocol().Variant(), 2);
  ASSERT_TRUE(driver_->Config().negotiated);
  scanner_->SetFingerOn(true);
  std::vector<uint8_t> grabbed(size_t(kW) * kH), transferred(size_t(kW) * kH);
  ASSERT_EQ(Call_GrabAndTransferImage(*calls_, nonce_, grabbed.data(), 1), 0);
  EXPECT_EQ(calls_->rawType, 1);
  scanner_->InjectFault({sim::legacy::Fault::kStatus, 2000, -1, 5, 0});
  EXPECT_EQ(Call_CaptureImage(*calls_), 0) << "no capture request";
  ASSERT_EQ(Call_TransferImage(*calls_, nonce_, transferred.data(), 1), 0);
  scanner_->ClearFaults();
  EXPECT_EQ(grabbed, transferred);

  uint8_t presence = 0;
  ASSERT_EQ(Call_FingerPresence(*calls_, &presence), 0);
  EXPECT_GT(presence, 20);
  std::vector<uint8_t> map(size_t(kW) * kH);
  EXPECT_EQ(Call_ContrastImage(*calls_, 16, map.data()), 0);
  scanner_->SetFingerOn(false);
  ASSERT_EQ(Call_FingerPresence(*calls_, &presence), 0);
  EXPECT_LT(presence, 3) << "the empty platen";

  driver_->Config().negotiated = 0;
  EXPECT_EQ(Call_GrabAndTransferImage(*calls_, nonce_, grabbed.data(), 1), 104);
}

// Whether a status is one the driver can give.
bool KnownStatus(int s) { return (s >= -3 && s <= 99) || (s >= 101 && s <= 126) || (s >= 10001 && s <= 10012); }

// A seeded run of a few hundred calls with random faults: disconnects (the
// scanner plugged back a few calls later), bad sums, silences, short
// replies and scanner statuses. Every call comes back with a status, and
// afterwards the driver's own recovery gives a working channel again.
TEST_F(ImagingOnSimulator, ASeededFaultRunEndsEveryCallAndTheChannelRecovers) {
  using sim::legacy::Fault;
  using sim::legacy::FaultSpec;
  Open();
  scanner_->SetFingerOn(true);
  std::mt19937 rng(2807);
  std::vector<uint8_t> frame(size_t(kW) * kH), data(100);
  int callsSinceDisconnect = 0, failures = 0;
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(::testing::Message() << "call " << i);
    if (scanner_->Disconnected() && ++callsSinceDisconnect > 3) {
      scanner_->Reconnect();
      callsSinceDisconnect = 0;
    }
    FaultSpec fault;
    switch (rng() % 7) {
      case 0:
        fault.kind = Fault::kDisconnect;
        break;
      case 1:
        fault.kind = Fault::kBadSum;
        break;
      case 2:
        fault.kind = Fault::kSilence;
        break;
      case 3:
        fault.kind = Fault::kShortReply;
        fault.bytes = 5;
        break;
      case 4:
        fault.kind = Fault::kStatus;
        fault.status = int(1 + rng() % 46);
        break;
      default:
        fault.count = 0;  // no fault this time
        break;
    }
    if (fault.count != 0) scanner_->InjectFault(fault);
    int status = 0;
    uint16_t value = 0;
    uint8_t presence = 0;
    int moved = 0;
    switch (rng() % 5) {
      case 0:
        status = Call_CaptureImage(*calls_);
        break;
      case 1:
        status = Call_TransferImage(*calls_, nonce_, frame.data(), int(1 + rng() % 2));
        break;
      case 2:
        status = Call_SensorConfiguration(*driver_, params_, 25, 1, 0, &value);
        break;
      case 3:
        status = Call_FingerPresence(*calls_, &presence);
        break;
      default:
        status = Call_CodeTransfer(*driver_, 1, 1, 0, int(data.size()), data.data(), &moved);
        break;
    }
    EXPECT_TRUE(KnownStatus(status)) << "status " << status;
    failures += status != 0;
    scanner_->ClearFaults();
  }
  EXPECT_GT(failures, 0) << "the faults reached the calls";
  if (scanner_->Disconnected()) scanner_->Reconnect();
  // The next capture recovers the channel by itself if it has to.
  ASSERT_EQ(Call_CaptureImage(*calls_), 0);
  ASSERT_EQ(Call_TransferImage(*calls_, nonce_, frame.data(), 1), 0);
  uint16_t value = 0;
  EXPECT_EQ(Call_SensorConfiguration(*driver_, params_, 25, 1, 0, &value), 0);
}

}  // namespace
}  // namespace tg::legacy
