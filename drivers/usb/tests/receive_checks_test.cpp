// Every check of the receive path, one row each: the scanner breaks its
// answer in one way and the exchange returns that check's status and logs
// its message.
#include <gtest/gtest.h>

#include <optional>

#include "sim_fixture.hpp"

namespace tg::usb::testing {
namespace {

using sim::SimFault;

// One row per check. `fault` is injected into response packet `packet`, or, when `fault` is empty,
// the scanner answers `deviceStatus`. The exchange must return `status` and log a line that
// contains `logged`. Only FrameLongerThanTheRead changes `answer`; it asks for 2000 bytes, twice
// the capacity the host offers.
struct ReceiveCase {
  const char* name;
  std::optional<SimFault> fault;
  uint32_t packet;        // which response packet the fault hits
  uint32_t deviceStatus;  // answered instead of a fault when non-zero
  // Compared with the return of the exchange. Rows whose status equals ZELKUSB_OK also get their
  // payload checked.
  int status;
  // Matched as a substring of any captured line. Rows such as ForeignPacketId and OtherCommandId
  // give only a prefix, so the ids that follow are not checked.
  const char* logged;
  uint32_t answer = 200;  // payload bytes the scanner answers
};

// Lets gtest print a row by its name instead of dumping the struct's bytes.
void PrintTo(const ReceiveCase& c, std::ostream* os) { *os << c.name; }

// The answer is normally 200 payload bytes in packets of 64 message bytes:
// four packets, so that faults of later packets have somewhere to land. The
// host accepts 1000.
constexpr uint32_t kAnswer = 200;
// Set as the scanner's response packet room before any fault is injected, so the packet indexes in
// the rows (0 to 3) name packets of this size.
constexpr uint32_t kRoom = 64;
// Capacity handed to the exchange. The output buffer has one byte more, used as a guard that must
// keep its fill value on every row.
constexpr uint32_t kAccepted = 1000;

// Rows are grouped by layer. BytesAfterTheFrame and CorrectCrc expect success, so they also run
// the length and pattern checks. MissingPacket ends in the same timeout status and line as
// TransferTimeout. DeviceStatus is the only row without a fault.
const ReceiveCase kCases[] = {
    // layer 0
    {"TransferTimeout", SimFault::kNoAnswer, 0, 0, 207, "Errore receiving L0 frame, err = -7"},
    {"FrameLongerThanTheRead", SimFault::kIgnoreCapacity, 0, 0, 208, "Errore receiving L0 frame, err = -8", 2000},
    {"FrameTooShort", SimFault::kShortFrame, 0, 0, 51, "Invalid L0 frame received : frame too short, len = 5"},
    {"BadMarker", SimFault::kBadMarker, 0, 0, 51,
     "Invalid L0 frame received : start-of-frame marker mismatch, received = { 0x10, 0x03 }"},
    {"LengthBeyondTheFrame", SimFault::kLengthTooLong, 0, 0, 51,
     "Invalid L0 frame received : payload length mismatch, header-length = 87, effective-length = 86"},
    {"LengthOfTwoToThe32MinusTwo", SimFault::kHugeLength, 1, 0, 51,
     "payload length mismatch, header-length = 4294967294, effective-length = 74"},
    {"TenByteFrame", SimFault::kTenByteFrame, 0, 0, 51,
     "payload length mismatch, header-length = 0, effective-length = -2"},
    {"NonZeroFcs", SimFault::kNonZeroFcs, 2, 0, 51,
     "Invalid L0 frame received : fcs mismatch, header-fcs = 0x0001, computed-fcs = 0x0000"},
    {"BytesAfterTheFrame", SimFault::kExtraBytes, 3, 0, 0,
     "Unexpected data after the end of a valid L0 frame, extra-bytes = 3"},
    // layer 1
    {"FirstFrameOfTypeTwo", SimFault::kWrongFrameType, 0, 0, 52,
     "Received wrong layer-1 packet type, expected-type = 1, received-type = 2"},
    {"LaterFrameOfTypeOne", SimFault::kWrongFrameType, 1, 0, 52,
     "Received wrong layer-1 packet type, expected-type = 2, received-type = 1"},
    {"RuntFirstPacket", SimFault::kRuntPacket, 0, 0, 52,
     "Received layer-1 runt packet, min-expected-length = 22, received-len = 21"},
    {"RuntLaterPacket", SimFault::kRuntPacket, 2, 0, 52,
     "Received layer-1 runt packet, min-expected-length = 10, received-len = 9"},
    {"ForeignPacketId", SimFault::kWrongPacketId, 1, 0, 52, "Received unexpected packet-id, expected-id = "},
    {"OutOfSequence", SimFault::kWrongSequence, 2, 0, 52,
     "Received out-of-sequence layer-1 packet type, expected-seq = 2, received-seq = 3"},
    {"ChunkLengthMismatch", SimFault::kChunkMismatch, 1, 0, 52,
     "Received size-mismatched layer-1 packet type, header-len = 65, received-len = 64"},
    {"TotalLengthMismatch", SimFault::kTotalMismatch, 0, 0, 52,
     "The sum of lengths of sequence packets mismatches the expected length, expected-length = 211, "
     "computed-length = 210"},
    {"MissingPacket", SimFault::kCountTooHigh, 0, 0, 207, "Errore receiving L0 frame, err = -7"},
    {"WrongCrc", SimFault::kBadCrc, 0, 0, 53, "Received layer-1 packet with wrong CRC32"},
    {"CorrectCrc", SimFault::kGoodCrc, 0, 0, 0, "Valid L0 frame received, type = 2, length = 28"},
    // layer 2
    {"RequestKind", SimFault::kWrongKind, 0, 0, 54,
     "Received wrong layer-1 packet type, expected-type = 2, received-type = 1"},
    {"ShorterThanTheHeader", SimFault::kShortMessage, 0, 0, 54,
     "Received too short layer-1 packet, header-length = 10, received-length = 6"},
    {"OtherCommandType", SimFault::kWrongCommandType, 0, 0, 54,
     "Received wrong response type, expected-cmd_type = 113, received-cmd_type = 114"},
    {"OtherCommandId", SimFault::kWrongCommandId, 0, 0, 54, "Received wrong command-id, expected-cmd_id = "},
    {"StaleFrameFirst", SimFault::kStaleFrame, 0, 0, 54, "Received wrong command-id, expected-cmd_id = "},
    {"DeviceStatus", std::nullopt, 0, 5, 11, "Received non-zero Device status code, dev_status = 5"},
};

// Adds the row parameter to the simulated session that SimSessionTest initialises in SetUp.
class ReceiveChecks : public SimSessionTest, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(ReceiveChecks, ReturnTheirStatusAndLogTheirMessage) {
  const ReceiveCase& c = GetParam();
  UsbLink* link = Open();
  // Set before the fault, so the fault lands in a packet whose size the row's expected numbers
  // assume.
  Scanner().SetResponsePacketRoom(kRoom);
  if (c.fault) Scanner().InjectFault(*c.fault, c.packet);
  // Zero means "no device status", so AnswerStatus is called only for the DeviceStatus row.
  if (c.deviceStatus) Scanner().AnswerStatus(c.deviceStatus);
  // Created after Open, so only lines logged by the exchange itself are searched.
  LogCapture log;
  // Only the first kAccepted bytes are offered to the driver. Index kAccepted is the 0xCD guard.
  std::vector<uint8_t> out(kAccepted + 1, 0xCD);
  // deviceStatus starts at 0, so every row except DeviceStatus expects it to stay or be set to 0.
  uint32_t length = 0, deviceStatus = 0;
  EXPECT_EQ(Sized(link, c.answer, out.data(), kAccepted, &length, &deviceStatus), c.status);
  EXPECT_TRUE(log.Contains(c.logged)) << "missing: " << c.logged;
  EXPECT_EQ(deviceStatus, c.deviceStatus);
  // Rows that succeed all use the default 200-byte answer. So length must be kAnswer, and the
  // bytes must equal Pattern(200), the same pattern the sized handler produces.
  if (c.status == ZELKUSB_OK) {
    EXPECT_EQ(length, kAnswer);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + kAnswer, Pattern(kAnswer).begin()));
  }
  // Covers the 2000-byte answer too: an oversized answer must fail without writing beyond the
  // capacity.
  EXPECT_EQ(out[kAccepted], 0xCD) << "nothing written past the caller's capacity";
}

// Test names come from the rows, so each name must be unique and made only of letters and digits.
INSTANTIATE_TEST_SUITE_P(AllChecks, ReceiveChecks, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReceiveCase>& i) { return std::string(i.param.name); });

// Plain session fixture for checks that span more than one exchange.
class ReceivePath : public SimSessionTest {};

TEST_F(ReceivePath, AnErrorLeavesTheLinkUsable) {
  UsbLink* link = Open();
  Scanner().InjectFault(SimFault::kNonZeroFcs);
  std::vector<uint8_t> out(64);
  uint32_t length = 0;
  // The same 10-byte request is sent twice. The first fails at layer 0, and the second must
  // succeed with the full length, so a failed exchange leaves nothing behind that spoils the next
  // one.
  EXPECT_EQ(Sized(link, 10, out, &length), ZELKUSB_ERR_LAYER0);
  EXPECT_EQ(Sized(link, 10, out, &length), ZELKUSB_OK);
  EXPECT_EQ(length, 10u);
}

TEST_F(ReceivePath, ALateFrameIsReadByTheNextExchange) {
  UsbLink* link = Open();
  Scanner().SetResponsePacketRoom(kRoom);
  Scanner().InjectFault(SimFault::kWrongSequence, 1);
  std::vector<uint8_t> out(1000);
  uint32_t length = 0;
  // The wrong sequence is in packet 1 of 4. The exchange stops there, so packets 2 and 3 stay
  // queued in the scanner.
  EXPECT_EQ(Sized(link, kAnswer, out, &length), ZELKUSB_ERR_LAYER1);
  EXPECT_EQ(Scanner().PendingFrames(), 2u) << "the rest of the broken answer is still queued";
  // The next exchange reads those stale frames first, so it fails too.
  EXPECT_NE(Sized(link, kAnswer, out, &length), ZELKUSB_OK) << "nothing resynchronises the link";
}

// ExecuteCommand gets no status pointer here. The status-6 answer must still return
// ZELKUSB_ERR_DEVICE_STATUS and log a warning-level line.
TEST_F(ReceivePath, DeviceStatusIsAnErrorLineWhenTheCallerDoesNotTakeIt) {
  UsbLink* link = Open();
  LogCapture log;
  Scanner().AnswerStatus(6);
  EXPECT_EQ(ExecuteCommand(link, kEchoCommand, nullptr, 0, false, nullptr, 0), ZELKUSB_ERR_DEVICE_STATUS);
  EXPECT_TRUE(log.Contains("WRN Received non-zero Device status code, dev_status = 6"))
      << "the executor always takes the device status";
}

}  // namespace
}  // namespace tg::usb::testing
