// Every device command against the simulated scanner, in one table: each
// row calls one export, checks what it returns against the scanner's state,
// and names the command types that must have travelled.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "command_fixture.hpp"
#include "tg/common/crc32.hpp"
#include "tg/usb/command_caches.hpp"

namespace tg::usb::testing {
namespace {

// One table row: name labels the row in failure output through SCOPED_TRACE, commands is the exact
// sequence of command types the scanner must log during the call, and run performs the call and
// returns the export's status, which must equal ZELKUSB_OK.
struct ExportCase {
  const char* name;
  std::vector<uint16_t> commands;
  std::function<int(UsbLink*, sim::SimScannerDevice&)> run;
};

class DeviceCommands : public CommandTest {
 protected:
  // Seeds the simulated device with distinct, recognisable values so each getter row can show it
  // read the device and not a default. For example, lights 11, 22 and 33 let GetLightSettings
  // catch a swapped order.
  void SetUp() override {
    CommandTest::SetUp();
    Device().Edit([](sim::SimDeviceState& s) {
      s.illumination = 11;
      s.green = 22;
      s.red = 33;
      s.ledPanel = 0xBEEF;
      s.appA = 200;
      s.appB = 7;
      s.appC = 0x1234;
      s.appD = 0xFEDC;
      std::memcpy(s.ceLabel.data(), "CE-0123", 8);  // with its terminator
      s.finger = true;
      s.presence = 201;
    });
    // The process id in the name keeps parallel test processes from sharing one file. The 3000
    // bytes of 'F' are what the UploadFirmwareFile row expects to reach the device.
    firmwarePath_ = "/tmp/usb2_firmware_" + std::to_string(getpid());
    std::ofstream(firmwarePath_, std::ios::binary) << std::string(3000, 'F');
  }
  void TearDown() override {
    // The file is removed before the base tear-down runs, so the base class sees no leftover from
    // this fixture.
    std::remove(firmwarePath_.c_str());
    CommandTest::TearDown();
  }

  std::string firmwarePath_;
};

// Builds a deterministic pattern in which byte i is seed + 31*i modulo 256. With seed 3 it starts
// 3, 34, 65, 96. Because 31 is odd, any 256 consecutive bytes are all different, so a shifted or
// truncated copy does not compare equal.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 31);
  return v;
}

// Device-information rows. GetMaxTransferSize sends no command, so its expected list is empty. Its
// row turns the size check into a status: 0 on a match and -1 otherwise. The expected size,
// 10485760, is 10 * 1024 * 1024.
std::vector<ExportCase> InformationCases() {
  return {
      {"GetMaxTransferSize",
       {},
       [](UsbLink*, sim::SimScannerDevice&) { return ZELKUSB_GetMaxTransferSize() == 10485760 ? 0 : -1; }},
      {"GetDeviceInfo",
       {kCmdGetDeviceInfo},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         UsbDeviceInfo info{};
         const int r = ZELKUSB_GetDeviceInfo(l, &info);
         const UsbDeviceInfo want = d.State().info;
         // Comparing raw bytes checks every field at once against the simulator's own copy. The
         // two named fields below are spot checks.
         EXPECT_EQ(std::memcmp(&info, &want, sizeof info), 0);
         // Unary plus promotes the field to int so gtest prints it as a number even if it is a
         // character-sized type.
         EXPECT_EQ(+info.productionYear, 2023);
         EXPECT_EQ(+info.sensorValues[3], 1920);
         return r;
       }},
      {"GetSerialNumber",
       {kCmdGetDeviceInfo},
       [](UsbLink* l, sim::SimScannerDevice&) {
         uint8_t serial[16] = {};
         const int r = ZELKUSB_GetSerialNumber(l, serial);
         // The serial is compared as exactly 16 characters with no terminator. It arrives through
         // the same command type as GetDeviceInfo.
         EXPECT_EQ(std::string(reinterpret_cast<char*>(serial), 16), "00A1B2C3D4E5F607");
         return r;
       }},
      {"SetDeviceInfo",
       {kCmdSetDeviceInfo},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         // Starts from the device's current record and changes three fields of different widths.
         // The device state must then match the sent record byte for byte.
         UsbDeviceInfo info = d.State().info;
         info.modelCode = 77;
         info.valueB = 0x0123456789ABCDEFull;
         info.sensorValues[9] = 999;
         const int r = ZELKUSB_SetDeviceInfo(l, &info);
         const UsbDeviceInfo now = d.State().info;
         EXPECT_EQ(std::memcmp(&info, &now, sizeof info), 0);
         return r;
       }},
      {"GetDeviceInfoEx",
       {kCmdGetDeviceInfoEx, kCmdGetDeviceInfoEx},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         // The 0xEE fill is a sentinel. The export may write at most the reported length, so the
         // byte just past it must still be 0xEE. This needs the simulator's data to be shorter
         // than 10000 bytes. The row expects two commands of this type for one call.
         std::vector<uint8_t> data(10000, 0xEE);
         UsbDeviceInfoEx ex{0, 0, data.data()};
         const int r = ZELKUSB_GetDeviceInfoEx(l, 10000, &ex);
         const auto want = d.State().extendedData;
         EXPECT_EQ(ex.type, sim::kSimExtendedInfoType);
         EXPECT_EQ(ex.length, want.size());
         EXPECT_TRUE(std::equal(want.begin(), want.end(), data.begin()));
         EXPECT_EQ(data[want.size()], 0xEE) << "nothing beyond the data";
         return r;
       }},
      {"NewDeviceInfoEx",
       {kCmdNewDeviceInfoEx},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         const int r = ZELKUSB_NewDeviceInfoEx(l);
         // newExtendedInfo counts calls, so exactly one call must have reached the device.
         EXPECT_EQ(d.State().newExtendedInfo, 1u);
         return r;
       }},
  };
}

// Setting rows. They run in table order on one device, so later rows check values that earlier
// rows set. For example, SetRed expects illumination 44 from SetIllumination.
std::vector<ExportCase> SettingCases() {
  return {
      {"GetLightSettings",
       {kCmdGetLightSettings},
       [](UsbLink* l, sim::SimScannerDevice&) {
         uint8_t lights[3] = {};
         const int r = ZELKUSB_GetLightSettings(l, lights);
         // The order is illumination, green, red, matching the 11, 22 and 33 seeded in SetUp.
         EXPECT_EQ(lights[0], 11);
         EXPECT_EQ(lights[1], 22);
         EXPECT_EQ(lights[2], 33);
         return r;
       }},
      {"SetIllumination",
       {kCmdSetLightSettings},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         const int r = ZELKUSB_SetIllumination(l, 44);
         EXPECT_EQ(d.State().illumination, 44);
         // Green keeps its seeded 22, so one set command must not overwrite the lights it was not
         // asked to change.
         EXPECT_EQ(d.State().green, 22) << "only the flagged light changes";
         return r;
       }},
      {"SetGreen",
       {kCmdSetLightSettings},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         const int r = ZELKUSB_SetGreen(l, 55);
         EXPECT_EQ(d.State().green, 55);
         EXPECT_EQ(d.State().red, 33);
         return r;
       }},
      {"SetRed",
       {kCmdSetLightSettings},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         const int r = ZELKUSB_SetRed(l, 66);
         EXPECT_EQ(d.State().red, 66);
         EXPECT_EQ(d.State().illumination, 44);
         return r;
       }},
      {"GetLedPanelSettings",
       {kCmdGetLedPanelSettings},
       [](UsbLink* l, sim::SimScannerDevice&) {
         uint16_t word = 0;
         const int r = ZELKUSB_GetLedPanelSettings(l, &word);
         EXPECT_EQ(word, 0xBEEF);
         return r;
       }},
      {"SetLedPanelSettings",
       {kCmdSetLedPanelSettings},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         const int r = ZELKUSB_SetLedPanelSettings(l, 0x1234);
         EXPECT_EQ(d.State().ledPanel, 0x1234);
         return r;
       }},
      {"GetImageWindow",
       {kCmdGetImageWindow},
       [](UsbLink* l, sim::SimScannerDevice&) {
         uint32_t w[4] = {};
         const int r = ZELKUSB_GetImageWindow(l, w);
         // The simulator starts with a full window of 1600 by 1920 at the origin.
         EXPECT_EQ(std::vector<uint32_t>(w, w + 4), (std::vector<uint32_t>{0, 0, 1600, 1920}));
         return r;
       }},
      {"SetImageWindow",
       {kCmdSetImageWindow},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         // This 1500 by 1900 window sets the image size that TransferImageSingle and
         // TransferImageStream expect later in the table.
         const uint32_t w[4] = {8, 16, 1500, 1900};
         const int r = ZELKUSB_SetImageWindow(l, w);
         EXPECT_EQ(d.State().window, (std::array<uint32_t, 4>{8, 16, 1500, 1900}));
         return r;
       }},
      {"GetImageSettings",
       {kCmdGetImageSettings},
       [](UsbLink* l, sim::SimScannerDevice&) {
         UsbImageSettings s{0, 0, 0};
         const int r = ZELKUSB_GetImageSettings(l, &s);
         // 100, 2 and 70 are the simulator's starting image settings. SetUp does not touch them.
         EXPECT_EQ(s.integrationTime, 100u);
         EXPECT_EQ(s.format, 2);
         EXPECT_EQ(s.quality, 70);
         return r;
       }},
      {"SetIntegrationTime",
       {kCmdSetImageSettings},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         const int r = ZELKUSB_SetIntegrationTime(l, 321);
         EXPECT_EQ(d.State().integrationTime, 321u);
         EXPECT_EQ(d.State().format, 2) << "only the flagged setting changes";
         return r;
       }},
      {"SetImageFormat",
       {kCmdSetImageSettings},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         const int r = ZELKUSB_SetImageFormat(l, 4);
         EXPECT_EQ(d.State().format, 4);
         // Besides the device, the driver-side cache must now report format 4.
         EXPECT_EQ(Caches().CurrentImageFormat(), 4);
         return r;
       }},
      {"SetImageQuality",
       {kCmdSetImageSettings},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         const int r = ZELKUSB_SetImageQuality(l, 90);
         EXPECT_EQ(d.State().quality, 90);
         // 321 comes from the SetIntegrationTime row, which shows that setting quality leaves the
         // other settings untouched.
         EXPECT_EQ(d.State().integrationTime, 321u);
         return r;
       }},
      {"SetImageClean",
       {kCmdSetImageSettings},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         const int r = ZELKUSB_SetImageClean(l);
         // cleans counts clean requests. Quality stays at the 90 set one row earlier.
         EXPECT_EQ(d.State().cleans, 1u);
         EXPECT_EQ(d.State().quality, 90);
         return r;
       }},
  };
}

// The path is captured by value because the returned rows run after this function has returned. A
// reference to the parameter would no longer be valid by then.
std::vector<ExportCase> UploadCases(const std::string& firmwarePath) {
  return {
      {"UploadFirmwareBuff",
       {kCmdUpload},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         const auto data = Bytes(1000, 3);
         const int r = ZELKUSB_UploadFirmwareBuff(l, data.data(), 1000);
         // The state is copied once so both checks look at the same snapshot.
         const auto s = d.State();
         EXPECT_EQ(s.uploads.back().kind, kUploadFirmware);
         EXPECT_EQ(s.lastUploadData, data);
         return r;
       }},
      {"UploadNewGUI",
       {kCmdUpload},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         const auto data = Bytes(500, 9);
         const int r = ZELKUSB_UploadNewGUI(l, data.data(), 500);
         EXPECT_EQ(d.State().uploads.back().kind, kUploadGui);
         EXPECT_EQ(d.State().lastUploadData, data);
         return r;
       }},
      {"UploadFirmwareFile",
       {kCmdUpload},
       [firmwarePath](UsbLink* l, sim::SimScannerDevice& d) {
         const int r = ZELKUSB_UploadFirmwareFile(l, firmwarePath.c_str());
         EXPECT_EQ(d.State().uploads.back().kind, kUploadFirmware);
         EXPECT_EQ(d.State().lastUploadData, std::vector<uint8_t>(3000, 'F'));
         return r;
       }},
      {"RestartFirmware",
       {kCmdUpload},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         // Restarting travels as the same upload command type as the uploads above.
         const int r = ZELKUSB_RestartFirmware(l);
         EXPECT_EQ(d.State().restarts, 1u);
         return r;
       }},
  };
}

// Acquisition rows. The transfer rows depend on the window and format set by the setting rows.
std::vector<ExportCase> AcquisitionCases() {
  return {
      {"CaptureImage",
       {kCmdAcquisitionControl},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         const int r = ZELKUSB_CaptureImage(l);
         EXPECT_TRUE(d.State().capturing);
         // After a capture, the driver-side format cache is reset to kNoImageFormat, even though
         // the device still holds format 4.
         EXPECT_EQ(Caches().CurrentImageFormat(), kNoImageFormat);
         return r;
       }},
      {"GetPresence",
       {kCmdAcquisitionControl},
       [](UsbLink* l, sim::SimScannerDevice&) {
         uint8_t presence = 0;
         const int r = ZELKUSB_GetPresence(l, &presence);
         EXPECT_EQ(presence, 201);
         return r;
       }},
      {"SetStandby",
       {kCmdAcquisitionControl},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         const int r = ZELKUSB_SetStandby(l);
         EXPECT_FALSE(d.State().capturing);
         return r;
       }},
      {"TransferImageSingle",
       {kCmdAcquisitionControl, kCmdReadImage},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         const uint8_t challenge[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
         // The buffer is exactly the 1500 by 1900 window set earlier, and the reported size must
         // fill it.
         std::vector<uint8_t> image(1500 * 1900);
         uint32_t size = 0;
         const int r =
             ZELKUSB_TransferImageSingle(l, challenge, static_cast<uint32_t>(image.size()), image.data(), &size);
         EXPECT_EQ(size, 1500u * 1900u);
         EXPECT_TRUE(image == d.Frame(1).pixels);
         return r;
       }},
      {"TransferImageStream",
       {kCmdAcquisitionControl, kCmdReadImage},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         // Each side is a quarter of the 1500 by 1900 window: 1500/4 = 375 and 1900/4 = 475. The
         // format, width and height must all come back from the device.
         std::vector<uint8_t> image(375 * 475);
         uint8_t format = 0;
         uint32_t width = 0, height = 0, size = 0;
         const int r = ZELKUSB_TransferImageStream(l, static_cast<uint32_t>(image.size()), &format, &width, &height,
                                                   &size, image.data());
         EXPECT_EQ(format, 4) << "the format set before";
         EXPECT_EQ(width, 375u);
         EXPECT_EQ(height, 475u);
         EXPECT_EQ(size, 375u * 475u);
         EXPECT_TRUE(image == d.Frame(4).pixels);
         return r;
       }},
  };
}

// Rows for the random challenge, reboot, application status, generic command and CE label.
std::vector<ExportCase> ChallengeCases() {
  return {
      {"GetRandom",
       {kCmdGetRandom},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         Challenge random{};
         const int r = ZELKUSB_GetRandom(l, random.data());
         // The challenge must match both the device's record and the driver cache. The proof test
         // below relies on that cache.
         EXPECT_EQ(random, d.State().lastChallenge);
         EXPECT_EQ(Caches().LastChallenge(), random);
         EXPECT_NE(random, Challenge{});
         return r;
       }},
      {"Reboot",
       {kCmdReboot},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         const int r = ZELKUSB_Reboot(l);
         EXPECT_EQ(d.State().reboots, 1u);
         return r;
       }},
      {"GetApplicationStatus",
       {kCmdGetApplicationStatus},
       [](UsbLink* l, sim::SimScannerDevice&) {
         // Each out-parameter has its own width: int, byte and two 16-bit words. The seeded values
         // 200, 7, 0x1234 and 0xFEDC test each one.
         int a = 0;
         uint8_t b = 0;
         uint16_t c = 0, d = 0;
         const int r = ZELKUSB_GetApplicationStatus(l, &a, &b, &c, &d);
         // 200 is above 127, so a widening through a signed byte would produce -56 instead.
         EXPECT_EQ(a, 200) << "widened from its byte";
         EXPECT_EQ(b, 7);
         EXPECT_EQ(c, 0x1234);
         EXPECT_EQ(d, 0xFEDC);
         return r;
       }},
      {"SetApplicationStatus",
       {kCmdSetApplicationStatus},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         const int r = ZELKUSB_SetApplicationStatus(l, 1, 2, 0x0304, 0x0506);
         const auto s = d.State();
         EXPECT_EQ(s.appA, 1);
         EXPECT_EQ(s.appB, 2);
         EXPECT_EQ(s.appC, 0x0304);
         EXPECT_EQ(s.appD, 0x0506);
         return r;
       }},
      {"SendGenericCommand",
       {kCmdGenericCommand},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         // -5 checks the sign and 70000 is above 65535, so both values must travel at full 32-bit
         // width.
         const int r = ZELKUSB_SendGenericCommand(l, -5, 70000);
         EXPECT_EQ(d.State().genericA, -5);
         EXPECT_EQ(d.State().genericB, 70000);
         return r;
       }},
      {"GetEtichettaCE",
       {kCmdGetCeLabel},
       [](UsbLink* l, sim::SimScannerDevice&) {
         // The buffer starts out holding other text, so the check shows the export both wrote the
         // label and terminated it.
         char label[32] = "garbage";
         const int r = ZELKUSB_GetEtichettaCE(l, label, sizeof label);
         EXPECT_STREQ(label, "CE-0123");
         return r;
       }},
      {"SetEtichettaCE",
       {kCmdSetCeLabel},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         const int r = ZELKUSB_SetEtichettaCE(l, "nineteen-characters");
         // The 19-character label must be stored with its terminator, so the first 20 bytes are
         // compared.
         EXPECT_EQ(std::string(d.State().ceLabel.data(), 20), std::string("nineteen-characters\0", 20));
         return r;
       }},
  };
}

std::vector<ExportCase> NetworkCases() {
  return {
      {"SetNetwork",
       {kCmdSetNetwork},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         // The device keeps the network settings as one byte array. Byte 0 holds the mode and the
         // three strings start at offsets 1, 21 and 41, 20 bytes apart. Arguments 1 and 0 must
         // give kNetworkFirstMode.
         const int r = ZELKUSB_SetNetwork(l, 1, 0, "192.168.1.20", "255.255.255.0", "192.168.1.1");
         const auto n = d.State().network;
         EXPECT_EQ(n[0], kNetworkFirstMode);
         EXPECT_STREQ(reinterpret_cast<const char*>(&n[1]), "192.168.1.20");
         EXPECT_STREQ(reinterpret_cast<const char*>(&n[21]), "255.255.255.0");
         EXPECT_STREQ(reinterpret_cast<const char*>(&n[41]), "192.168.1.1");
         return r;
       }},
      {"GetIP",
       {kCmdGetIp},
       [](UsbLink* l, sim::SimScannerDevice&) {
         // The address comes back both as text and as four octets parsed from it. Both reflect the
         // SetNetwork row just before.
         uint8_t mode = 0, p[4] = {};
         char text[20] = {};
         const int r = ZELKUSB_GetIP(l, &mode, text, &p[0], &p[1], &p[2], &p[3]);
         EXPECT_EQ(mode, kNetworkFirstMode);
         EXPECT_STREQ(text, "192.168.1.20");
         EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{192, 168, 1, 20}));
         return r;
       }},
      {"GetLog",
       {kCmdGetLog},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         char text[64] = {};
         const int r = ZELKUSB_GetLog(l, text, sizeof text);
         // The device log must fit in 63 characters for this comparison to hold.
         EXPECT_EQ(std::string(text), d.State().log);
         return r;
       }},
      {"CleanLog",
       {kCmdCleanLog},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         const int r = ZELKUSB_CleanLog(l);
         EXPECT_TRUE(d.State().log.empty());
         return r;
       }},
      {"GetWarp",
       {kCmdGetWarp},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         float corners[8] = {};
         const int r = ZELKUSB_GetWarp(l, corners);
         const auto want = d.Corners();
         // The device's corners are cast to float before comparison. The trailing index names the
         // corner that failed.
         for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(corners[i], static_cast<float>(want[i])) << i;
         return r;
       }},
      {"SetWarp",
       {kCmdSetWarp},
       [](UsbLink* l, sim::SimScannerDevice& d) {
         const float corners[8] = {-12.34f, 90.25f, 1400.5f, 95.f, 200.f, 1700.f, 1300.f, 1705.25f};
         const int r = ZELKUSB_SetWarp(l, corners);
         // The device stores each corner in tenths, rounded to nearest. For example, -12.34 gives
         // -123.4, which becomes -123. 90.25 gives 902.5, which becomes 903, so halves round up
         // here. 1705.25 gives 17053.
         EXPECT_EQ(d.State().warpTenths, (std::array<int32_t, 8>{-123, 903, 14005, 950, 2000, 17000, 13000, 17053}));
         return r;
       }},
  };
}

// All rows run in one fixture, in table order, on one device, so the state that earlier rows leave
// behind is part of what later rows check.
TEST_F(DeviceCommands, EveryExportAgainstTheSimulatedScanner) {
  std::vector<ExportCase> cases;
  for (auto part : {InformationCases(), SettingCases(), UploadCases(firmwarePath_), AcquisitionCases(),
                    ChallengeCases(), NetworkCases()})
    cases.insert(cases.end(), part.begin(), part.end());
  // 6 + 13 + 4 + 5 + 7 + 6 rows. A dropped or duplicated row fails here.
  ASSERT_EQ(cases.size(), 41u) << "one row per export";
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.name);
    // TypesSince returns every command type logged after this point. It must equal the row's list
    // exactly, so an extra or missing command fails.
    const size_t before = Scanner().CommandCount();
    EXPECT_EQ(c.run(link_, Device()), ZELKUSB_OK);
    EXPECT_EQ(TypesSince(before), c.commands);
  }
}

// GetRandom stores a challenge. The next generic command's payload must begin with the proof
// computed from that challenge and the simulator's test mask.
TEST_F(DeviceCommands, ProofBearingCommandsCarryTheProofOfTheLastChallenge) {
  Challenge random{};
  ASSERT_EQ(ZELKUSB_GetRandom(link_, random.data()), ZELKUSB_OK);
  ASSERT_EQ(ZELKUSB_SendGenericCommand(link_, 1, 2), ZELKUSB_OK);
  const auto sent = Scanner().CommandLog().back().payload;
  const ProofBlock proof = ComputeChallengeProof(random, sim::kSimTestProofMask);
  EXPECT_TRUE(std::equal(proof.begin(), proof.end(), sent.begin()));
}

TEST_F(DeviceCommands, UploadsTravelWithACrcTheScannerChecks) {
  // 70000 bytes is more than 16 bits can count, so the length and CRC must cover the whole upload.
  const auto data = Bytes(70000, 1);
  ASSERT_EQ(ZELKUSB_UploadFirmwareBuff(link_, data.data(), static_cast<int>(data.size())), ZELKUSB_OK);
  EXPECT_TRUE(Scanner().CommandLog().back().crcPresent);
  const auto upload = Device().State().uploads.back();
  EXPECT_EQ(upload.length, data.size());
  // The CRC starts from 0 over all the data and must equal the CRC the device recorded for the
  // upload.
  EXPECT_EQ(upload.dataCrc, Crc32_Update(0, data.data(), data.size()));
  // A CRC the scanner found wrong would be a violation, checked at tear-down.
}

}  // namespace
}  // namespace tg::usb::testing
