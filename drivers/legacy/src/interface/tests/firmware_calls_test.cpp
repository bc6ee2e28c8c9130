/*
 * Checks the firmware calls of the driver against one simulated scanner. Without a session, every
 * call is refused with 10005. Code transfers move in 32K chunks both ways. A patched image unpacks
 * with the firmware key, the same way the scanner's loader does, and the Plomt upgrade carries it.
 * The pass-through calls (RS232, Plomt setup store, applications, Mob, Sc) reach the scanner and
 * bound their lengths.
 */
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "cipher/driver_keys.hpp"
#include "driver_on_simulator.hpp"
#include "firmware/applications.hpp"
#include "firmware/firmware.hpp"
#include "interface/firmware_calls.hpp"
#include "tg/sim/legacy/legacy_scanner.hpp"

namespace tg::legacy {
namespace {

using sim::legacy::LegacyProfile;
using sim::legacy::LegacyScanner;

// The firmware key's Twofish, as the scanner's loader deciphers with it.
class FirmwareKey final : public PayloadCipher {
 public:
  // The data is enciphered in place, so tests can unpack images the same way the scanner's loader
  // does.
  void Encipher(uint8_t* data, size_t n) override { Cipher_Twofish6Encrypt(DriverKey_Firmware(), data, data, n); }
  void Decipher(uint8_t* data, size_t n) override { Cipher_Twofish6Decrypt(DriverKey_Firmware(), data, data, n); }
};

// The driver with one simulated scanner behind an FTDI bridge, its channel
// open, on a fake clock, with records in a temporary folder.
class FirmwareCalls : public testing::DriverOnSimulatorTest {
 protected:
  void SetUp() override {
    DriverOnSimulatorTest::SetUp();
    // Only the simulator is started here. Each test that needs the channel calls Open() itself.
    Start({testing::SmallScanner()});
  }
  // Lengths of the 3600 requests the scanner saw.
  std::vector<uint32_t> ChunkLengths() {
    std::vector<uint32_t> lengths;
    const auto opcodes = scanner_->Requests();
    const auto payloads = scanner_->RequestPayloads();
    for (size_t i = 0; i < opcodes.size(); ++i)
      if (opcodes[i] == 3600) lengths.push_back(scanner_->Get32(payloads[i].data() + 8));
    return lengths;
  }
};

TEST_F(FirmwareCalls, NeedASession) {
  int moved = 5;
  uint8_t byte = 0;
  uint32_t n = 1;
  // Before Open there is no session. The moved count is reset from 5 to 0 even though the call is
  // refused.
  EXPECT_EQ(Call_CodeTransfer(*driver_, 1, 12, 0, 1, &byte, &moved), 10005);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(Call_ExecuteFrom(*driver_, 0), 10005);
  EXPECT_EQ(Call_SendRs232(*driver_, 1, &byte, &n, &byte), 10005);
  EXPECT_EQ(Call_UpgradePlomtFirmware(*driver_, 1, &byte, 2), 10005);
}

TEST_F(FirmwareCalls, A70000ByteBackgroundMovesIn32KChunksAndComesBack) {
  Open();
  std::vector<uint8_t> data(70000);
  std::iota(data.begin(), data.end(), uint8_t(3));
  int moved = 0;
  ASSERT_EQ(Call_CodeTransfer(*driver_, 2, 12, 0, 70000, data.data(), &moved), 0);
  // 70000 = 32768 + 32768 + 4464. A write reports only its last chunk, while a read below reports
  // the full 70000.
  EXPECT_EQ(moved, 4464) << "a write reports its last chunk";
  EXPECT_EQ(scanner_->Memory(12), data);
  std::vector<uint8_t> back(70000, 0);
  ASSERT_EQ(Call_CodeTransfer(*driver_, 1, 12, 0, 70000, back.data(), &moved), 0);
  EXPECT_EQ(moved, 70000);
  EXPECT_EQ(back, data);
  // The write and then the read each take three chunks.
  EXPECT_EQ(ChunkLengths(), (std::vector<uint32_t>{32768, 32768, 4464, 32768, 32768, 4464}));
  EXPECT_EQ(Call_CodeTransfer(*driver_, 1, 12, 0, -1, back.data(), &moved), 108);
}

TEST_F(FirmwareCalls, APatchedImageIsWhatTheScannersLoaderAcceptsAndTheUpgradeCarriesIt) {
  Open();
  std::vector<uint8_t> image(1014, 0xEE);
  // The first 1000 bytes get the pattern i*13, with the marker copied in at offset 100. The 14
  // trailing 0xEE bytes give room for the patch to grow the image to 1014.
  for (size_t i = 0; i < 1000; ++i) image[i] = uint8_t(i * 13);
  const FirmwareMarker marker = Firmware_Marker();
  std::copy(marker.begin(), marker.end(), image.begin() + 100);
  const std::vector<uint8_t> original(image.begin(), image.begin() + 1000);
  uint32_t length = 1000;
  ASSERT_EQ(Call_PatchFirmware(*driver_, image.data(), &length, false), 0);
  ASSERT_EQ(length, 1014u);
  FirmwareKey key;
  std::vector<uint8_t> header, body;
  ASSERT_EQ(Firmware_Unpack(image.data(), length, FirmwareLine::kStandard, key, driver_->ByteOrder(), &header, &body),
            0);
  EXPECT_TRUE(std::equal(original.begin(), original.end(), body.begin()));
  // The unpacked header equals the six bytes at offsets 108 to 113 of the unpatched image.
  EXPECT_EQ(header, std::vector<uint8_t>(original.begin() + 108, original.begin() + 114));

  // Kind 5 prepares a Plomt image and sends it.
  std::vector<uint8_t> plomt(original);
  // The 12 added zero bytes let the upgrade grow the 1000-byte image to the 1012 bytes the loader
  // receives.
  plomt.resize(1012);
  ASSERT_EQ(Call_UpgradePlomtFirmware(*driver_, 1000, plomt.data(), 5), 0);
  const std::vector<uint8_t> loaded = scanner_->Firmware();
  ASSERT_EQ(loaded.size(), 1012u);
  ASSERT_EQ(
      Firmware_Unpack(loaded.data(), loaded.size(), FirmwareLine::kPlomt, key, driver_->ByteOrder(), &header, &body),
      0);
  EXPECT_TRUE(std::equal(original.begin(), original.end(), body.begin()));
  // Only kind 5 is accepted here. Kind 3 is refused with 108.
  EXPECT_EQ(Call_UpgradePlomtFirmware(*driver_, 1000, plomt.data(), 3), 108);
}

TEST_F(FirmwareCalls, PassThroughCallsReachTheScanner) {
  Open();
  std::vector<uint8_t> data = {1, 2, 3, 4, 5}, answer(16, 0);
  uint32_t answerLength = 16;
  ASSERT_EQ(Call_SendRs232(*driver_, 5, data.data(), &answerLength, answer.data()), 0);
  // The simulated RS232 echoes: five bytes come back, the last one being 5.
  EXPECT_EQ(answerLength, 5u);
  EXPECT_EQ(answer[4], 5);
  std::vector<uint8_t> big(513);
  // A 513-byte send is refused with 108, whereas 5 bytes went through.
  EXPECT_EQ(Call_SendRs232(*driver_, 513, big.data(), &answerLength, answer.data()), 108);

  ASSERT_EQ(Call_WritePlomtSetupData(*driver_, 0x0102, 3, 4, 0x0506), 0);
  std::vector<uint8_t> store(65535);
  uint16_t storeLength = 0;
  ASSERT_EQ(Call_GetPlomtConfigStore(*driver_, store.data(), &storeLength), 0);
  // One setup write leaves six bytes in the store, and the reset below empties it.
  EXPECT_EQ(storeLength, 6);
  ASSERT_EQ(Call_ResetPlomtConfigStore(*driver_), 0);
  ASSERT_EQ(Call_GetPlomtConfigStore(*driver_, store.data(), &storeLength), 0);
  EXPECT_EQ(storeLength, 0);

  uint32_t outLength = 5;
  std::vector<uint8_t> out(5);
  ASSERT_EQ(Call_Application(*driver_, 4002, 7, 5, data.data(), &outLength, out.data(), 0), 0);
  // Application 4002 answers with the five bytes it was sent.
  EXPECT_EQ(out, data);
  const uint8_t nonce[16] = {};
  outLength = 5;
  // Mob needs the device key, which only the shared secret below provides. Until then it answers
  // 105.
  EXPECT_EQ(Call_Mob(*driver_, 1, 5, data.data(), &outLength, out.data(), nonce), 105) << "no device key yet";
  const uint8_t secret[16] = {9, 8, 7};
  ASSERT_EQ(driver_->SharedSecret(secret), 0);
  ASSERT_EQ(Call_Mob(*driver_, 1, 5, data.data(), &outLength, out.data(), nonce), 0);
  EXPECT_EQ(out, data);
  EXPECT_EQ(Call_Sc(*driver_), 0);
  // An answer longer than the caller's buffer is a frame too long for it.
  outLength = 4;
  // Application 4004 answers five bytes into a 4-byte buffer, which is refused with 109.
  EXPECT_EQ(Call_Application(*driver_, 4004, 7, 5, data.data(), &outLength, out.data(), 0), 109);
}

}  // namespace
}  // namespace tg::legacy
