// The simulated scanner's own device-record codec and challenge proof, and
// the bytes it answers on the wire, against bytes written out by hand
// (usb_wire_golden.hpp, shared with the driver's tests). Requests are written
// here from the layout too (sim_host_frames.hpp).
#include <gtest/gtest.h>

#include "sim_host_frames.hpp"
#include "tg/sim/sim_wire_records.hpp"
#include "usb_wire_golden.hpp"

namespace tg::sim {
namespace {

namespace golden = tg::usb_golden;

TEST(SimDeviceRecordBytes, EncoderPutsEachFieldAtItsOffset) {
  EXPECT_EQ(golden::FirstDifference(SimDeviceRecord_Encode(golden::Info()), golden::kRecord), "");
}

TEST(SimDeviceRecordBytes, DecoderTakesEachFieldFromItsOffset) {
  EXPECT_EQ(golden::FirstFieldDifference(SimDeviceRecord_Decode(golden::kRecord), golden::Info()), "");
}

TEST(SimProofBytes, ProofOfEachCase) {
  for (const auto& c : golden::kProofCases)
    EXPECT_EQ(golden::FirstDifference(SimProof_Of(c.input, golden::kMask), c.proof), "") << c.name;
}

class SimWireBytes : public ::testing::Test {
 protected:
  struct Answer {
    uint32_t status = 0xFFFFFFFF;
    std::vector<uint8_t> payload;
  };
  // One request in, its single-frame response's status and payload out.
  Answer Exchange(uint16_t type, const std::vector<uint8_t>& payload, uint32_t capacity) {
    for (const auto& f : RequestFrames(type, ++id_, capacity, payload, false))
      scanner.HostWrite(f.data(), static_cast<int>(f.size()));
    std::vector<uint8_t> frame(kMaxFrameSize);
    int got = 0;
    Answer a;
    if (scanner.HostRead(frame.data(), static_cast<int>(frame.size()), &got) != 0) return a;
    const size_t message = kFrameHeaderSize + kFirstPacketHeaderSize;
    const size_t end = static_cast<size_t>(got) - (kFrameOverhead - kFrameHeaderSize);
    a.status = GetU32le(&frame[message + kCommandWordOffset]);
    a.payload.assign(frame.begin() + static_cast<std::ptrdiff_t>(message + kCommandHeaderSize),
                     frame.begin() + static_cast<std::ptrdiff_t>(end));
    return a;
  }

  SimUsbScanner scanner;
  uint32_t id_ = 500;
};

TEST_F(SimWireBytes, DeviceInfoReplyIsTheRecordThenTheSerial) {
  const std::string serial = "SN-0123456789ABC";
  scanner.Device().Edit([&](SimDeviceState& s) {
    s.info = golden::Info();
    std::copy(serial.begin(), serial.end(), s.serial.begin());
  });
  const Answer a = Exchange(kGetDeviceInfo, {}, kDeviceInfoPayloadSize);
  ASSERT_EQ(a.status, 0u);
  std::vector<uint8_t> expected(golden::kRecord.begin(), golden::kRecord.end());
  expected.insert(expected.end(), serial.begin(), serial.end());
  EXPECT_EQ(golden::FirstDifference(a.payload, expected), "");
}

TEST_F(SimWireBytes, SetDeviceInfoTakesEachFieldFromTheRecord) {
  std::vector<uint8_t> request(golden::kRecord.begin(), golden::kRecord.end());
  request.resize(kDeviceInfoPayloadSize, 0);
  ASSERT_EQ(Exchange(kSetDeviceInfo, request, 0).status, 0u);
  EXPECT_EQ(golden::FirstFieldDifference(scanner.Device().State().info, golden::Info()), "");
}

TEST_F(SimWireBytes, SingleTransferAnswersWithTheProofOfTheHostsProof) {
  scanner.Device().SetProofMask(golden::kMask);
  const std::vector<uint8_t> request(golden::kSingleRequest.begin(), golden::kSingleRequest.end());
  const Answer a = Exchange(kAcquisitionControl, request, kAcqSize);
  ASSERT_EQ(a.status, 0u);
  EXPECT_EQ(golden::FirstDifference(a.payload, golden::kSingleAnswer), "");
}

}  // namespace
}  // namespace tg::sim
