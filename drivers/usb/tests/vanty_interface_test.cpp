// The VANTY_* session, channel, queries and image settings on a simulated
// current scanner: what each call sends to the scanner and what it answers.
#include <cctype>
#include <cstring>
#include <functional>

#include "tg/usb/vanty_records.hpp"
#include "vanty_fixture.hpp"

namespace tg::usb::testing {
namespace {

using Types = std::vector<uint16_t>;
using Settings = std::vector<SettingSent>;

class VantySession : public VantyTest {};

TEST_F(VantySession, CallsThatNeedAChannelAnswer103WithoutOne) {
  uint8_t bytes[64] = {};
  uint16_t w16 = 0, w16b = 0;
  uint32_t w32 = 0, w32b = 0;
  uint8_t b1 = 0, b2 = 0;
  int i1 = 0, i2 = 0, i3 = 0, i4 = 0;
  VantyScannerInfo info;
  std::vector<uint8_t> image(1000 * 1000);
  const std::pair<const char*, std::function<int()>> calls[] = {
      {"CloseChannel", [] { return VANTY_CloseChannel(); }},
      {"CloseStandbyChannel", [] { return VANTY_CloseStandbyChannel(); }},
      {"GetScannerInfo", [&] { return VANTY_GetScannerInfo(&info); }},
      {"SensorVersion", [&] { return VANTY_SensorVersion(&w16, &w16b); }},
      {"SensorVersionPlomt", [&] { return VANTY_SensorVersionPlomt(&w16, &w32, &w32b, &b1, &b2, &w16b); }},
      {"GetSensingElementType", [&] { return VANTY_GetSensingElementType(&i1, &i2, &i3, &i4, &i1); }},
      {"SerialNumberRequest", [&] { return VANTY_SerialNumberRequest(bytes); }},
      {"SensorConfiguration", [&] { return VANTY_SensorConfiguration(30, 1, 0, &w16); }},
      {"GetBackgroundCompensation", [&] { return VANTY_GetBackgroundCompensation(&i1); }},
      {"SetBackgroundCompensation", [] { return VANTY_SetBackgroundCompensation(1); }},
      {"SetBackgroundCompensationWhite", [] { return VANTY_SetBackgroundCompensationWhite(255); }},
      {"SetCleanImage", [] { return VANTY_SetCleanImage(); }},
      {"CheckExposure", [&] { return VANTY_CheckExposure(&i1); }},
      {"EnableParallelism", [] { return VANTY_EnableParallelism(1); }},
      {"CaptureImage", [] { return VANTY_CaptureImage(); }},
      {"RandomString", [&] { return VANTY_RandomString(bytes, 16); }},
      {"TransferImage", [&] { return VANTY_TransferImage(nullptr, image.data(), 2); }},
      {"TransferImageNormal", [&] { return VANTY_TransferImageNormal(nullptr, image.data(), &i1, &i2, 1); }},
      {"GetLastImageNormal", [&] { return VANTY_GetLastImageNormal(image.data(), &i1, &i2, 500); }},
      {"FingerPresence", [&] { return VANTY_FingerPresence(&b1); }},
      {"ContrastImage", [&] { return VANTY_ContrastImage(16, bytes); }},
      {"StartCaptureImageRolled", [] { return VANTY_StartCaptureImageRolled(); }},
      {"TransferImageRolled", [&] { return VANTY_TransferImageRolled(nullptr, image.data(), &i1, &i2, &i3); }},
      {"StopCaptureImageRolled", [] { return VANTY_StopCaptureImageRolled(); }},
  };
  const size_t from = Mark();
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), VANTY_ERR_STATE) << name;
  EXPECT_EQ(w16, 0) << "SensorConfiguration clears its result first";
  EXPECT_EQ(Mark(), from) << "nothing reaches the scanner";
  // The settings read the contrast level needs fails on the missing handle.
  EXPECT_EQ(VANTY_GetContrastLevel(&i1), ZELKUSB_ERR_NULL_HANDLE);
}

TEST_F(VantySession, FixedAnswersOfTheCurrentPath) {
  char version[9];
  std::memset(version, 'x', sizeof(version));
  EXPECT_EQ(VANTY_Version(version), VANTY_OK);
  EXPECT_STREQ(version, "4.5");
  EXPECT_EQ(VANTY_Version(nullptr), VANTY_OK);
  int n = 0;
  EXPECT_EQ(VANTY_GetDriverNum(&n), VANTY_OK);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(VANTY_GetOutputDPI(&n), VANTY_OK);
  EXPECT_EQ(n, 500);
  for (int dpi : {500, 1000}) EXPECT_EQ(VANTY_SetOutputDPI(dpi), VANTY_OK) << dpi;
  for (int dpi : {0, 569, 999}) EXPECT_EQ(VANTY_SetOutputDPI(dpi), VANTY_ERR_UNSUPPORTED) << dpi;
  EXPECT_EQ(VANTY_GetOutputDPI(&n), VANTY_OK);
  EXPECT_EQ(n, 500) << "the output resolution stays 500";
  uint8_t white = 0;
  EXPECT_EQ(VANTY_GetBackgroundCompensationWhite(&white), VANTY_OK);
  EXPECT_EQ(white, 255);
  EXPECT_EQ(VANTY_SetBlobEx(905, 5), VANTY_OK);
  EXPECT_EQ(VANTY_SetBlob(3), VANTY_OK);
  // Null outputs are refused.
  EXPECT_EQ(VANTY_GetDriverNum(nullptr), VANTY_ERR_ARGUMENT);
  EXPECT_EQ(VANTY_GetHostConfigData(nullptr), VANTY_ERR_ARGUMENT);
  EXPECT_EQ(VANTY_EnumerateAll(nullptr), VANTY_ERR_ARGUMENT);
  EXPECT_EQ(VANTY_GetFirstDevice(nullptr), VANTY_ERR_ARGUMENT);
}

TEST_F(VantySession, HostConfigurationDefaults) {
  VantyHostConfig config;
  std::memset(&config, 0xEE, sizeof(config));
  ASSERT_EQ(VANTY_GetHostConfigData(&config), VANTY_OK);
  const uint8_t expected[20] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0xEE, 1, 0, 1, 0, 0, 0, 0xD0, 0x07, 0, 0};
  EXPECT_EQ(std::memcmp(&config, expected, sizeof(expected)), 0);
}

TEST_F(VantySession, LegacyOnlyCallsAnswerZeroAndWriteNothing) {
  uint32_t blob = 7;
  uint8_t target = 7, out = 7, out2 = 7;
  uint16_t reset = 7;
  char text[16] = "unchanged";
  int moved = 7, a = 7, b = 7, c = 7, d = 7;
  uint8_t buffer[16] = {};
  EXPECT_EQ(VANTY_GetBlob(&blob), 0);
  EXPECT_EQ(VANTY_GetExposureTarget(&target), 0);
  EXPECT_EQ(VANTY_SensingElementConfiguration(1, 1, 0, 0, &out, &out2), 0);
  EXPECT_EQ(VANTY_SensorReset(9, &reset), 0);
  EXPECT_EQ(VANTY_GetLastErrorString(text), 0);
  EXPECT_EQ(VANTY_CodeTransfer(1, 3, 0, 16, buffer, &moved, 0), 0);
  EXPECT_EQ(ForceSensingElementType(5, &a, &b, &c, &d), 0);
  EXPECT_EQ(blob, 7u);
  EXPECT_EQ(target, 7);
  EXPECT_EQ(out + out2, 14);
  EXPECT_EQ(reset, 7);
  EXPECT_STREQ(text, "unchanged");
  EXPECT_EQ(moved + a + b + c + d, 35);
  EXPECT_EQ(VANTY_SetActiveScanner(1000), 0);
  EXPECT_EQ(VANTY_MOB_EncryptedInput(3), 0);
  EXPECT_EQ(VANTY_SetIP(), 0);
  EXPECT_EQ(VANTY_GetLastError(), 0);
}

TEST_F(VantySession, InitIsIdempotentAndEndEndsTheSession) {
  Open();
  EXPECT_EQ(VANTY_Init(), VANTY_OK) << "with a channel open";
  EXPECT_EQ(VANTY_End(), VANTY_OK);
  EXPECT_EQ(device_->OpenHandles(), 0) << "End closes the channel";
  EXPECT_EQ(Session_State(), kStateNotInitialised);
  EXPECT_EQ(VANTY_OpenChannel(), VANTY_ERR_NO_SCANNER) << "no session";
  ASSERT_EQ(VANTY_Init(), VANTY_OK);
  EXPECT_EQ(VANTY_Init(), VANTY_OK);
  Open();
}

TEST_F(VantySession, OpenFailsWith118WithoutAScannerOrWhenAnotherSessionHoldsIt) {
  UsbLink* other = nullptr;
  ASSERT_EQ(ZELKUSB_OpenDevice(&other, nullptr), ZELKUSB_OK);
  EXPECT_EQ(VANTY_OpenChannel(), VANTY_ERR_NO_SCANNER) << "in use";
  ASSERT_EQ(ZELKUSB_CloseDevice(other), ZELKUSB_OK);
  Open();
  ASSERT_EQ(VANTY_CloseChannel(), VANTY_OK);
  device_->Unplug();
  EXPECT_EQ(VANTY_OpenChannel(), VANTY_ERR_NO_SCANNER) << "no scanner";
  int dummy = 0;
  EXPECT_EQ(VANTY_EnableParallelism(1), VANTY_ERR_STATE);
  EXPECT_EQ(VANTY_GetBackgroundCompensation(&dummy), VANTY_ERR_STATE);
}

TEST_F(VantySession, OpenReadsTheDeviceDataOnceForTheSameScanner) {
  size_t from = Mark();
  Open();
  EXPECT_EQ(TypesSince(from), (Types{kCmdGetDeviceInfo, kCmdGetDeviceInfo, kCmdGetImageWindow, kCmdGetDeviceInfoEx,
                                     kCmdGetDeviceInfoEx, kCmdGetWarp, kCmdGetDeviceInfo}));
  EXPECT_EQ(VANTY_OpenChannel(), VANTY_OK) << "a second open keeps the channel";
  EXPECT_EQ(device_->OpenHandles(), 1);
  ASSERT_EQ(VANTY_CloseChannel(), VANTY_OK);
  EXPECT_EQ(device_->OpenHandles(), 0);
  from = Mark();
  Open();
  EXPECT_EQ(TypesSince(from), (Types{kCmdGetDeviceInfo})) << "same serial: the cache is valid";
  ASSERT_EQ(VANTY_CloseChannel(), VANTY_OK);
  Device().Edit([](sim::SimDeviceState& s) { s.serial[15] = 'X'; });
  from = Mark();
  Open();
  EXPECT_EQ(CountSince(from, kCmdGetWarp), 1u) << "another scanner: everything is read again";
}

TEST_F(VantySession, OpenSetsTheStandardQualityWhenTheCachedOneDiffers) {
  Open();
  ASSERT_EQ(VANTY_SetContrastLevel(2), VANTY_OK);
  ASSERT_EQ(VANTY_CloseChannel(), VANTY_OK);
  const size_t from = Mark();
  Open();
  EXPECT_EQ(SettingsSince(from), (Settings{Quality(70)}));
  EXPECT_EQ(Device().State().quality, 70);
}

TEST_F(VantySession, ScannerInformationFromTheDeviceInformation) {
  Open();
  // Bytes 17 and 39 are not written: the caller's zeros stay.
  VantyScannerInfo info{};
  ASSERT_EQ(VANTY_GetScannerInfo(&info), VANTY_OK);
  VantyScannerInfo expected;
  std::memcpy(&expected, &info, sizeof(info));
  ScannerInfo_Fill(Device().State().info, expected);
  EXPECT_EQ(std::memcmp(&info, &expected, sizeof(info)), 0);
  EXPECT_EQ(info.protocolVariant, 3);
  EXPECT_EQ(info.sensorWidth, 500);
  ASSERT_EQ(VANTY_CloseChannel(), VANTY_OK);
  // A scanner without valid device information: asked once more, then 10004.
  Device().Edit([](sim::SimDeviceState& s) {
    s.info.protocolVariant = 0;
    s.serial[0] = 'Z';
  });
  Open();
  const size_t from = Mark();
  EXPECT_EQ(VANTY_GetScannerInfo(&info), VANTY_ERR_NEGOTIATION);
  EXPECT_EQ(TypesSince(from), (Types{kCmdGetDeviceInfo}));
}

TEST_F(VantySession, VersionsAndFrameGeometry) {
  Open();
  uint16_t hardware = 0, firmwareWord = 0, year = 0;
  ASSERT_EQ(VANTY_SensorVersion(&hardware, &firmwareWord), VANTY_OK);
  EXPECT_EQ(hardware, 0x0102);
  EXPECT_EQ(firmwareWord, 1 * 256 + 'T');  // device byte 13 of the simulated firmware is 1
  uint32_t boot = 0, firmware = 0;
  uint8_t day = 0, month = 0;
  ASSERT_EQ(VANTY_SensorVersionPlomt(&hardware, &boot, &firmware, &day, &month, &year), VANTY_OK);
  EXPECT_EQ(boot, uint32_t('B') | (2u << 8) | (4u << 16) | (1u << 24));
  EXPECT_EQ(firmware, uint32_t('T') | (1u << 8) | (5u << 16) | (2u << 24));
  EXPECT_EQ(day, 15);
  EXPECT_EQ(month, 6);
  EXPECT_EQ(year, 2023);
  int type = -7, width = 0, height = 0, halfWidth = 0, halfHeight = 0;
  ASSERT_EQ(VANTY_GetSensingElementType(&type, &width, &height, &halfWidth, &halfHeight), VANTY_OK);
  EXPECT_EQ(type, -7) << "the type is not written";
  EXPECT_EQ(width, 1600);
  EXPECT_EQ(height, 1920);
  EXPECT_EQ(halfWidth, 800);
  EXPECT_EQ(halfHeight, 960);
}

struct SerialCase {
  const char* name;
  const char* label;  // the CE label the scanner keeps
  bool labelReadFails;
  const char* expected;  // the serial, empty for all zero
  int status;
};
// Named by its name: the default printer would read the padding bytes.
void PrintTo(const SerialCase& c, std::ostream* os) { *os << c.name; }

class VantySerial : public VantyTest, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(VantySerial, FromTheCeLabelOrTheSerialCharacters) {
  const SerialCase& c = GetParam();
  Device().Edit([&](sim::SimDeviceState& s) {
    s.ceLabel.fill(0);
    std::memcpy(s.ceLabel.data(), c.label, std::strlen(c.label));
  });
  if (c.labelReadFails) Scanner().FailCommand(kCmdGetCeLabel, 9, 1);
  Open();
  uint8_t serial[16];
  std::memset(serial, 0xEE, sizeof(serial));
  EXPECT_EQ(VANTY_SerialNumberRequest(serial), c.status);
  uint8_t expected[16] = {};
  std::memcpy(expected, c.expected, std::strlen(c.expected));
  EXPECT_EQ(std::memcmp(serial, expected, 16), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, VantySerial,
    ::testing::Values(SerialCase{"label of 15", "ABCDEFGHIJKLMNO", false, "ABCDEFGHIJKLMNO", VANTY_OK},
                      SerialCase{"label of 16", "ABCDEFGHIJKLMNOP", false, "", VANTY_ERR_SERIAL},
                      SerialCase{"label of 19", "ABCDEFGHIJKLMNOPQRS", false, "", VANTY_ERR_SERIAL},
                      SerialCase{"no label", "", false, "", VANTY_ERR_SERIAL},
                      SerialCase{"unreadable label", "SN-1", true, "C3D4E5F607", VANTY_OK}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// An answer with data to a command that expects none overflows the read
// sized for no data.
constexpr int kAnsweredWithData = ZELKUSB_USB_NEGATIVE_BASE - kUsbErrorOverflow;

class VantySettings : public VantyTest {
 protected:
  void SetUp() override {
    VantyTest::SetUp();
    Device().Edit([](sim::SimDeviceState& s) {
      s.window[0] = 17;
      s.window[1] = 0x12345;
    });
    Open();
  }
  // The next image-settings command is answered with two bytes of data.
  void AnswerSettingsWithData() {
    Scanner().SetHandler(kCmdSetImageSettings, [](const sim::SimRequest&) { return sim::SimReply{0, {1, 2}}; });
    Scanner().InjectFault(sim::SimFault::kIgnoreCapacity);
  }
  uint16_t Config(uint8_t id, uint8_t op, uint16_t value, int expectedStatus) {
    uint16_t result = 0xEEEE;
    EXPECT_EQ(VANTY_SensorConfiguration(id, op, value, &result), expectedStatus) << int(id) << "/" << int(op);
    return result;
  }
};

TEST_F(VantySettings, ParameterIdsOfCurrentScanners) {
  size_t from = Mark();
  EXPECT_EQ(Config(30, 1, 0, VANTY_OK), 2) << "the scanner's format";
  EXPECT_EQ(TypesSince(from), (Types{kCmdGetImageSettings, kCmdGetLightSettings, kCmdGetLedPanelSettings}));
  from = Mark();
  for (uint8_t refused : {25, 33, 34}) EXPECT_EQ(Config(refused, 1, 0, VANTY_ERR_ARGUMENT), 0);
  EXPECT_EQ(Config(31, 1, 0, VANTY_OK), 17);
  EXPECT_EQ(Config(32, 2, 9, VANTY_OK), 0x2345) << "low 16 bits, read only";
  EXPECT_EQ(Config(54, 1, 0, VANTY_OK), 255);
  EXPECT_EQ(Config(82, 2, 0x8000, VANTY_OK), 255);
  EXPECT_EQ(Config(63, 2, 3, VANTY_OK), 0);
  EXPECT_EQ(Config(77, 1, 0, VANTY_ERR_STATE), 0);
  EXPECT_EQ(Config(30, 2, 13, VANTY_ERR_ARGUMENT), 0);
  EXPECT_TRUE(TypesSince(from).empty()) << "the settings are read once";
  EXPECT_EQ(Config(30, 2, 1, VANTY_OK), 1);
  EXPECT_EQ(Config(30, 2, 9, VANTY_OK), 2);
  EXPECT_EQ(Config(30, 2, 8, VANTY_OK), 8);
  EXPECT_EQ(SettingsSince(from), (Settings{Format(1), Format(2), Format(8)}));
  EXPECT_EQ(Config(50, 2, 0x83, VANTY_OK), 0x83);
  EXPECT_EQ(Config(50, 2, 0x80, VANTY_OK), 0x80);
  const auto state = Device().State();
  EXPECT_EQ(state.illumination + state.green + state.red, 1);
  EXPECT_EQ(Config(90, 2, 0x1234, VANTY_OK), 0x1234);
  EXPECT_EQ(Device().State().ledPanel, 0x1234);
  EXPECT_EQ(Config(90, 1, 0, VANTY_OK), 0x1234);
}

TEST_F(VantySettings, SettingsReadFailures) {
  Scanner().FailCommand(kCmdGetLedPanelSettings, 9, 1);
  Device().Edit([](sim::SimDeviceState& s) { s.ledPanel = 0x55; });
  EXPECT_EQ(Config(90, 1, 0, VANTY_OK), 0) << "an unreadable LED panel reads as 0";
  ASSERT_EQ(VANTY_End(), VANTY_OK);
  ASSERT_EQ(VANTY_Init(), VANTY_OK);
  Open();
  Scanner().FailCommand(kCmdGetImageSettings, 9, 1);
  EXPECT_EQ(Config(30, 1, 0, ZELKUSB_ERR_DEVICE_STATUS), 0);
  Scanner().FailCommand(kCmdSetImageSettings, 9, 1);
  EXPECT_EQ(Config(30, 2, 1, VANTY_ERR_ARGUMENT), 0) << "a refused format change";
}

TEST_F(VantySettings, ContrastLevelAsImageQuality) {
  size_t from = Mark();
  ASSERT_EQ(VANTY_SetContrastLevel(1), VANTY_OK);
  EXPECT_EQ(SettingsSince(from), (Settings{Quality(80)}));
  int level = 9;
  ASSERT_EQ(VANTY_GetContrastLevel(&level), VANTY_OK);
  EXPECT_EQ(level, 1);
  from = Mark();
  ASSERT_EQ(VANTY_SetContrastLevel(1), VANTY_OK);
  EXPECT_TRUE(SettingsSince(from).empty()) << "unchanged quality is not sent";
  ASSERT_EQ(VANTY_End(), VANTY_OK);
  Device().Edit([](sim::SimDeviceState& s) { s.quality = 61; });
  ASSERT_EQ(VANTY_Init(), VANTY_OK);
  // Contrast level reads need no channel once the settings are known.
  Open();
  ASSERT_EQ(VANTY_GetContrastLevel(&level), VANTY_OK);
  EXPECT_EQ(level, 0);
}

TEST_F(VantySettings, WhiteLevelAndBackgroundCompensation) {
  size_t from = Mark();
  ASSERT_EQ(VANTY_SetBackgroundCompensationWhite(255), VANTY_OK);
  EXPECT_EQ(SettingsSince(from), (Settings{Time(102)}));
  from = Mark();
  ASSERT_EQ(VANTY_SetBackgroundCompensationWhite(100), VANTY_OK);
  EXPECT_EQ(SettingsSince(from), (Settings{Quality(50), Time(40)}));
  int on = 0;
  ASSERT_EQ(VANTY_GetBackgroundCompensation(&on), VANTY_OK);
  EXPECT_EQ(on, 1) << "quality 50";
  ASSERT_EQ(VANTY_SetContrastLevel(-2), VANTY_OK);
  ASSERT_EQ(VANTY_SetBackgroundCompensationWhite(220), VANTY_OK) << "quality 40 counts as compensated";
  ASSERT_EQ(VANTY_GetBackgroundCompensation(&on), VANTY_OK);
  EXPECT_EQ(on, 1);
  from = Mark();
  ASSERT_EQ(VANTY_SetBackgroundCompensation(0), VANTY_OK);
  ASSERT_EQ(VANTY_SetBackgroundCompensation(1), VANTY_OK);
  EXPECT_EQ(SettingsSince(from), (Settings{Quality(70)}));
  // The scanner answers the quality with data: a failure, and the cached quality stays.
  ASSERT_EQ(VANTY_SetContrastLevel(2), VANTY_OK);
  AnswerSettingsWithData();
  EXPECT_EQ(VANTY_SetBackgroundCompensation(1), kAnsweredWithData);
  int level = 0;
  ASSERT_EQ(VANTY_GetContrastLevel(&level), VANTY_OK);
  EXPECT_EQ(level, 2);
}

TEST_F(VantySettings, CleanImageAndExposureCheck) {
  ASSERT_EQ(VANTY_SetContrastLevel(-1), VANTY_OK);
  size_t from = Mark();
  ASSERT_EQ(VANTY_SetCleanImage(), VANTY_OK);
  EXPECT_EQ(SettingsSince(from), (Settings{Quality(70), Clean()}));
  int ok = 0;
  from = Mark();
  ASSERT_EQ(VANTY_CheckExposure(&ok), VANTY_OK);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(SettingsSince(from), (Settings{Clean()}));
  ASSERT_EQ(VANTY_CaptureImage(), VANTY_OK);
  from = Mark();
  ASSERT_EQ(VANTY_SetCleanImage(), VANTY_OK);
  ASSERT_EQ(VANTY_CheckExposure(&ok), VANTY_OK);
  EXPECT_TRUE(SettingsSince(from).empty()) << "no clean request while capturing";
  ASSERT_EQ(VANTY_CloseChannel(), VANTY_OK);
  Open();
  AnswerSettingsWithData();
  EXPECT_EQ(VANTY_SetCleanImage(), kAnsweredWithData) << "a clean request answered with data";
}

}  // namespace
}  // namespace tg::usb::testing
