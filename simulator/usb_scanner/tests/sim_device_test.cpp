// The simulated scanner's own checks of what the host sends: request sizes,
// proofs of the last challenge, the upload's CRC, reads without an image.
#include <gtest/gtest.h>

#include "sim_host_frames.hpp"
#include "tg/sim/sim_wire.hpp"
#include "tg/usb/usb_backend.hpp"

namespace tg::sim {
namespace {

using namespace tg::usb;  // the USB seam's result codes

// Drives SimUsbScanner directly with frames built by sim_host_frames.hpp, so the device's checks
// are tested without the driver.
class SimDeviceChecks : public ::testing::Test {
 protected:
  // Sends one request and returns the device status of its answer.
  uint32_t Send(uint16_t type, const std::vector<uint8_t>& payload, bool withCrc = false, uint32_t capacity = 64) {
    // The pre-increment gives each request its own id, starting at 101.
    for (const auto& f : RequestFrames(type, ++id_, capacity, payload, withCrc))
      scanner.HostWrite(f.data(), static_cast<int>(f.size()));
    std::vector<uint8_t> buf(kMaxFrameSize);
    int got = 0;
    // 0xFFFFFFFF marks a failed read, which is distinct from every status these tests expect.
    if (scanner.HostRead(buf.data(), static_cast<int>(buf.size()), &got) != kUsbSuccess) return 0xFFFFFFFF;
    // The answer's status sits six bytes into the message, after the frame header and the first
    // packet header.
    return GetU32le(&buf[kFrameHeaderSize + kFirstPacketHeaderSize + 6]);
  }
  // The declared length at byte 2 may differ from dataBytes, so a test can send a length that does
  // not match the data. The filler bytes are 0x5A.
  std::vector<uint8_t> Upload(uint16_t kind, uint32_t length, size_t dataBytes) {
    std::vector<uint8_t> p(kUploadHeaderSize + dataBytes, 0x5A);
    PutU16le(p.data(), kind);
    PutU32le(p.data() + 2, length);
    return p;
  }
  SimUsbScanner scanner;
  uint32_t id_ = 100;
};

TEST_F(SimDeviceChecks, UploadsMustCarryTheirCrcAndTheirLength) {
  EXPECT_EQ(Send(kUpload, Upload(kUploadFirmware, 8, 8), true), 0u);
  EXPECT_TRUE(scanner.Violations().empty());
  EXPECT_EQ(scanner.Device().State().uploads.size(), 1u);
  EXPECT_EQ(Send(kUpload, Upload(kUploadFirmware, 8, 8), false), kSimStatusRefused);
  EXPECT_EQ(Send(kUpload, Upload(kUploadFirmware, 9, 8), true), kSimStatusBadRequest);
  // An unknown kind is refused without being recorded as a violation, which leaves the count at
  // two.
  EXPECT_EQ(Send(kUpload, Upload(7, 0, 0), true), kSimStatusRefused) << "an unknown kind";
  EXPECT_EQ(scanner.Violations().size(), 2u) << "no CRC, and a length that lies";
  EXPECT_EQ(scanner.Device().State().uploads.size(), 1u);
}

TEST_F(SimDeviceChecks, ProofBearingCommandsNeedTheProofOfTheLastChallenge) {
  ASSERT_EQ(Send(kGetRandom, {}), 0u);
  const SimProofBlock good = SimProof_Of(scanner.Device().State().lastChallenge, kSimTestProofMask);
  std::vector<uint8_t> request(good.begin(), good.end());
  EXPECT_EQ(Send(kReboot, request), 0u);
  // A proof with one bit flipped must fail.
  request[3] ^= 1;
  EXPECT_EQ(Send(kReboot, request), kSimStatusBadProof);
  ASSERT_EQ(Send(kGetRandom, {}), 0u);
  // A new challenge invalidates the earlier proof, so only the first reboot is counted.
  EXPECT_EQ(Send(kReboot, {good.begin(), good.end()}), kSimStatusBadProof) << "a proof of an older challenge";
  EXPECT_EQ(scanner.Device().State().reboots, 1u);
}

TEST_F(SimDeviceChecks, RequestsOfTheWrongSizeAreRefusedAndRecorded) {
  EXPECT_EQ(Send(kSetLedPanel, {1, 2, 3}), kSimStatusBadRequest);
  EXPECT_EQ(Send(kGetImageWindow, {0}), kSimStatusBadRequest);
  EXPECT_EQ(scanner.Violations().size(), 2u);
}

TEST_F(SimDeviceChecks, ImageReadNeedsAnAnnouncement) {
  EXPECT_EQ(Send(kReadImage, {}), kSimStatusNoImage);
  EXPECT_TRUE(scanner.Violations().empty());
}

TEST_F(SimDeviceChecks, FailCommandHitsOnlyItsType) {
  // Status 9 is returned for the next two kGetLedPanel requests only, as the following lines
  // check.
  scanner.FailCommand(kGetLedPanel, 9, 2);
  EXPECT_EQ(Send(kGetImageWindow, {}), 0u);
  EXPECT_EQ(Send(kGetLedPanel, {}), 9u);
  EXPECT_EQ(Send(kGetLedPanel, {}), 9u);
  EXPECT_EQ(Send(kGetLedPanel, {}), 0u);
}

}  // namespace
}  // namespace tg::sim
