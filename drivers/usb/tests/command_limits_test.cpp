// Limits of the device commands: sizes, lengths and texts that a caller or
// the scanner gets wrong, refused proofs, and the rounding of warp corners.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <vector>

#include "command_fixture.hpp"
#include "tg/common/byte_reader.hpp"

namespace tg::usb::testing {
namespace {

class CommandLimits : public CommandTest {
 protected:
  void SetLog(const std::string& text) {
    Device().Edit([&](sim::SimDeviceState& s) { s.log = text; });
  }
  void SetLabel(const std::string& bytes) {
    Device().Edit([&](sim::SimDeviceState& s) {
      s.ceLabel.fill(0);
      std::memcpy(s.ceLabel.data(), bytes.data(), std::min<size_t>(bytes.size(), 20));
    });
  }
};

// The most data one upload carries: a request of 10,485,750 bytes less the
// kind and length fields.
constexpr int kMaxUpload = 10485760 - 10 - 6;

TEST_F(CommandLimits, UploadLargerThanOneExchangeIsRefusedBeforeAnythingIsSent) {
  std::vector<uint8_t> data(kMaxUpload + 1, 0x42);
  EXPECT_EQ(ZELKUSB_UploadFirmwareBuff(link_, data.data(), kMaxUpload + 1), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(ZELKUSB_UploadNewGUI(link_, data.data(), kMaxUpload + 1), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(ZELKUSB_UploadFirmwareBuff(link_, data.data(), -1), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(ZELKUSB_UploadFirmwareBuff(link_, nullptr, 10), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(Scanner().CommandCount(), 0u);
  ASSERT_EQ(ZELKUSB_UploadFirmwareBuff(link_, data.data(), kMaxUpload), ZELKUSB_OK) << "the largest fits";
  EXPECT_EQ(Device().State().uploads.back().length, uint32_t(kMaxUpload));
}

TEST_F(CommandLimits, FirmwareFileIsReadWholeOrRefused) {
  const std::string path = "/tmp/usb2_fw_" + std::to_string(getpid());
  EXPECT_EQ(ZELKUSB_UploadFirmwareFile(link_, (path + ".missing").c_str()), ZELKUSB_ERR_FILE);
  EXPECT_EQ(ZELKUSB_UploadFirmwareFile(link_, nullptr), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(ZELKUSB_UploadFirmwareFile(link_, "/tmp"), ZELKUSB_ERR_FILE) << "a folder cannot be read";
  // A sparse file one byte too large: refused from its size, without reading it.
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, kMaxUpload + 1), 0);
  ::close(fd);
  EXPECT_EQ(ZELKUSB_UploadFirmwareFile(link_, path.c_str()), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(Scanner().CommandCount(), 0u);
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  EXPECT_EQ(ZELKUSB_UploadFirmwareFile(link_, path.c_str()), ZELKUSB_OK) << "an empty file is an empty upload";
  EXPECT_EQ(Device().State().uploads.back().length, 0u);
  std::remove(path.c_str());
}

TEST_F(CommandLimits, ProofBearingCommandsWithoutAMaskFailBeforeSending) {
  settings_.Write("");
  EXPECT_EQ(ZELKUSB_Reboot(link_), ZELKUSB_ERR_NOT_READY);
  EXPECT_EQ(ZELKUSB_SetApplicationStatus(link_, 1, 2, 3, 4), ZELKUSB_ERR_NOT_READY);
  EXPECT_EQ(ZELKUSB_SendGenericCommand(link_, 1, 2), ZELKUSB_ERR_NOT_READY);
  EXPECT_EQ(ZELKUSB_SetEtichettaCE(link_, "X"), ZELKUSB_ERR_NOT_READY);
  EXPECT_EQ(Scanner().CommandCount(), 0u);
}

TEST_F(CommandLimits, ScannerRefusesAWrongProof) {
  ProofBlock other = sim::kSimTestProofMask;
  other[0] ^= 1;
  Device().SetProofMask(other);
  Challenge random{};
  ASSERT_EQ(ZELKUSB_GetRandom(link_, random.data()), ZELKUSB_OK);
  EXPECT_EQ(ZELKUSB_Reboot(link_), ZELKUSB_ERR_DEVICE_STATUS);
  EXPECT_EQ(ZELKUSB_SendGenericCommand(link_, 1, 2), ZELKUSB_ERR_DEVICE_STATUS);
  EXPECT_EQ(Device().State().reboots, 0u);
  EXPECT_EQ(Device().State().genericCommands, 0u);
}

TEST_F(CommandLimits, CeLabelOf19CharactersIsSentAndOf20Refused) {
  EXPECT_EQ(ZELKUSB_SetEtichettaCE(link_, "1234567890123456789"), ZELKUSB_OK);
  const size_t sent = Scanner().CommandCount();
  EXPECT_EQ(ZELKUSB_SetEtichettaCE(link_, "12345678901234567890"), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(ZELKUSB_SetEtichettaCE(link_, nullptr), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(Scanner().CommandCount(), sent);
}

struct LabelCase {
  std::string stored;  // the 20-byte field as the scanner keeps it
  int length;
  int status;
  std::string read;
};

TEST_F(CommandLimits, CeLabelIsReadWithinItsFieldAndTheCallersBuffer) {
  const LabelCase cases[] = {
      {"ABCDEFGHIJKLMNOPQRST", 40, ZELKUSB_OK, "ABCDEFGHIJKLMNOPQRST"},  // no terminator in the field
      {"ABCDEFGHIJKLMNOPQRST", 5, ZELKUSB_OK, "ABCD"},
      {"CE", 2, ZELKUSB_OK, "C"},
      {"", 40, ZELKUSB_OK, ""},
      {"\x80LABEL", 40, ZELKUSB_OK, ""},
      {"\xFFLABEL", 40, ZELKUSB_OK, ""},
      {"CE", 1, ZELKUSB_ERR_ARGUMENT, "untouched"},
  };
  for (const auto& c : cases) {
    SetLabel(c.stored);
    char buffer[41];
    std::memset(buffer, 0x7A, sizeof buffer);
    std::strcpy(buffer, "untouched");
    EXPECT_EQ(ZELKUSB_GetEtichettaCE(link_, buffer, c.length), c.status) << c.stored;
    EXPECT_EQ(std::string(buffer), c.read) << c.stored << " into " << c.length;
  }
}

struct LogCase {
  size_t textLength;
  int length;
  int status;
};

TEST_F(CommandLimits, LogMustFitWithItsTerminator) {
  const LogCase cases[] = {
      {40, 40, ZELKUSB_ERR_NO_MEMORY},
      {40, 41, ZELKUSB_OK},
      {0, 1, ZELKUSB_OK},
      {0, 0, ZELKUSB_ERR_NO_MEMORY},
      {32000, 32000, ZELKUSB_ERR_NO_MEMORY},  // the whole field, no terminator
      {32000, 32001, ZELKUSB_OK},
  };
  std::vector<char> buffer(32002);
  for (const auto& c : cases) {
    SetLog(std::string(c.textLength, 'L'));
    std::fill(buffer.begin(), buffer.end(), 'x');
    EXPECT_EQ(ZELKUSB_GetLog(link_, buffer.data(), c.length), c.status) << c.textLength << " in " << c.length;
    if (c.status == ZELKUSB_OK) {
      EXPECT_EQ(std::strlen(buffer.data()), c.textLength);
    }
    EXPECT_EQ(buffer[c.length], 'x') << "nothing written beyond length";
  }
  EXPECT_EQ(ZELKUSB_GetLog(link_, nullptr, 10), ZELKUSB_ERR_ARGUMENT);
}

TEST_F(CommandLimits, NetworkTextsAreBoundedBothWays) {
  const std::string twenty(20, 'n');
  const size_t before = Scanner().CommandCount();
  EXPECT_EQ(ZELKUSB_SetNetwork(link_, 1, 0, twenty.c_str(), "x", nullptr), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(ZELKUSB_SetNetwork(link_, 1, 0, nullptr, nullptr, twenty.c_str()), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(Scanner().CommandCount(), before);

  // A text pair is sent only whole; the mode follows enable and secondMode.
  ASSERT_EQ(ZELKUSB_SetNetwork(link_, 0, 1, "10.0.0.1", nullptr, ""), ZELKUSB_OK);
  auto n = Device().State().network;
  EXPECT_EQ(n[0], kNetworkDisabled);
  EXPECT_TRUE(std::all_of(n.begin() + 1, n.end(), [](uint8_t b) { return b == 0; }));
  ASSERT_EQ(ZELKUSB_SetNetwork(link_, 1, 1, "10.0.0.1", "", "gw"), ZELKUSB_OK);
  n = Device().State().network;
  EXPECT_EQ(n[0], kNetworkSecondMode);
  EXPECT_EQ(n[1], 0) << "one empty text of the pair: neither is sent";
  EXPECT_STREQ(reinterpret_cast<const char*>(&n[41]), "gw");

  // The scanner's text field may be full: at most 19 characters come back.
  Device().Edit([](sim::SimDeviceState& s) { std::fill(s.network.begin() + 1, s.network.begin() + 21, 'T'); });
  uint8_t mode = 0, p[4];
  char text[21];
  std::memset(text, 'z', sizeof text);
  ASSERT_EQ(ZELKUSB_GetIP(link_, &mode, text, &p[0], &p[1], &p[2], &p[3]), ZELKUSB_OK);
  EXPECT_EQ(std::string(text), std::string(19, 'T'));
  EXPECT_EQ(text[20], 'z');
  EXPECT_EQ(ZELKUSB_GetIP(link_, &mode, nullptr, &p[0], &p[1], &p[2], &p[3]), ZELKUSB_OK) << "the text is optional";
  EXPECT_EQ(ZELKUSB_GetIP(link_, nullptr, text, &p[0], &p[1], &p[2], &p[3]), ZELKUSB_ERR_ARGUMENT);
}

TEST_F(CommandLimits, ExtendedInformationMustFitAndKeepItsLength) {
  const size_t n = Device().State().extendedData.size();
  std::vector<uint8_t> data(n);
  UsbDeviceInfoEx ex{0, 0, data.data()};
  EXPECT_EQ(ZELKUSB_GetDeviceInfoEx(link_, static_cast<uint32_t>(n - 1), &ex), ZELKUSB_ERR_NO_MEMORY);
  UsbDeviceInfoEx noData{0, 0, nullptr};
  EXPECT_EQ(ZELKUSB_GetDeviceInfoEx(link_, 10000, &noData), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(ZELKUSB_GetDeviceInfoEx(link_, 10000, nullptr), ZELKUSB_ERR_ARGUMENT);

  // A scanner whose second answer claims more than its first.
  int calls = 0;
  Scanner().SetHandler(kCmdGetDeviceInfoEx, [&calls](const sim::SimRequest&) {
    const uint16_t length = ++calls == 1 ? 4 : 400;
    std::vector<uint8_t> out(3 + length, 0x11);
    PutU16le(&out[1], length);
    return sim::SimReply{0, out};
  });
  ex = {0, 0, data.data()};
  EXPECT_EQ(ZELKUSB_GetDeviceInfoEx(link_, 4, &ex), ZELKUSB_ERR_LAYER2);
  EXPECT_EQ(ex.length, 0) << "the caller's record is left alone";
}

struct WarpCase {
  float pixels;
  int32_t tenths;  // 0 with status 16
  int status;
};

TEST_F(CommandLimits, WarpCornersTravelAsRoundedTenths) {
  const WarpCase cases[] = {
      {12.34f, 123, ZELKUSB_OK},
      {-12.34f, -123, ZELKUSB_OK},
      {0.25f, 3, ZELKUSB_OK},  // halves away from zero
      {-0.25f, -3, ZELKUSB_OK},
      {214748352.0f, 2147483520, ZELKUSB_OK},
      {std::numeric_limits<float>::quiet_NaN(), 0, ZELKUSB_ERR_ARGUMENT},
      {std::numeric_limits<float>::infinity(), 0, ZELKUSB_ERR_ARGUMENT},
      {3.0e9f, 0, ZELKUSB_ERR_ARGUMENT},
  };
  for (const auto& c : cases) {
    float in[8] = {1, 2, 3, 4, 5, 6, 7, c.pixels};
    const size_t before = Scanner().CommandCount();
    EXPECT_EQ(ZELKUSB_SetWarp(link_, in), c.status) << c.pixels;
    if (c.status != ZELKUSB_OK) {
      EXPECT_EQ(Scanner().CommandCount(), before) << c.pixels;
      continue;
    }
    EXPECT_EQ(Device().State().warpTenths[7], c.tenths) << c.pixels;
    float out[8] = {};
    ASSERT_EQ(ZELKUSB_GetWarp(link_, out), ZELKUSB_OK);
    EXPECT_FLOAT_EQ(out[7], static_cast<float>(c.tenths) / 10.0f);
  }
}

// (A longer answer than asked for cannot arrive: the USB read is sized to
// the expected answer and overflows.)
TEST_F(CommandLimits, ShortAnswersAreRefused) {
  Scanner().SetHandler(kCmdGetLedPanelSettings, [](const sim::SimRequest&) { return sim::SimReply{0, {1}}; });
  uint16_t word = 0x5555;
  EXPECT_EQ(ZELKUSB_GetLedPanelSettings(link_, &word), ZELKUSB_ERR_LAYER2);
  EXPECT_EQ(word, 0x5555);
  Scanner().SetHandler(kCmdGetDeviceInfo, [](const sim::SimRequest&) {
    return sim::SimReply{0, std::vector<uint8_t>(71)};
  });
  uint8_t serial[16] = {};
  EXPECT_EQ(ZELKUSB_GetSerialNumber(link_, serial), ZELKUSB_ERR_LAYER2);
}

// A failure thrown inside a command becomes the status that says what
// failed, and the monitor is free for the next command.
// A scanner that fails while it takes a request in (the simulated one runs
// out of memory, or meets any other failure inside) fails the host's
// transfer, as a scanner that cannot take a frame does; the next command is
// answered.
TEST_F(CommandLimits, AFailureInsideTheScannerFailsTheTransfer) {
  struct Case {
    const char* what;
    void (*raise)();
  };
  const Case cases[] = {
      {"no memory", [] { throw std::bad_alloc(); }},
      {"a size beyond memory", [] { std::vector<uint8_t>().resize(std::vector<uint8_t>().max_size() + 1); }},
      {"a lock not taken",
       [] { throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur)); }},
  };
  uint16_t word = 0;
  for (const Case& c : cases) {
    Scanner().SetHandler(kCmdGetLedPanelSettings, [&c](const sim::SimRequest&) -> sim::SimReply {
      c.raise();
      return {0, {1, 0}};
    });
    EXPECT_EQ(ZELKUSB_GetLedPanelSettings(link_, &word), ZELKUSB_USB_NEGATIVE_BASE - kUsbErrorIo) << c.what;
    EXPECT_EQ(Scanner().PendingFrames(), 0u) << c.what << ": nothing of its answer is left to read";
  }
  Scanner().SetHandler(kCmdGetLedPanelSettings, [](const sim::SimRequest&) { return sim::SimReply{0, {7, 0}}; });
  EXPECT_EQ(ZELKUSB_GetLedPanelSettings(link_, &word), ZELKUSB_OK);
  EXPECT_EQ(word, 7);
}

TEST_F(CommandLimits, RefusalsOfTheScannerArePassedOn) {
  Scanner().FailCommand(kCmdSetImageSettings, 7);
  EXPECT_EQ(ZELKUSB_SetImageFormat(link_, 4), ZELKUSB_ERR_DEVICE_STATUS);
  EXPECT_EQ(Caches().CurrentImageFormat(), kNoImageFormat) << "a failed command changes no cache";
  EXPECT_EQ(ZELKUSB_SetImageFormat(link_, 3), ZELKUSB_ERR_DEVICE_STATUS) << "the scanner knows no format 3";
  const uint32_t tooLarge[4] = {0, 0, 2000, 2000};
  EXPECT_EQ(ZELKUSB_SetImageWindow(link_, tooLarge), ZELKUSB_ERR_DEVICE_STATUS);
}

TEST_F(CommandLimits, NullOutputsAreRefusedWithoutTraffic) {
  EXPECT_EQ(ZELKUSB_GetDeviceInfo(link_, nullptr), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(ZELKUSB_GetSerialNumber(link_, nullptr), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(ZELKUSB_SetDeviceInfo(link_, nullptr), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(ZELKUSB_GetLightSettings(link_, nullptr), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(ZELKUSB_GetLedPanelSettings(link_, nullptr), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(ZELKUSB_GetImageWindow(link_, nullptr), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(ZELKUSB_SetImageWindow(link_, nullptr), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(ZELKUSB_GetImageSettings(link_, nullptr), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(ZELKUSB_GetRandom(link_, nullptr), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(ZELKUSB_GetWarp(link_, nullptr), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(ZELKUSB_SetWarp(link_, nullptr), ZELKUSB_ERR_ARGUMENT);
  int a;
  uint8_t b;
  uint16_t c;
  EXPECT_EQ(ZELKUSB_GetApplicationStatus(link_, &a, &b, &c, nullptr), ZELKUSB_ERR_ARGUMENT);
  EXPECT_EQ(Scanner().CommandCount(), 0u);
  EXPECT_EQ(ZELKUSB_GetLedPanelSettings(nullptr, &c), ZELKUSB_ERR_NULL_HANDLE);
}

}  // namespace
}  // namespace tg::usb::testing
