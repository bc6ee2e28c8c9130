// The driver's device-record codec and challenge proof, and the bytes its
// commands put on the wire and accept, against bytes written out by hand
// (usb_wire_golden.hpp). The scanner's answers here are those bytes too, not
// the simulated scanner's own.
#include <gtest/gtest.h>

#include "command_fixture.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/usb/challenge_proof.hpp"
#include "tg/usb/device_info_codec.hpp"
#include "usb_wire_golden.hpp"

namespace tg::usb::testing {
namespace {

namespace golden = tg::usb_golden;

TEST(DeviceRecordBytes, WriterPutsEachFieldAtItsOffset) {
  std::array<uint8_t, 56> out{};
  DeviceInfo_Write(golden::Info(), out.data());
  EXPECT_EQ(golden::FirstDifference(out, golden::kRecord), "");
}

TEST(DeviceRecordBytes, ReaderTakesEachFieldFromItsOffset) {
  ByteReader r(golden::kRecord.data(), golden::kRecord.size());
  UsbDeviceInfo info{};
  ASSERT_TRUE(DeviceInfo_Read(r, info));
  EXPECT_EQ(golden::FirstFieldDifference(info, golden::Info()), "");
}

TEST(ChallengeProofBytes, ProofOfEachCase) {
  for (const auto& c : golden::kProofCases)
    EXPECT_EQ(golden::FirstDifference(ComputeChallengeProof(c.input, golden::kMask), c.proof), "") << c.name;
}

class WireBytes : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    settings_.Write(MaskLine("3CA50F965AC369F01E872DB44BD278E1"));  // golden::kMask
  }
  // The last acquisition-control request (closing the device sends one too).
  std::vector<uint8_t> request_;
};

TEST_F(WireBytes, DeviceInfoReplyIsReadFieldByField) {
  std::vector<uint8_t> reply(golden::kRecord.begin(), golden::kRecord.end());
  const std::string serial = "SN-0123456789ABC";
  reply.insert(reply.end(), serial.begin(), serial.end());
  Scanner().SetHandler(kCmdGetDeviceInfo, [reply](const sim::SimRequest&) { return sim::SimReply{0, reply}; });
  UsbDeviceInfo info{};
  ASSERT_EQ(ZELKUSB_GetDeviceInfo(link_, &info), ZELKUSB_OK);
  EXPECT_EQ(golden::FirstFieldDifference(info, golden::Info()), "");
  uint8_t got[16] = {};
  ASSERT_EQ(ZELKUSB_GetSerialNumber(link_, got), ZELKUSB_OK);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got), 16), serial);
}

TEST_F(WireBytes, SetDeviceInfoSendsTheRecordAndSixteenZeros) {
  const UsbDeviceInfo info = golden::Info();
  ASSERT_EQ(ZELKUSB_SetDeviceInfo(link_, &info), ZELKUSB_OK);
  std::vector<uint8_t> expected(golden::kRecord.begin(), golden::kRecord.end());
  expected.resize(expected.size() + 16, 0);
  EXPECT_EQ(golden::FirstDifference(Scanner().CommandLog().back().payload, expected), "");
}

// A single transfer sends exactly the golden request and takes the golden
// answer; the same answer with any byte of the scanner's proof changed is
// refused.
TEST_F(WireBytes, SingleTransferRequestAndScannerAnswer) {
  const auto answerWith = [this](size_t flipped) {
    Scanner().SetHandler(kCmdAcquisitionControl, [this, flipped](const sim::SimRequest& q) {
      request_ = q.payload;
      std::vector<uint8_t> out(golden::kSingleAnswer.begin(), golden::kSingleAnswer.end());
      if (flipped < out.size()) out[flipped] ^= 0x01;
      return sim::SimReply{0, out};
    });
  };
  Scanner().SetHandler(kCmdReadImage, [](const sim::SimRequest& q) {
    return sim::SimReply{0, std::vector<uint8_t>(q.capacity, 0x5A)};
  });
  constexpr size_t kNone = SIZE_MAX;
  struct Case {
    size_t flipped;
    int status;
  };
  for (const Case c : {Case{kNone, ZELKUSB_OK}, Case{5, ZELKUSB_ERR_LAYER2}, Case{12, ZELKUSB_ERR_LAYER2},
                       Case{20, ZELKUSB_ERR_LAYER2}}) {
    answerWith(c.flipped);
    std::vector<uint8_t> image(16);
    uint32_t size = 0;
    EXPECT_EQ(ZELKUSB_TransferImageSingle(link_, golden::kChallenge.data(), 16, image.data(), &size), c.status)
        << "answer byte " << c.flipped << " changed";
    EXPECT_EQ(golden::FirstDifference(request_, golden::kSingleRequest), "");
    if (c.status == ZELKUSB_OK) {
      EXPECT_EQ(size, 3072000u);
    }
  }
}

}  // namespace
}  // namespace tg::usb::testing
